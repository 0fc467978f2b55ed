// Exports: threads and the event loop, the debug exception thread, processes and the shell, version
// resources, sounds and system information.
#include "korvanel/foundation/Processes.h"
#include "korvanel/foundation/Sounds.h"
#include "korvanel/foundation/SystemInfo.h"
#include "korvanel/foundation/Threads.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/ExceptionGuard.h"
#include "foundation/core/NullArgs.h"
#include "foundation/exports/Handles.h"
#include "foundation/system/DbgExceptionThread.h"
#include "foundation/system/Shell.h"
#include "foundation/system/Sound.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/system/VersionResource.h"
#include "platform/EventLoop.h"
#include "platform/Processes.h"

#include <cstddef>

// The host's records are the engine's, field for field.
static_assert(sizeof(KvShellExecuteInfo) == sizeof(SShellExecuteInfo));
// Equal sizes alone would still let two fields trade places, so these offsets are pinned as well.
// ShlExecuteEx reinterprets the host's record in place and depends on it.
static_assert(offsetof(KvShellExecuteInfo, instApp) == offsetof(SShellExecuteInfo, instApp));
static_assert(offsetof(KvShellExecuteInfo, process) == offsetof(SShellExecuteInfo, process));

namespace {

// Lets an optional text argument be null: the engine then gets a reference to one shared empty
// string. That string is static, so the reference outlives this call, and a text that is present
// is passed on without a copy.
const StrW& Arg(const StrW* text) {
    static const StrW empty;
    return text ? *text : empty;
}

// The cast checks nothing and leaves null as null, so the pointer must have come from the engine
// as a ChildProcess.
platform::ChildProcess* ToProcess(KvProcess* process) { return reinterpret_cast<platform::ChildProcess*>(process); }

// An object of another class comes out as null, so one test in each sound export covers a wrong
// handle as well.
CSound* ToSound(KvObject* object) { return dynamic_cast<CSound*>(ToObject(object)); }

} // namespace

// --- threads ----------------------------------------------------------------------------------

void ThreadIDGetName(uint32_t threadId, StrW* name) {
    // Both paths below write to the name, so a record that fails the check has to end the call
    // first.
    if (!StrWIsLibraryRecord(name))
        return;
    // Without a thread manager the name is emptied, so that the caller does not go on showing text
    // from an earlier call.
    if (CThreadManager* manager = ThreadManagerGet())
        manager->GetThreadName(threadId, *name);
    else
        name->Clear();
}

int32_t EventLoopGetDescriptor() { return platform::EventLoopDescriptor(); }

int32_t EventLoopRun(int32_t timeoutMs) { return platform::EventLoopRun(timeoutMs); }

KvObject* DbgExceptionThreadCreate(KvDbgExceptionCallback callback) {
    return ToHandle(sys::DbgExceptionThreadCreate(callback));
}

void DbgExceptionThreadRaise(KvObject* thread, int32_t code, int32_t place) {
    // The handle may stand for any exported object; one that is not a debug exception thread makes
    // the call do nothing.
    auto* debug = dynamic_cast<CDbgExceptionThread*>(ToObject(thread));
    if (!debug)
        return;
    // Only this place runs under the guard. The lambda captures by value, so it holds no reference
    // to this frame.
    if (place == kDbgPlaceNow)
        ExceptionGuardedAndShown([=] { debug->RaiseDebugError(code, place); });
    else
        debug->RaiseDebugError(code, place);
}

// --- processes and the shell ------------------------------------------------------------------

void RunAndWait(const StrW* file, const StrW* parameters, const StrW* folder, int32_t show, void* window,
                KvRunAndWaitCallback callback, uintptr_t context, uint32_t* exitCode, int32_t* error) {
    // Has to come before the checks, because they write through error without testing it.
    KORVANEL_ERROR_SLOT(error);
    // Only the file is required. Null parameters or a null folder become empty strings through
    // Arg.
    if (AnyNull(file)) {
        *error = kErrorInvalidParameter;
        return;
    }
    sys::RunAndWait(Arg(file), Arg(parameters), Arg(folder), show, window, callback, context, exitCode, error);
}

bool ShlExecuteEx(KvShellExecuteInfo* info, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(info)) {
        *error = kErrorInvalidParameter;
        return false;
    }
    // The engine works on the host's own record, so whatever it writes there is seen by the host
    // with no copying back. This holds only while the layouts asserted at the top agree.
    return sys::ShlExecuteEx(reinterpret_cast<SShellExecuteInfo*>(info), error);
}

bool ShlExecuteDocument(void* window, const StrW* document, bool noUi, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(document)) {
        *error = kErrorInvalidParameter;
        return false;
    }
    return sys::ShlExecuteDocument(window, Arg(document), noUi, error);
}

