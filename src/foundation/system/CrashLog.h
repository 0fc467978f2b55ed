// The crash log: a record of an escaped exception and of the machine at the front of a UTF-16 log in
// the per-user crash folder, a report file beside it, and the restart with "-exception".
#pragma once

#include "foundation/text/StrW.h"
#include "platform/ExceptionRecord.h"

#include <cstdint>

class CExceptionInfo;

// What one record describes, gathered without the heap; the pointers stay valid while it is written.
struct SCrashData {
    const char16_t* typeName;
    const char16_t* message;
    uint32_t flags; // kExceptionFlagSystemContext, kExceptionFlagHardware
    const platform::ProcessorContext* context;
    const platform::ExceptionRecord* record;
    const uint64_t* stackWords; // null when none
    int64_t stackCount;         // 64-bit words
    uintptr_t stackTop;
    uint32_t threadId;
};

// UTF-16 little-endian output to a descriptor through a fixed buffer; the first failing write stops
// every later one. Counts the code units written.
class CCrashSink {
public:
    explicit CCrashSink(int fd) : fd(fd) {}
    void Put(const char16_t* text);
    void PutAscii(const char* text);
    void PutUnit(char16_t unit);
    void PutDec(int64_t value);
    void PutUnsigned(uint64_t value);
    // "$" and `digits` lower-case hexadecimal digits.
    void PutHex(uint64_t value, int digits);
    void Flush();
    // Texts formatted in a buffer of `units` code units: what goes beyond units - 1 is dropped until
    // EndCut (0: no cut).
    void BeginCut(int32_t units) {
        cut = units;
        cutUsed = 0;
    }
    void EndCut() { cut = 0; }
    // Takes the count from the file after another writer appended to the same descriptor.
    void Resync();
    bool Failed() const { return failed; }
    int Descriptor() const { return fd; }
    int64_t Units() const { return units + used; }

private:
    int fd;
    bool failed = false;
    int64_t units = 0; // flushed
    int32_t used = 0;
    int32_t cut = 0;
    int32_t cutUsed = 0;
    char16_t buffer[2048];
};

// The library-start step ("exception-log path and report address") and its finalizer: the log name
// (the crash folder and the executable's name with ".errlog") and an empty mail address, plus the
// facts a record needs, prepared now so that the crash path needs no heap.
void ExceptionLogCreate();
void ExceptionLogDestroy();

// The settings; null outside the started library. Setting the log name keeps only its file name:
// crash files live in the crash folder.
namespace sys {
const StrW* GetExceptionLogFileName();
} // namespace sys
namespace sys {
const StrW* GetExceptionLogMailAddress();
} // namespace sys
namespace sys {
void SetExceptionLogFileName(const StrW& name);
} // namespace sys
namespace sys {
void SetExceptionLogMailAddress(const StrW& address);
} // namespace sys

// Writes one record (byte-order mark not included): sections Header to DirectDraw. False at the
// first failing write.
bool ExceptionRecordWrite(CCrashSink& sink, const SCrashData& data);
// The quoted form of a message for the record's Message key, into `out` (cut to fit).
void ExceptionMessageQuote(const char16_t* message, char16_t* out, int32_t capacity);

// Writes the record at the front of the log, the report file, and restarts the program with
// "-exception" and the report. Runs in a copy of the process, so that a fault in the writer ends
// only the copy; nothing is thrown and nothing reported.
namespace sys {
void ExceptionReportGenerate(const CExceptionInfo* exception, bool reportExceptions);
} // namespace sys
void ExceptionReportGenerateFrom(const SCrashData& data, bool reportExceptions);

// The reaction that InitApplication installs: at most once per process it calls the before-report
// callback, ExceptionReportGenerate and the after-report callback. Installing it also hands faults
// outside every guarded block to the crash log.
using CrashReportCallback = void (*)();
void UnhandledExceptionReactionInstall(bool reportExceptions, CrashReportCallback before,
                                       CrashReportCallback after);
void UnhandledExceptionReactionRemove();

// The graphics sections' writer. Null: the engine's Direct3D 9 layer (CrashLogWriteDirect3D). It runs
// in a copy of its own, so that a fault in a driver loses only these sections.
using CrashGraphicsWriter = bool (*)(CCrashSink& sink);
void CrashLogSetGraphicsWriter(CrashGraphicsWriter writer);
// The Direct3D section of every adapter of the 3D layer; the DirectDraw section has no source here.
bool CrashLogWriteDirect3D(CCrashSink& sink);

// Takes the checksums, sizes and times of the module files now, so that a later crash record need
// not read them (a record reads every mapped file otherwise).
void CrashLogCacheModuleFacts();

// Test hooks: the log's size limit in UTF-16 code units (0x60000), the program the report restarts
// (the running executable), the folder (TMPDIR read again).
void CrashLogSetSizeLimit(int64_t units);
void CrashLogSetRestartProgram(const char* path);
void CrashLogPrepareFolder();
// The crash folder with its trailing "/" (UTF-8); empty when it could not be made safe.
const char* CrashLogFolder();
