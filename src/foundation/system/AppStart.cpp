// InitApplication and its steps.
#include "foundation/system/AppStart.h"

#include "korvanel/foundation/Errors.h"
#include "korvanel/foundation/Languages.h"

#include "foundation/core/Application.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/core/Languages.h"
#include "foundation/core/LibInit.h"
#include "foundation/core/ProgInfo.h"
#include "foundation/io/Files.h"
#include "foundation/registry/RegistryApp.h"
#include "foundation/system/CrashLog.h"
#include "foundation/system/CrashReport.h"
#include "foundation/system/VersionResource.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/NumberText.h"
#include "foundation/text/TextHelpers.h"
#include "platform/DesktopSession.h"
#include "platform/MessageBox.h"

namespace {

// Carries a program through its start: version data, command line, exception reaction, instance
// lock, registry object, program folder, language and final checks. A step that returns false ends
// the start, while missing version data or a failed lock throws. The order matters, because the
// name and version feed the later steps, and the folder and language steps fetch the registry
// object through RegistryAppInstance. The instance lock stays in a file-level pointer until the
// finalizer releases it.
platform::InstanceLock* instanceLock = nullptr;

// The texts carry no language tag; position ties each to its language, so a new text must not
// shift the others.
const LangText kColorDepth = {
    {u"To run this application, the desktop must have a color resolution of 16 bits or more.",
     u"Om deze applicatie uit te voeren, dient uw beeldscherm ingesteld te staan op een kleurendiepte van ten "
     u"minste 16 bits.",
     u"F\u00fcr diese Anwendung ben\u00f6tigen Sie eine Farbqualit\u00e4t von 16 Bit oder mehr.",
     u"Pour d\u00e9marrer cette application, votre \u00e9cran doit avoir une r\u00e9solution de 16 bits ou plus.",
     u"", u"Questa applicazione richiede una risoluzione dello schermo a 16 Bits.",
     u"For at k\u00f8re dette program skal sk\u00e6rmen have en farveopl\u00f8sning p\u00e5 16 bit eller mere.",
     u"Denna till\u00e4mpning kr\u00e4ver att skrivbordet \u00e4r inst\u00e4llt p\u00e5 minst 16 bitar f\u00e4rgdjup."}};

// Registered as the first step of InitApplication, so it also runs after a start that stopped
// early, when instanceLock may still be null and no exception reaction was installed.
void InitApplicationFinalize() {
    platform::InstanceLockRelease(instanceLock);
    instanceLock = nullptr;
    UnhandledExceptionReactionRemove();
}

// Compares without regard to case. A missing application or an index past the end gives false, so
// callers need not check the count first.
bool ParamIs(int32_t index, const char16_t* text) {
    SApplication* application = ApplicationGet();
    if (!application || !application->params || index >= application->params->count)
        return false;
    const StrW& param = application->params->Name(index);
    return param.ToUpper() == StrW(text).ToUpper();
}

// False: stop the start. `language` gets the command line's language (0 when none).
bool ParseCommandLine(const StrW& name, uint32_t version, int32_t& language) {
    language = 0;
    SApplication* application = ApplicationGet();
    int32_t count = application && application->params ? application->params->count : 0;
    if (count == 0)
        return true;
    // These count only in first position: with "-lang" first and "-d" later the start goes on.
    if (ParamIs(0, u"-d") || ParamIs(0, u"-v"))
        return false;
    // Handled before the exception reaction, registry object and instance lock are set up, so a
    // report can be shown while another instance holds the lock.
    if (ParamIs(0, u"-exception")) {
        if (count > 1)
            ExceptionReportShow(application->params->Name(1), name, version);
        return false;
    }
    // Unlike the switches above, "-lang" may stand anywhere. The first one decides, and one
    // without a following parameter leaves the language at 0.
    for (int32_t i = 0; i < count; ++i)
        if (ParamIs(i, u"-lang")) {
            if (i + 1 < count)
                language = LanguageIDToLanguage(application->params->Name(i + 1));
            break;
        }
    return true;
}

// True when another instance of the program and major version runs (its window was asked to come
// to the front).
bool CheckNoInstanceRunning(const StrW& windowClass, const GUID& guid, uint32_t version) {
    // The major version is the top byte: 0x05020000 adds "5" to the GUID text, so versions 5 and 6
    // of one program can run side by side.
    StrW name = GUIDToStr(guid) + IntToStr(int32_t(version >> 24));
    bool existed = false;
    uint32_t failure = 0;
    platform::InstanceLock* lock = platform::InstanceLockTake(name.chars, &existed, &failure);
    // Either sign counts as failure. The lock is released before the throw because only this local
    // pointer refers to it.
    if (!lock || failure) {
        platform::InstanceLockRelease(lock);
        int32_t error = Win32ErrorToError(failure, 0x260001, kAccessNeither);
        throw CException(StrW(u"CheckNoInstanceRunning: error creating mutex (") + ErrorToStr(error) + u")");
    }
    if (!existed) {
        // A lock from an earlier call is given back before its pointer is replaced. The new one is
        // kept, so that a second instance finds it existing.
        platform::InstanceLockRelease(instanceLock);
        instanceLock = lock;
        return false;
    }
    platform::InstanceLockRelease(lock);
    platform::ActivateWindow(windowClass.chars);
    return true;
}

void ErrorBox(const StrW& text) {
    platform::MessageBoxShow(text.chars, u"Error", platform::kMessageBoxIconStop | platform::kMessageBoxOk);
}

// A program with a key takes its folder from the registry unless the caller asks for the
// executable's; failures there are shown to the user before false is returned.
bool GetProgramFolder(StrW& folder, bool ofExecutable, const StrW& name) {
    CRegistryApp* registry = RegistryAppInstance();
    if (!ofExecutable && registry && registry->HasProgramKey()) {
        int32_t error = 0;
        registry->ReadStr(0, StrW(), StrW(u"RootDir"), folder, &error);
        if (error) {
            ErrorBox(StrW(u"Could not retrieve the program folder from the registry. You need to reinstall ") + name +
                     u".");
            return false;
        }
        if (folder.length > 0)
            folder = PathAddBackslash(folder);
        int32_t attributesError = 0;
        uint32_t attributes = files::FileGetAttributes(&folder, &attributesError);
        // 0xFFFFFFFF needs its own test because it also has bit 0x10 set and would otherwise pass
        // as a folder.
        if (attributesError || attributes == 0xFFFFFFFFu || !(attributes & 0x10)) {
            ErrorBox(StrW(u"Could not find the program folder. One or more entries in the registry are incorrect. "
                          u"You need to reinstall ") +
                     name + u".");
            return false;
        }
        return true;
    }
    SApplication* application = ApplicationGet();
    // Without a module path the folder is empty and the result still true; this branch does not
    // check that the folder exists.
    folder = application && application->modulePath ? PathGetDir(*application->modulePath) : StrW();
    return true;
}

// False when the language-choice callback cancelled.
bool SettleLanguage(int32_t commandLine, int32_t defaultLanguage, LanguageChoiceCallback choose) {
    // With fewer than two languages there is nothing to choose: the command line and stored
    // language are ignored and nothing is written back.
    if (GetAvailableLanguageCount() < 2) {
        SetCurrentLanguage(defaultLanguage);
        return true;
    }
    CRegistryApp* registry = RegistryAppInstance();
    bool keyed = registry && registry->HasProgramKey();
    int32_t candidate = commandLine;
    // A command-line language comes first. Otherwise a program with a key tries the stored
    // language in place of the default, which then serves only as the fallback below.
    if (candidate == 0) {
        candidate = defaultLanguage;
        if (keyed) {
            StrW stored;
            registry->ReadStrDef(1, StrW(u"International"), StrW(u"Language"), StrW(), stored);
            candidate = StrToLanguage(stored);
        }
    }
    uint32_t available = GetAvailableLanguages();
    int32_t chosen = 0;
    // An unavailable candidate falls back to a nonzero default, which is not checked against the
    // available set. The callback is asked only when the default is 0, and an unavailable answer
    // becomes 0.
    if (InLanguages(candidate, available)) {
        chosen = candidate;
    } else if (defaultLanguage != 0) {
        chosen = defaultLanguage;
    } else if (choose) {
        int32_t answer = 0;
        bool cancel = false;
        choose(&answer, &cancel);
        if (cancel)
            return false;
        chosen = InLanguages(answer, available) ? answer : 0;
    }
    SetCurrentLanguage(chosen);
    // A language from the command line holds for this run only and leaves the stored choice alone.
    // The call must follow SetCurrentLanguage, whose value it stores.
    if (keyed && commandLine == 0)
        sys::RegWriteLanguage();
    return true;
}

} // namespace