bool ShlExecuteFile(void* window, const StrW* verb, const StrW* file, const StrW* parameters, const StrW* folder,
                    int32_t show, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    // As in RunAndWait only the file must be given; a null verb, parameters or folder goes on as
    // an empty string.
    if (AnyNull(file)) {
        *error = kErrorInvalidParameter;
        return false;
    }
    return sys::ShlExecuteFile(window, Arg(verb), Arg(file), Arg(parameters), Arg(folder), show, error);
}

bool ProcessHandleWait(KvProcess* process, uint32_t timeoutMs) {
    // A null process answers false at once, without waiting for the timeout.
    return process && platform::ProcessWait(ToProcess(process), timeoutMs);
}

uint32_t ProcessHandleGetExitCode(KvProcess* process) {
    // Null gives 0, which is also a possible exit code, so the result means something only for a
    // real process.
    return process ? platform::ProcessExitCode(ToProcess(process)) : 0;
}

void ProcessHandleClose(KvProcess* process) { platform::ProcessClose(ToProcess(process)); }

bool PipeCreate(KvFileHandle* readEnd, KvFileHandle* writeEnd, const void* security, uint32_t bufferSize,
                int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(readEnd, writeEnd)) {
        *error = kErrorInvalidParameter;
        return false;
    }
    // The engine fills platform handles while the host holds its own handle type, so both ends go
    // through locals and are converted on the way out.
    platform::FileHandle ends[2];
    bool made = sys::PipeCreate(&ends[0], &ends[1], security, bufferSize, error);
    *readEnd = ToHandle(ends[0]);
    *writeEnd = ToHandle(ends[1]);
    // The host's two handles have been overwritten by now on failure too, so the caller must go by
    // this result and not by the handle values.
    return made;
}

bool ShlGetSpecialFolderPath(int32_t folderId, StrW* path) {
    StrW found;
    bool ok = sys::ShlGetSpecialFolderPath(folderId, found);
    // The text is handed over whether or not the lookup succeeded; only the returned flag tells
    // the two apart.
    StrWPut(path, found);
    return ok;
}

void VersionInfoGetProgVersion(const StrW* path, uint8_t* version, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(path, version)) {
        *error = kErrorInvalidParameter;
        return;
    }
    sys::VersionInfoGetProgVersion(Arg(path), version, error);
}

void VersionInfoGetProgNameAndVersion(const StrW* path, StrW* name, uint8_t* version, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(path, version) || !StrWIsLibraryRecord(name)) {
        *error = kErrorInvalidParameter;
        return;
    }
    // The engine fills a local string, so the path stays intact while it is being read, even when
    // the host passes the same record for path and name.
    StrW found;
    sys::VersionInfoGetProgNameAndVersion(Arg(path), found, version, error);
    if (name)
        *name = found;
}

// --- sounds -----------------------------------------------------------------------------------

KvObject* SoundCreate() { return ToHandle(sys::SoundCreate()); }

KvObject* SoundCreate1(const StrW* path, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(path)) {
        *error = kErrorInvalidParameter;
        return nullptr;
    }
    return ToHandle(sys::SoundCreate1(Arg(path), error));
}

void SoundLoadFromFile(KvObject* sound, const StrW* path, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    // Null arguments are reported as an invalid parameter. An object that is not a sound gets past
    // this test and is then skipped below, with nothing loaded.
    if (AnyNull(sound, path)) {
        *error = kErrorInvalidParameter;
        return;
    }
    if (CSound* s = ToSound(sound))
        s->LoadFromFile(Arg(path), error);
}

void SoundPlay(KvObject* sound) {
    if (CSound* s = ToSound(sound))
        s->Play();
}

void SoundSetEnabled(KvObject* sound, bool enabled) {
    if (CSound* s = ToSound(sound))
        s->SetEnabled(enabled);
}

bool SoundIsEnabled(KvObject* sound) {
    CSound* s = ToSound(sound);
    // Anything that is not a sound counts as not enabled.
    return s && s->IsEnabled();
}

// --- system information -----------------------------------------------------------------------

void GetCPUInfo(KvCPUInfo* info) {
    if (AnyNull(info))
        return;
    sys::GetCPUInfo(info);
}

void GetWindowsVersion(KvWindowsVersion* version) {
    if (AnyNull(version))
        return;
    sys::GetWindowsVersion(version);
}

bool DXGetVersionViaDXDiag(uint32_t* major, uint32_t* minor, char16_t* letter) {
    // The three results are filled together or not at all. False therefore covers a refused call
    // as well as a failed query, and there is no error slot to tell them apart.
    if (AnyNull(major, minor, letter))
        return false;
    return sys::DXGetVersionViaDXDiag(major, minor, letter);
}
