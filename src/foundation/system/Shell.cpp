// Processes and the shell over the platform's argument-vector process starts.
#include "foundation/system/Shell.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/text/TextHelpers.h"
#include "platform/CodePage.h"
#include "platform/Processes.h"

#include <string>

namespace {

// Starts programs and documents, opens pipes and looks up special folders, turning platform
// failures into library error codes. The start functions fill an SShellExecuteInfo and pass it to
// ShlExecuteEx, the one place that calls the platform's shell. RunAndWait also asks for the
// process back, polls it until it ends or the callback cancels, then closes it.
constexpr int32_t kErrorShellOperation = 0x47;
constexpr int32_t kErrorPipeCreate = 0x230000;

bool Given(const StrW& text) {
    return text.length >= 1;
}

int32_t ShellError(uint32_t windowsError) {
    return Win32ErrorToError(windowsError, kErrorShellOperation, kAccessRead);
}

} // namespace

bool sys::ShlExecuteEx(SShellExecuteInfo* info, int32_t* error) {
    *error = 0;
    // The size field must be filled in by the caller. A null or mismatched record is refused
    // before any of its other fields is read or written.
    if (!info || info->size != sizeof(SShellExecuteInfo)) {
        *error = ShellError(platform::kErrInvalidParameter);
        return false;
    }
    // Cleared first, so the caller finds null after a failed start or when the process was not
    // asked for.
    info->process = nullptr;
    bool keep = (info->mask & kSeeMaskNoCloseProcess) != 0;
    uint32_t result = platform::ShellOpen(info->verb, info->file, info->parameters, info->directory,
                                          keep ? &info->process : nullptr);
    // Success is stored as 42 because callers expect a value above 32; a failure stores the
    // platform's error number.
    info->instApp = result ? result : 42;
    if (result) {
        *error = ShellError(result);
        return false;
    }
    return true;
}

bool sys::ShlExecuteDocument(void* window, const StrW& document, bool noUi, int32_t* error) {
    SShellExecuteInfo info{};
    info.size = sizeof info;
    info.mask = noUi ? kSeeMaskNoAsync | kSeeMaskFlagNoUi : kSeeMaskNoAsync;
    info.window = window;
    info.verb = u"open";
    info.file = document.chars;
    info.show = kShowNormal;
    return ShlExecuteEx(&info, error);
}

bool sys::ShlExecuteFile(void* window, const StrW& verb, const StrW& file, const StrW& parameters,
                    const StrW& folder, int32_t show, int32_t* error) {
    SShellExecuteInfo info{};
    info.size = sizeof info;
    info.mask = kSeeMaskNoAsync | kSeeMaskFlagNoUi;
    info.window = window;
    info.verb = verb.chars;
    info.file = file.chars;
    // Empty text becomes null, the record's way of saying there are no parameters; the folder
    // below is treated the same way.
    info.parameters = Given(parameters) ? parameters.chars : nullptr;
    info.directory = Given(folder) ? folder.chars : nullptr;
    info.show = show;
    return ShlExecuteEx(&info, error);
}

void sys::RunAndWait(const StrW& file, const StrW& parameters, const StrW& folder, int32_t show, void* window,
                RunAndWaitCallback callback, uintptr_t callbackContext, uint32_t* exitCode, int32_t* error) {
    *error = 0;
    if (exitCode)
        *exitCode = 0;
    SShellExecuteInfo info{};
    info.size = sizeof info;
    info.mask = kSeeMaskNoCloseProcess | kSeeMaskFlagNoUi;
    info.window = window;
    info.file = file.chars;
    info.parameters = Given(parameters) ? parameters.chars : nullptr;
    info.directory = Given(folder) ? folder.chars : nullptr;
    info.show = show;
    // A start can succeed without giving back a process. There is nothing to wait for then, so the
    // call returns with error 0 and exit code 0.
    if (!ShlExecuteEx(&info, error) || !info.process)
        return;
    bool cancel = false;
    for (;;) {
        // Each pass waits up to 50 ms. The exit code is read after the wait, so the last pass
        // stores the final one.
        bool ended = platform::ProcessWait(info.process, 50);
        uint32_t code = platform::ProcessExitCode(info.process);
        if (exitCode)
            *exitCode = code;
        // The callback also runs on the pass that sees the process end, and a cancel there still
        // reports kErrorCancelled. Without a callback the loop lasts until the process ends.
        if (callback) {
            callback(callbackContext, &cancel);
            if (cancel)
                *error = kErrorCancelled;
        }
        if (ended || cancel)
            break;
    }
    platform::ProcessClose(info.process);
}

bool sys::PipeCreate(platform::FileHandle* readEnd, platform::FileHandle* writeEnd, const void*, uint32_t bufferSize,
                int32_t* error) {
    *error = 0;
    // A result of 0 means the pipe was opened; other values are platform error numbers to
    // translate.
    if (uint32_t failure = platform::PipeOpen(readEnd, writeEnd, bufferSize)) {
        *error = Win32ErrorToError(failure, kErrorPipeCreate, kAccessNeither);
        return false;
    }
    return true;
}

bool sys::ShlGetSpecialFolderPath(int32_t folderId, StrW& path) {
    static const struct {
        int32_t id;
        const char* kind;
    } kFolders[] = {
        {0x0000, "DESKTOP"},   // CSIDL_DESKTOP
        {0x0005, "DOCUMENTS"}, // CSIDL_PERSONAL
        {0x000D, "MUSIC"},     // CSIDL_MYMUSIC
        {0x000E, "VIDEOS"},    // CSIDL_MYVIDEO
        {0x0010, "DESKTOP"},   // CSIDL_DESKTOPDIRECTORY
        {0x0014, "FONTS"},     // CSIDL_FONTS
        {0x0015, "TEMPLATES"}, // CSIDL_TEMPLATES
        {0x001A, "CONFIG"},    // CSIDL_APPDATA
        {0x001C, "DATA"},      // CSIDL_LOCAL_APPDATA
        {0x0020, "CACHE"},     // CSIDL_INTERNET_CACHE
        {0x0027, "PICTURES"},  // CSIDL_MYPICTURES
        {0x0028, "HOME"},      // CSIDL_PROFILE
    };
    // Emptied before the search, so every failing return leaves an empty path.
    path.Clear();
    // Ids must match exactly, and the first match decides: 0x0005 asks the platform for
    // "DOCUMENTS", and if that folder is missing the call fails without trying further entries.
    for (const auto& entry : kFolders) {
        if (entry.id != folderId)
            continue;
        std::string folder = platform::UserFolder(entry.kind);
        std::u16string wide = platform::Utf8ToUtf16(folder.c_str());
        if (wide.empty() || !platform::IsExistingFolder(folder))
            return false;
        // The existence check used the UTF-8 form; the caller gets the UTF-16 form with a closing
        // backslash, so a file name can be appended directly.
        path = PathAddBackslash(StrW(wide.data(), int32_t(wide.size())));
        return true;
    }
    return false;
}
