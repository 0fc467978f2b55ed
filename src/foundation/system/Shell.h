// Starting programs and documents, waiting for them, pipes and the desktop's special folders.
#pragma once

#include "foundation/text/StrW.h"
#include "platform/FileSystem.h"

#include <cstdint>

namespace platform {
class ChildProcess;
}

// The shell execution record (the fields of the system's record that the engine fills).
struct SShellExecuteInfo {
    uint32_t size;  // sizeof(SShellExecuteInfo)
    uint32_t mask;  // kSeeMask... bits
    void* window;   // the owner window; not used on this platform
    const char16_t* verb;       // null or empty: the default verb ("open")
    const char16_t* file;
    const char16_t* parameters; // null when none; split as Windows programs split their command line
    const char16_t* directory;  // null: the current folder
    int32_t show;               // show command; not used on this platform
    uint32_t instApp;           // > 32 after success, the error number otherwise
    platform::ChildProcess* process; // with kSeeMaskNoCloseProcess: the started program, or null
};

inline constexpr uint32_t kSeeMaskNoCloseProcess = 0x40;
inline constexpr uint32_t kSeeMaskNoAsync = 0x100;
inline constexpr uint32_t kSeeMaskFlagNoUi = 0x400;
inline constexpr int32_t kShowNormal = 1;

namespace sys {
// The error convention of the file functions: `error` set to 0 first, a library code on failure.
bool ShlExecuteEx(SShellExecuteInfo* info, int32_t* error);
bool ShlExecuteDocument(void* window, const StrW& document, bool noUi, int32_t* error);
bool ShlExecuteFile(void* window, const StrW& verb, const StrW& file, const StrW& parameters,
                    const StrW& folder, int32_t show, int32_t* error);
} // namespace sys

// Called about every 50 ms while RunAndWait waits; setting *cancel stops the waiting (error 2).
using RunAndWaitCallback = void (*)(uintptr_t context, bool* cancel);
namespace sys {
// Starts the file through the shell and waits for the process. `exitCode` is set to 0 first and
// then follows the process while it runs (259 while active) and holds its code at the end.
void RunAndWait(const StrW& file, const StrW& parameters, const StrW& folder, int32_t show, void* window,
                RunAndWaitCallback callback, uintptr_t callbackContext, uint32_t* exitCode, int32_t* error);

// An anonymous pipe: file handles for FileRead and FileWrite. `security` is ignored on this platform.
bool PipeCreate(platform::FileHandle* readEnd, platform::FileHandle* writeEnd, const void* security,
                uint32_t bufferSize, int32_t* error);

// The folder of a CSIDL value, mapped to the desktop's XDG folders, with "\" added. False and an
// empty path when the id has no folder here or the folder does not exist.
bool ShlGetSpecialFolderPath(int32_t folderId, StrW& path);
} // namespace sys
