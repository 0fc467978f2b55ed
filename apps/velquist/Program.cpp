// Velquist: measures the computer through libKorvanel and shows whether it meets the requirements of
// the Solvard 5 products.
#include "Engine.h"
#include "EngineMessages.h"
#include "ExceptionBridge.h"
#include "FormLanguage.h"
#include "FormMain.h"
#include "ProgInfoView.h"
#include "StartupBinding.h"
#include "Texts.h"

#include "korvanel/foundation/Languages.h"
#include "korvanel/foundation/Library.h"
#include "korvanel/foundation/Memory.h"
#include "korvanel/foundation/ProgramInfo.h"

#include <QDate>
#include <QScreen>

#include <dlfcn.h>

namespace {

using namespace velquist;

constexpr const char* kEngineFile = VELQUIST_ENGINE_FILE;
IEngine* gEngine = nullptr;

void ChooseLanguage(int32_t* language, bool* cancel) {
    int chosen = language ? *language : 0;
    if (gEngine && FormLanguage::Run(*gEngine, GetAvailableLanguages(), chosen)) {
        if (language)
            *language = chosen;
    } else if (cancel) {
        *cancel = true;
    }
}

void BeforeReport() {} // the application has no idle processing to stop

void AfterReport() { QCoreApplication::quit(); }

// The night colour scheme is looked up by name; the engine exports no such function, so the
// program keeps none and converts no pictures.
bool EngineHasNightScreen() {
    void* library = dlopen(kEngineFile, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return false;
    const bool found = dlsym(library, "GetNightScreen") != nullptr;
    dlclose(library);
    return found;
}

QString VersionLine(int day, int month, int year) {
    QDate release(year, month, day);
    double days = 0;
    if (ProgInfoReleaseDate(GetProgInfo(), days))
        release = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
    return QStringLiteral("%1 %2 - %3")
        .arg(QString::fromUtf8(texts::kProgramTitle), QStringLiteral(VELQUIST_VERSION),
             release.toString(QStringLiteral("d-M-yyyy")));
}

} // namespace

int main(int argc, char** argv) {
    static const unsigned char kUnread[64] = {};
    MvLibInitialize(const_cast<unsigned char*>(kUnread), kEngineFile);
    // A debug engine would want the program's allocations on its heap; C++ and Qt allocate through
    // the C library here, so nothing is routed (the engine is a release build and says false).
    (void)IsDebugBuild();

    int result = 0;
    {
        VelquistApplication app(argc, argv);
        ExceptionBridge bridge;
        InstallEngineMessageHook();
        (void)EngineHasNightScreen();
        const std::unique_ptr<IEngine> engine = CreateKorvanelEngine();
        const std::unique_ptr<IHostSystem> host = CreateLinuxHostSystem();
        gEngine = engine.get();

        const QScreen* screen = QGuiApplication::primaryScreen();
        const SStartArgs args =
            VelquistStartArgs(ChooseLanguage, BeforeReport, AfterReport, screen ? screen->depth() : 32);
        if (StartupInitApplication(args)) {
            QApplication::setApplicationName(QString::fromUtf8(texts::kProgramTitle));
            try {
                FormMainOptions options;
                options.versionLine = VersionLine(args.releaseDay, args.releaseMonth, args.releaseYear);
                FormMain window(*engine, *host, options);
                window.show();
                result = QApplication::exec();
            } catch (...) {
                bridge.RecordAndShow(std::current_exception());
            }
        }
        gEngine = nullptr;
        RemoveEngineMessageHook();
    }
    MvLibFinalize();
    return result;
}
