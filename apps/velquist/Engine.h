// What the program asks of the engine library, as one interface: the real one binds libKorvanel's
// exports, tests put a table in its place.
#pragma once

#include "Requirements.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace velquist {

// One display adapter as the 3D layer describes it.
struct SAdapterFacts {
    QString name;
    int32_t reasonUnsupported = 0;       // 0 = the layer can use it
    int32_t shaderModel = 0;             // highest shader-model id
    std::vector<uint32_t> headMemory;    // local video memory of each head; 0xFFFFFFFF unknown
};

class IEngine {
public:
    virtual ~IEngine() = default;

    // Languages.
    virtual int CurrentLanguage() = 0;
    virtual void SetCurrentLanguage(int language) = 0;
    virtual void WriteLanguage() = 0; // stores the current language in the registry
    virtual uint32_t AvailableLanguages() = 0;
    virtual bool InLanguages(int language, uint32_t set) = 0;
    virtual QString LanguageToStrLocal(int language) = 0;

    // Texts of values.
    virtual QString SizeToStr3(int64_t bytes) = 0;
    virtual QString ShaderModelToStr(int32_t id) = 0;
    virtual QString ProgramName() = 0; // the product name of the program's version data

    // Measurement.
    virtual QString ProcessorName() = 0;
    virtual TOS WindowsVersion() = 0;
    // False when the version cannot be read; `letter` is a UTF-16 unit.
    virtual bool DirectXVersion(uint32_t& major, uint32_t& minor, char16_t& letter) = 0;
    // Bytes free to the caller on the file system of `root`; false on an error.
    virtual bool DiskFreeToCaller(const QString& root, uint64_t& bytes) = 0;
    // Builds the 3D root with the check's requirements, lists every adapter, supported or not, and
    // deletes the root again, also when a step throws.
    virtual std::vector<SAdapterFacts> ListAdapters() = 0;
};

// What the program asks of the system itself.
class IHostSystem {
public:
    virtual ~IHostSystem() = default;
    virtual int64_t PhysicalMemory() = 0; // bytes
    // Roots of the local fixed file systems, in the order they are probed.
    virtual std::vector<QString> FixedDriveRoots() = 0;
};

// Whether a mount of this file-system type at this folder counts as a fixed drive.
bool IsFixedMount(std::string_view type, std::string_view dir);

// The bindings of this build: libKorvanel's exports and the running Linux system.
std::unique_ptr<IEngine> CreateKorvanelEngine();
std::unique_ptr<IHostSystem> CreateLinuxHostSystem();

} // namespace velquist