bool sys::InitApplication(uint32_t languages, int32_t defaultLanguage, const GUID* programGuid, const StrW& programKey,
                     int32_t releaseDay, int32_t releaseMonth, int32_t releaseYear, int32_t, int32_t, int32_t,
                     LanguageChoiceCallback chooseLanguage, StartupCheckCallback startupCheck,
                     ReportCallback beforeReport, ReportCallback afterReport, const StrW& mainWindowClass,
                     uint32_t flags) {
    LibFinalizerAdd(InitApplicationFinalize);
    SetAvailableLanguages(languages);
    SApplication* application = ApplicationGet();
    StrW name;
    uint8_t bytes[4] = {};
    // Starting with an error makes a missing application or module path end in the throw below,
    // like a failed read.
    int32_t error = kErrorVersionResourceNotFound;
    if (application && application->modulePath)
        sys::VersionInfoGetProgNameAndVersion(*application->modulePath, name, bytes, &error);
    if (error)
        throw CException(u"Program name or version not found in version resource.");
    // Bytes 0, 1, 2, 5 give 0x05020100: the last byte is the major version that
    // CheckNoInstanceRunning shifts out.
    uint32_t version = uint32_t(bytes[3]) << 24 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[1]) << 8 | bytes[0];
    int32_t commandLineLanguage = 0;
    if (!ParseCommandLine(name, version, commandLineLanguage))
        return false;
    UnhandledExceptionReactionInstall((flags & kInitNoExceptionReports) == 0, beforeReport, afterReport);
    // Programs that pass no GUID get the same empty one and would share a lock name per major
    // version, so a single-instance program needs its own.
    GUID guid = programGuid ? *programGuid : GUID{};
    if ((flags & kInitSingleInstance) && CheckNoInstanceRunning(mainWindowClass, guid, version))
        return false;
    // Must come before the folder and language steps: with no instance, GetProgramFolder would use
    // the executable's folder and SettleLanguage would skip the stored language.
    RegistryAppCreate(programKey);
    StrW folder;
    if (!GetProgramFolder(folder, (flags & kInitFolderOfExecutable) != 0, name))
        return false;
    DateTime release = EncodeDate(uint16_t(releaseYear), uint16_t(releaseMonth), uint16_t(releaseDay));
    ProgInfoCreate(guid, name, version, folder, release);
    if (!SettleLanguage(commandLineLanguage, defaultLanguage, chooseLanguage))
        return false;
    if (startupCheck) {
        // Both start as false, so the callback must set both to true for the start to go on.
        bool first = false, second = false;
        startupCheck(&first, &second);
        if (!first || !second)
            return false;
    }
    // Placed after SettleLanguage because the message is shown in the current language.
    if ((flags & kInitCheckColorDepth) && platform::ScreenBitsPerPixel() <= 8) {
        StrW caption = name + u' ' + VersionToStr(version, 1);
        platform::MessageBoxShow(LangTextChars(kColorDepth, GetCurrentLanguage()), caption.chars,
                                 platform::kMessageBoxIconStop | platform::kMessageBoxOk);
        return false;
    }
    return true;
}

void sys::RegWriteLanguage() {
    CRegistryApp* registry = RegistryAppInstance();
    if (!registry)
        return;
    int32_t language = GetCurrentLanguage();
    // Language 0 is stored as an empty text, which replaces an earlier choice.
    StrW value(language ? LanguageToStr(language) : u"");
    int32_t error = 0;
    // Both the error code and a CException are dropped, so a failed write does not stop the start;
    // the language already set stays in use for this run.
    try {
        registry->WriteStr(1, StrW(u"International"), StrW(u"Language"), value, &error);
    } catch (const CException&) {
    }
}
