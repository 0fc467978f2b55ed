// An engine and a host system answered from tables, for the program's tests.
#pragma once

#include "Engine.h"
#include "ExceptionBridge.h"

#include <QApplication>

#include <functional>
#include <map>
#include <stdexcept>

namespace velquist::test {

// The widgets need an application object: the program's own, one for the whole test program, on
// Qt's offscreen platform unless the environment chose another.
inline void EnsureApplication() {
    // Qt allows one application object per process, so later calls must leave the first in place.
    if (QApplication::instance())
        return;
    // Has to happen before the application is built, since Qt picks its platform plugin during
    // construction.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so both must last as long as the application
    // does.
    static int argc = 1;
    static char name[] = "velquist_tests";
    static char* argv[] = {name, nullptr};
    // Never deleted, so widgets in later tests still find it.
    static QApplication* app = new VelquistApplication(argc, argv);
    (void)app;
}

// Tests set the public fields before a call and read the counters after it; the methods answer
// straight from those fields.
class FakeEngine : public IEngine {
public:
    int language = 1;
    int writes = 0;
    // Bit id - 1 stands for language id, so 3 offers languages 1 and 2.
    uint32_t available = 3;
    QString processor = "Test CPU";
    TOS os{"Test OS", 6, 1, 1, 0};
    bool dxOk = true;
    uint32_t dxMajor = 9, dxMinor = 0;
    char16_t dxLetter = u'c';
    std::map<QString, uint64_t> diskFree; // roots missing here answer an error
    std::vector<SAdapterFacts> adapters;
    int listCalls = 0;
    std::function<void()> onList; // may throw

    int CurrentLanguage() override { return language; }
    void SetCurrentLanguage(int id) override { language = id; }
    void WriteLanguage() override { ++writes; }
    uint32_t AvailableLanguages() override { return available; }
    // The range test comes first and keeps the shift between 0 and 7. With set 3, id 2 gives (3 >>
    // 1) & 1 = 1, and id 3 gives 0.
    bool InLanguages(int id, uint32_t set) override { return id >= 1 && id <= 8 && ((set >> (id - 1)) & 1u); }
    QString LanguageToStrLocal(int id) override {
        static const char* names[] = {"English", "Nederlands", "Deutsch", "Français",
                                      "Español", "Italiano",  "Dansk",   "Svenska"};
        return id >= 1 && id <= 8 ? QString::fromUtf8(names[id - 1]) : QString();
    }
    QString SizeToStr3(int64_t bytes) override { return QString::number(bytes) + " B"; }
    QString ShaderModelToStr(int32_t id) override { return "SM" + QString::number(id); }
    QString ProgramName() override { return "Solvard 5 Velquist"; }
    QString ProcessorName() override { return processor; }
    TOS WindowsVersion() override { return os; }
    // Fills in the version even when dxOk is false, so a test can tell whether the caller heeds
    // the result.
    bool DirectXVersion(uint32_t& major, uint32_t& minor, char16_t& letter) override {
        major = dxMajor;
        minor = dxMinor;
        letter = dxLetter;
        return dxOk;
    }
    bool DiskFreeToCaller(const QString& root, uint64_t& bytes) override {
        const auto it = diskFree.find(root);
        bytes = it == diskFree.end() ? 0 : it->second;
        return it != diskFree.end();
    }
    std::vector<SAdapterFacts> ListAdapters() override {
        // Counted before the hook runs, so a call that throws is counted too.
        ++listCalls;
        if (onList)
            onList();
        return adapters;
    }
};

class FakeHost : public IHostSystem {
public:
    int64_t memory = 2147483648;
    std::vector<QString> roots{"/"};
    int64_t PhysicalMemory() override { return memory; }
    std::vector<QString> FixedDriveRoots() override { return roots; }
};

// A computer that meets every recommended value.
inline void MakeStrongComputer(FakeEngine& engine, FakeHost& host) {
    // Only memory, drives and adapters are set. The system and DirectX versions stay as the engine
    // has them, so a test can weaken those separately.
    host.memory = 4294967296;
    host.roots = {"/"};
    // The key must match a root the host lists, or the drive counts as an error.
    engine.diskFree = {{"/", 100000000000ull}};
    engine.adapters = {SAdapterFacts{"Card", 0, 6, {1073741824u}}};
}

} // namespace velquist::test
