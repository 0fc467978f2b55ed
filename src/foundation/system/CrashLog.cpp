// The crash log writer. Everything the crash path needs is prepared at the library start; the record
// itself is written by a copy of the process with fixed buffers and plain system calls.
#include "foundation/system/CrashLog.h"

#include "foundation/core/Application.h"
#include "foundation/core/Exception.h"
#include "foundation/core/LibInit.h"
#include "foundation/core/Languages.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/system/Threads.h"
#include "foundation/system/VersionResource.h"
#include "platform/CodePage.h"
#include "platform/CrashFiles.h"
#include "platform/HardwareFaults.h"
#include "platform/ThreadStack.h"

#include <atomic>
#include <cstring>

namespace {

// Turns a fault or an unhandled exception into a UTF-16 log file and a small report file, then
// starts a program that is given the report's path. ExceptionLogCreate and the setters fill one
// static block, prepared, ahead of time; the crash path only reads it. A crash enters through
// ReactionEntry or UnguardedFault, is gathered into SCrashData and goes to RunJob, which runs
// isolated, lets ExceptionRecordWrite send the sections through a CCrashSink and puts the finished
// file in place of the log. ExceptionLogCreate has to run before the setters, because it clears
// prepared and makes the strings they change.
constexpr size_t kPath = platform::kCrashPathCapacity;
// 0x60000 is 393216 units, so 786432 bytes on disk.
constexpr int64_t kDefaultLimit = 0x60000; // UTF-16 code units, byte-order mark included

// Filled at the start and by the setters; read by the crash path only.
struct Prepared {
    // Set as the last step of ExceptionLogCreate and cleared by ExceptionLogDestroy; RunJob does
    // nothing while it is false.
    bool ready;
    // Empty when no crash folder could be prepared. Names are appended to it directly, so it has
    // to end with its separator.
    char folder[kPath];
    // Empty means no usable log name, and then RunJob writes neither log nor report.
    char logPath[kPath];
    char lockPath[kPath];
    // Program started after the report; an empty string means no restart.
    char restart[kPath];
    char16_t logName[kPath]; // the log path as the report file names it
    char16_t mail[256];
    char16_t executable[kPath];
    char16_t progName[256];
    // Lowest part first: WriteException prints index 3 down to 0, so {4, 3, 2, 1} comes out as
    // 1.2.3.4.
    uint8_t progVersion[4];
    SCPUInfo cpu;
    SWindowsVersion os;
    bool reportExceptions;
};

Prepared prepared;

// Facts of module files taken ahead of a crash (CrashLogCacheModuleFacts); looked up by path.
struct ModuleFacts {
    // Compared byte for byte with the path the module walk gives at crash time, so it must be
    // stored exactly as that walk reports it.
    char path[kPath];
    uint64_t checksum;
    uint32_t size;
    platform::CrashTime written;
};
// Modules past this number are not lost from the log; WriteModule reads their facts from the file
// during the crash instead.
constexpr int kCachedModules = 64;
ModuleFacts cachedModules[kCachedModules];
int cachedModuleCount = 0;
// Both strings are owned here, made by ExceptionLogCreate and freed by ExceptionLogDestroy. They
// are null outside that span or when their allocation failed, so users test them first. The crash
// path uses the fixed copies in prepared instead.
StrW* logFileName = nullptr;
StrW* mailAddress = nullptr;
std::atomic<int64_t> sizeLimit{kDefaultLimit};
std::atomic<bool> reactionInstalled{false};
std::atomic<bool> reported{false}; // the once-only mark
CrashReportCallback beforeReport = nullptr;
CrashReportCallback afterReport = nullptr;
// Null selects CrashLogWriteDirect3D when the record is written.
std::atomic<CrashGraphicsWriter> graphicsWriter{nullptr};

// Cuts by bytes to capacity - 1 and terminates the result, so capacity must be at least 1. A cut
// may split a multi-byte character, which Utf8ToWide later shows as U+FFFD.
void CopyUtf8(char* out, size_t capacity, const char* text) {
    size_t n = std::strlen(text);
    if (n >= capacity)
        n = capacity - 1;
    std::memcpy(out, text, n);
    out[n] = 0;
}

void Concat(char* out, size_t capacity, const char* a, const char* b) {
    CopyUtf8(out, capacity, a);
    // After the first copy used is at most capacity - 1, so the second copy still has room for its
    // terminating zero, even when a filled the buffer.
    size_t used = std::strlen(out);
    CopyUtf8(out + used, capacity - used, b);
}

// Takes an explicit length, so the text needs no terminating zero. At most capacity - 1 units are
// copied; a longer text is cut.
void CopyWide(char16_t* out, int32_t capacity, const char16_t* text, int32_t length) {
    int32_t n = length < capacity - 1 ? length : capacity - 1;
    for (int32_t i = 0; i < n; ++i)
        out[i] = text[i];
    out[n] = 0;
}

// One code point of zero-terminated UTF-8; a broken or overlong sequence gives U+FFFD.
uint32_t DecodeUtf8(const unsigned char*& p) {
    const uint32_t lead = *p++;
    if (lead < 0x80)
        return lead;
    int extra;
    uint32_t c, least;
    // Leads 0x80 to 0xC1 are stray continuation bytes or could only start an overlong form, so
    // they fall through to U+FFFD. The variable least is the smallest value that needs this many
    // bytes. Example: C3 A9 gives 3 << 6 | 0x29 = 0xE9, which is not below 0x80 and is accepted.
    if (lead >= 0xC2 && lead < 0xE0)
        extra = 1, c = lead & 0x1F, least = 0x80;
    else if (lead >= 0xE0 && lead < 0xF0)
        extra = 2, c = lead & 0x0F, least = 0x800;
    else if (lead >= 0xF0 && lead < 0xF5)
        extra = 3, c = lead & 0x07, least = 0x10000;
    else
        return 0xFFFD;
    for (int i = 0; i < extra; ++i) {
        // The offending byte is not consumed, so decoding resumes with it and a zero still ends
        // the caller's loop.
        if ((*p & 0xC0) != 0x80) // also stops at the terminating zero
            return 0xFFFD;
        c = c << 6 | (*p++ & 0x3F);
    }
    // Rejects overlong forms, values past the Unicode range and encoded surrogates, which would
    // otherwise put unpaired halves into the UTF-16 output.
    return c < least || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000) ? 0xFFFD : c;
}

// Without the heap: the writer runs in a copy of a process whose heap lock another thread may have held.
void Utf8ToWide(char16_t* out, int32_t capacity, const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    int32_t n = 0;
    while (*p) {
        const uint32_t c = DecodeUtf8(p);
        const int32_t units = c >= 0x10000 ? 2 : 1;
        // Stops before a character that does not fit whole, so a surrogate pair is never split at
        // the end of the buffer.
        if (n + units > capacity - 1)
            break;
        if (units == 2) {
            // Example: U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and its lower
            // ten bits 0x200 give DE00.
            out[n++] = char16_t(0xD800 + ((c - 0x10000) >> 10));
            out[n++] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[n++] = char16_t(c);
        }
    }
    out[n] = 0;
}

// The file name part after the last "\" or "/".
const char16_t* LeafOf(const StrW& path, int32_t* length) {
    int32_t start = 0;
    for (int32_t i = 0; i < path.length; ++i)
        if (path.chars[i] == u'\\' || path.chars[i] == u'/')
            start = i + 1;
    *length = path.length - start;
    return path.chars + start;
}

// The log's system path from the file name of the setting, in the crash folder.
void PrepareLogPath() {
    // Cleared first, so each early return below leaves logging switched off instead of keeping the
    // previous name.
    prepared.logPath[0] = 0;
    prepared.logName[0] = 0;
    if (!logFileName || !prepared.folder[0])
        return;
    int32_t leafLength = 0;
    const char16_t* leaf = LeafOf(*logFileName, &leafLength);
    // A name that is empty or ends in a separator has no file part.
    if (leafLength == 0)
        return;
    char utf8[kPath];
    // One byte less than the buffer is offered, which leaves room for the zero written below; a
    // failed conversion gives an empty name.
    platform::CodePageResult done =
        platform::WideToMultiByte(platform::kCodePageUtf8, leaf, leafLength, utf8, int(kPath) - 1, nullptr, nullptr);
    utf8[done.count > 0 ? done.count : 0] = 0;
    Concat(prepared.logPath, kPath, prepared.folder, utf8);
    Concat(prepared.lockPath, kPath, prepared.folder, ".lock");
    Utf8ToWide(prepared.logName, int32_t(kPath), prepared.logPath);
}

// --- formatting -------------------------------------------------------------------------------

void PutLine(CCrashSink& s, const char* key, const char16_t* value) {
    // Keys carry their own indent and " = ", so the columns are lined up by the literals at the
    // call sites.
    s.PutAscii(key);
    s.Put(value);
    s.PutAscii("\r\n");
}

// Writes "YYYY-MM-DD hh:mm:ss" digit by digit with leading zeros, without the C library's
// formatting. The year 2024 is split into 2, 0 and two(24).
void PutTime(CCrashSink& s, const platform::CrashTime& t) {
    auto two = [&](uint16_t v) {
        s.PutUnit(char16_t(u'0' + v / 10 % 10));
        s.PutUnit(char16_t(u'0' + v % 10));
    };
    s.PutUnit(char16_t(u'0' + t.year / 1000 % 10));
    s.PutUnit(char16_t(u'0' + t.year / 100 % 10));
    two(t.year % 100);
    s.PutUnit(u'-');
    two(t.month);
    s.PutUnit(u'-');
    two(t.day);
    s.PutUnit(u' ');
    two(t.hour);
    s.PutUnit(u':');
    two(t.minute);
    s.PutUnit(u':');
    two(t.second);
}

// 32-bit words in memory order, eight to a line.
void HexDump(CCrashSink& s, const void* data, int64_t words, const char* indent) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Ends early once the sink has failed, since a large stack would otherwise be formatted for
    // nothing.
    for (int64_t i = 0; i < words && !s.Failed(); ++i) {
        if (i % 8 == 0)
            s.PutAscii(indent);
        else
            s.PutUnit(u' ');
        uint32_t word;
        // Copied bytewise, so data need not be aligned for 32-bit reads.
        std::memcpy(&word, bytes + 4 * i, 4);
        s.PutHex(word, 8);
        // The last word also ends its line, so ten words give one line of eight and one of two.
        // With zero words nothing is written.
        if (i % 8 == 7 || i == words - 1)
            s.PutAscii("\r\n");
    }
}

void WriteHeader(CCrashSink& s) {
    s.PutAscii("// ");
    for (int i = 0; i < 77; ++i)
        s.PutUnit(u'*');
    s.PutAscii("\r\nMervale Exception Log\r\nHeader:\r\n  DumpVersion = 2.0.0.0\r\n  Platform    = Linux x86-64\r\n");
}

void WriteException(CCrashSink& s, const SCrashData& d) {
    // Limits this section, so a very long message cannot crowd out the rest of the record.
    s.BeginCut(1024);
    s.PutAscii("\r\nException:\r\n  TimeUTC     = ");
    PutTime(s, platform::CrashTimeNow());
    s.PutAscii("\r\n  ExceptAddr  = ");
    // Bit 2 of flags marks a hardware fault. Without it the record's address is not used and zero
    // is printed.
    bool hardware = (d.flags & 2) != 0 && d.record;
    s.PutHex(hardware ? uint64_t(uintptr_t(d.record->address)) : 0, 16);
    s.PutAscii("\r\n");
    PutLine(s, "  Exception   = ", d.typeName ? d.typeName : u"");
    // Quoting takes place in a stack buffer, as the heap may not be used here; a longer message is
    // cut at 1023 units.
    char16_t quoted[1024];
    ExceptionMessageQuote(d.message ? d.message : u"", quoted, 1024);
    PutLine(s, "  Message     = ", quoted);
    char16_t thread[128];
    // Keeps the line valid as an empty name when there is no thread manager.
    thread[0] = 0;
    if (CThreadManager* manager = ThreadManagerGet())
        manager->CopyThreadName(d.threadId, thread, 128);
    PutLine(s, "  Thread      = ", thread);
    PutLine(s, "  Executable  = ", prepared.executable);
    PutLine(s, "  ProgName    = ", prepared.progName);
    s.PutAscii("  ProgVersion = ");
    for (int i = 3; i >= 0; --i) {
        s.PutUnsigned(prepared.progVersion[i]);
        if (i)
            s.PutUnit(u'.');
    }
    s.PutAscii("\r\n");
    s.EndCut();
}

void WriteCpu(CCrashSink& s) {
    // Reads the values gathered at the start, so no processor query is made during a crash.
    const SCPUInfo& c = prepared.cpu;
    s.BeginCut(512);
    s.PutAscii("\r\nCPU:\r\n  Architecture      = x86-64\r\n");
    PutLine(s, "  Name              = ", c.Name);
    s.PutAscii("  ProcessorLevel    = ");
    s.PutUnsigned(c.ProcessorLevel);
    s.PutAscii("\r\n  ProcessorRevision = ");
    s.PutUnsigned(c.ProcessorRevision);
    s.PutAscii("\r\n  ProcessorCount    = ");
    s.PutDec(int32_t(c.ProcessorCount));
    s.PutAscii("\r\n");
    s.BeginCut(512);
    s.PutAscii("  Family            = ");
    s.PutHex(c.Family, 4);
    s.PutAscii("\r\n  Model             = ");
    s.PutHex(c.Model, 2);
    s.PutAscii("\r\n  SteppingID        = ");
    s.PutHex(c.SteppingID, 2);
    s.PutAscii("\r\n  Signature         = ");
    s.PutHex(c.Signature, 8);
    s.PutAscii("\r\n  Features          = ");
    s.PutHex(c.Features, 8);
    s.PutAscii("\r\n  InstructionSets   = ");
    // The line stays empty when the processor offers no CPUID, because the set bits then have no
    // source.
    if (c.HasCPUID) {
        const char* names[6];
        int n = 0;
        uint32_t sets = c.InstructionSets;
        // The extension bit only changes the label of its base set; alone it adds no entry. With
        // MMX, its extension and SSE the line reads "MMX(+), SSE".
        if (sets & kCpuSetMmx)
            names[n++] = (sets & kCpuSetAmdMmxExt) ? "MMX(+)" : "MMX";
        if (sets & kCpuSetSse)
            names[n++] = "SSE";
        if (sets & kCpuSetSse2)
            names[n++] = "SSE2";
        if (sets & kCpuSetSse3)
            names[n++] = "SSE3";
        if (sets & kCpuSet3DNow)
            names[n++] = (sets & kCpuSet3DNowExt) ? "3DNow!(+)" : "3DNow!";
        for (int i = 0; i < n; ++i) {
            if (i)
                s.PutAscii(", ");
            s.PutAscii(names[i]);
        }
    }
    s.PutAscii("\r\n");
    s.EndCut();
}

void WriteMemory(CCrashSink& s) {
    s.BeginCut(64);
    s.PutAscii("\r\nMemory:\r\n  TotalPhysical = ");
    s.PutDec(int64_t(platform::TotalPhysicalMemory()));
    s.PutAscii("\r\n");
    s.EndCut();
}

void WriteOperatingSystem(CCrashSink& s) {
    const SWindowsVersion& o = prepared.os;
    s.BeginCut(512);
    s.PutAscii("\r\nOperatingSystem:\r\n");
    PutLine(s, "  Name        = ", o.Name);
    s.PutAscii("  Version     = ");
    s.PutUnsigned(o.PlatformId);
    s.PutUnit(u'.');
    s.PutUnsigned(o.MajorVersion);
    s.PutUnit(u'.');
    s.PutUnsigned(o.MinorVersion);
    s.PutUnit(u'.');
    s.PutUnsigned(o.BuildNumber);
    s.PutAscii("\r\n");
    s.BeginCut(512);
    s.PutAscii("  ServicePack = ");
    s.PutUnsigned(o.ServicePackMajor);
    s.PutUnit(u'.');
    s.PutUnsigned(o.ServicePackMinor);
    static const char* const kTypes[] = {"", "Workstation", "DomainController", "Server"};
    s.PutAscii("\r\n  ProductType = ");
    // The bound check protects the table: a product type above 3 prints an empty value.
    s.PutAscii(o.ProductType <= 3 ? kTypes[o.ProductType] : "");
    s.PutAscii("\r\n  SuiteMask   = ");
    s.PutHex(o.SuiteMask, 8);
    s.PutAscii("\r\n");
    s.EndCut();
}

// Called once for each loaded module, with the sink passed through context.
void WriteModule(void* context, const platform::CrashModule& m) {
    auto& s = *static_cast<CCrashSink*>(context);
    char16_t path[512];
    Utf8ToWide(path, 512, m.path);
    s.PutAscii("\r\n");
    s.BeginCut(1024);
    PutLine(s, "  FilePath    = ", path);
    s.PutAscii("  ModuleBase  = ");
    s.PutHex(m.base, 16);
    s.PutAscii("\r\n  CodeBase    = ");
    s.PutHex(m.codeBase, 16);
    s.PutAscii("\r\n  CodeSize    = ");
    s.PutUnsigned(m.codeSize);
    uint64_t checksum = 0;
    uint32_t size = 0;
    platform::CrashTime written{1900, 1, 1, 0, 0, 0};
    const ModuleFacts* cached = nullptr;
    // Facts taken earlier are preferred, so a cached module's file need not be opened and summed
    // during the crash.
    for (int i = 0; i < cachedModuleCount && !cached; ++i)
        if (std::strcmp(cachedModules[i].path, m.path) == 0)
            cached = &cachedModules[i];
    if (cached) {
        checksum = cached->checksum;
        size = cached->size;
        written = cached->written;
    } else if (!platform::CrashFileFacts(m.path, &checksum, &size, &written)) {
        // A failed call may have filled some of the values, so all three go back to the defaults
        // and the entry shows zeros and 1900-01-01.
        checksum = 0;
        size = 0;
        written = {1900, 1, 1, 0, 0, 0};
    }
    s.PutAscii("\r\n  Checksum    = ");
    s.PutHex(checksum, 16);
    s.PutAscii("\r\n  FileSize    = ");
    s.PutUnsigned(size);
    s.PutAscii("\r\n  FileTimeUTC = ");
    PutTime(s, written);
    s.PutAscii("\r\n");
    s.EndCut();
}

void WriteModules(CCrashSink& s) {
    s.PutAscii("\r\nModules:");
    // If the walk wrote nothing, the unit count is unchanged and the "Modules:" line still needs
    // its line end.
    int64_t before = s.Units();
    platform::CrashModulesForEach(WriteModule, &s);
    if (s.Units() == before)
        s.PutAscii("\r\n");
}

void WriteRegisters(CCrashSink& s, const SCrashData& d) {
    // A zeroed context stands in when none was captured, so the three register lines are present
    // in either case.
    platform::ProcessorContext none{};
    const platform::ProcessorContext& c = d.context ? *d.context : none;
    // Bit 1 of flags says the context came from the system. Only then is its size given and the
    // whole structure dumped; otherwise CtxSize is 0.
    bool system = (d.flags & 1) != 0 && d.context;
    s.BeginCut(128);
    s.PutAscii("\r\nRegisters:\r\n  RIP = ");
    s.PutHex(c.rip, 16);
    s.PutAscii("\r\n  RSP = ");
    s.PutHex(c.rsp, 16);
    s.PutAscii("\r\n  RBP = ");
    s.PutHex(c.rbp, 16);
    s.PutAscii("\r\n  CtxSize = ");
    s.PutDec(system ? int32_t(sizeof(platform::ProcessorContext)) : 0);
    s.PutAscii("\r\n");
    s.EndCut();
    if (system) {
        s.PutAscii("\r\nContext:\r\n");
        HexDump(s, &c, int64_t(sizeof c / 4), "  ");
    }
}

void WriteStack(CCrashSink& s, const SCrashData& d) {
    // Stack entries are 64 bits wide, so 100 entries are reported and dumped as 200 words. A null
    // stack copy counts as empty whatever stackCount says.
    int64_t words = d.stackWords ? d.stackCount * 2 : 0; // 32-bit words
    s.BeginCut(128);
    s.PutAscii("\r\nStack:\r\n  Base = ");
    s.PutHex(d.stackTop, 16);
    s.PutAscii("\r\n  Size = ");
    s.PutUnsigned(uint64_t(words));
    s.PutAscii("\r\n");
    s.EndCut();
    s.PutAscii("\r\nStackdump:\r\n");
    if (words)
        HexDump(s, d.stackWords, words, "  ");
}

// Passed by pointer into the isolated call; it lives on the stack of ExceptionRecordWrite until
// that call returns.
struct GraphicsJob {
    int fd;
    CrashGraphicsWriter writer;
};

bool RunGraphics(void* context) {
    const GraphicsJob& job = *static_cast<const GraphicsJob*>(context);
    // A sink of its own on the same file. The caller's sink does not see these units and has to
    // call Resync afterwards.
    CCrashSink sink(job.fd);
    bool written = job.writer(sink);
    sink.Flush();
    return written && !sink.Failed();
}

// --- the crash path ---------------------------------------------------------------------------

struct Job {
    const SCrashData* data;
    bool reportExceptions;
};

// Collects digits from the lowest up and then reverses them; the do loop makes 0 come out as "0".
// The longest 64-bit value has 20 digits, so 24 bytes are enough, and callers with smaller buffers
// must bound their value.
void Digits(char* out, uint64_t value) {
    char reversed[24];
    int n = 0;
    do {
        reversed[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    for (int i = 0; i < n; ++i)
        out[i] = reversed[n - 1 - i];
    out[n] = 0;
}

// "<folder><stem><ext>", or "<folder><stem> (k)<ext>" for the first k whose name is free.
bool FreeName(char* out, const char* stem, const char* ext, bool (*taken)(const char*)) {
    // The first round has no number: "rtl.tmp" is tried before "rtl (1).tmp". False is returned
    // when every name up to 99999 is taken. The out buffer must hold kPath bytes.
    for (uint64_t k = 0; k < 100000; ++k) {
        char number[32] = "";
        if (k) {
            char digits[24];
            Digits(digits, k);
            Concat(number, sizeof number, " (", digits);
            Concat(number, sizeof number, number, ")");
        }
        Concat(out, kPath, prepared.folder, stem);
        Concat(out, kPath, out, number);
        Concat(out, kPath, out, ext);
        if (!taken(out))
            return true;
    }
    return false;
}

bool Exists(const char* path) {
    return platform::CrashFileExists(path);
}

// Keeps an old log that is not merged: renamed to "Tmp.errlog", "Tmp (1).errlog", ...
void KeepAside() {
    const char* dot = std::strrchr(prepared.logPath, '.');
    const char* slash = std::strrchr(prepared.logPath, '/');
    // A dot counts as an extension only after the last slash, so a dot in a folder name is not
    // mistaken for one.
    const char* ext = dot && (!slash || dot > slash) ? dot : "";
    char aside[kPath];
    if (FreeName(aside, "Tmp", ext, Exists))
        platform::CrashFileRename(prepared.logPath, aside);
}

// Appends up to `room` code units of the old log after its byte-order mark. False when the old log
// is no UTF-16 little-endian text (it is then kept aside).
bool AppendOldLog(int out, int old, int64_t room) {
    uint8_t mark[2];
    // FF FE is the little-endian byte-order mark. It is consumed here and not copied, since the
    // new file already starts with its own.
    if (platform::CrashFileRead(old, mark, 2) != 2 || mark[0] != 0xFF || mark[1] != 0xFE)
        return false;
    uint8_t piece[2048];
    while (room > 0) {
        // Room counts code units and reads count bytes, hence the factor two; one round moves at
        // most 1024 units.
        size_t want = size_t(room < 1024 ? room : 1024) * 2;
        long got = platform::CrashFileRead(old, piece, want);
        if (got <= 0)
            break;
        // Drops an odd last byte, so that only whole code units reach the new file.
        got &= ~1L;
        if (!platform::CrashFileWrite(out, piece, size_t(got)))
            break;
        room -= got / 2;
    }
    return true;
}

// Writes a 32-bit little-endian count of code units, then the units without a terminator. "Hi"
// becomes 02 00 00 00 48 00 69 00, and an empty string is just four zero bytes.
bool WriteString(int fd, const char16_t* text) {
    int32_t length = 0;
    while (text[length])
        ++length;
    uint8_t count[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
    if (!platform::CrashFileWrite(fd, count, 4))
        return false;
    uint8_t bytes[512];
    int32_t used = 0;
    for (int32_t i = 0; i < length; ++i) {
        bytes[used++] = uint8_t(text[i]);
        bytes[used++] = uint8_t(text[i] >> 8);
        // The buffer holds 256 units; it is written when full and once more for the rest at the
        // last unit.
        if (used == int32_t(sizeof bytes) || i == length - 1) {
            if (!platform::CrashFileWrite(fd, bytes, size_t(used)))
                return false;
            used = 0;
        }
    }
    return true;
}

// The field order is the file format: language id, type name, message, log path, mail address,
// flag byte. The program that reads the report depends on it. The buffer reportPath must hold
// kPath bytes.
bool WriteReport(const SCrashData& d, bool logWritten, bool reportExceptions, char* reportPath) {
    if (!FreeName(reportPath, "rtl", ".tmp", Exists))
        return false;
    int fd = platform::CrashFileCreate(reportPath);
    if (fd < 0)
        return false;
    int32_t language = GetCurrentLanguage();
    uint8_t id[4] = {uint8_t(language), uint8_t(language >> 8), uint8_t(language >> 16), uint8_t(language >> 24)};
    uint8_t flag = reportExceptions ? 1 : 0;
    // The log path is left empty when the log was not written, so the reader is not sent to a
    // stale file. The chain stops at the first failed write.
    bool ok = platform::CrashFileWrite(fd, id, 4) && WriteString(fd, d.typeName ? d.typeName : u"") &&
              WriteString(fd, d.message ? d.message : u"") && WriteString(fd, logWritten ? prepared.logName : u"") &&
              WriteString(fd, prepared.mail) && platform::CrashFileWrite(fd, &flag, 1);
    // The commit stands first in the condition, so it runs even after a failed write; either
    // failure removes the file.
    if (!platform::CrashFileCommit(fd) || !ok) {
        platform::CrashFileRemove(reportPath);
        return false;
    }
    return true;
}

// In the copy of the process: new log beside the old one, merged, renamed over it; then the report
// and the restart. The lock keeps crashes of several processes from mixing their logs.
bool RunJob(void* context) {
    const Job& job = *static_cast<const Job*>(context);
    if (!prepared.ready || !prepared.logPath[0])
        return false;
    // Held from before the old log is read until the new one is renamed over it, so another
    // process cannot add a record in between that would be lost.
    int lock = platform::CrashLockTake(prepared.lockPath);
    char digits[24];
    Digits(digits, platform::CrashProcessId());
    char fresh[kPath];
    // The process id keeps the working files of several processes apart, as in
    // "App.errlog.new-1234". A leftover under the same name is removed before the new one is made.
    Concat(fresh, kPath, prepared.logPath, ".new-");
    Concat(fresh, kPath, fresh, digits);
    platform::CrashFileRemove(fresh);
    bool logWritten = false;
    int out = platform::CrashFileCreateTemporary(fresh);
    if (out >= 0) {
        CCrashSink sink(out);
        // The sink writes the low byte first, so this becomes the FF FE mark that AppendOldLog
        // looks for. It is counted in Units as well.
        sink.PutUnit(0xFEFF);
        bool complete = ExceptionRecordWrite(sink, *job.data);
        sink.Flush();
        complete = complete && !sink.Failed();
        int64_t written = sink.Units();
        int old = platform::CrashFileOpenRead(prepared.logPath);
        if (old >= 0) {
            // The new record comes first and the old text follows, so the limit cuts the oldest
            // entries. With the default limit and a record of 10000 units, up to 383216 old units
            // are kept. An incomplete record, or one that fills the limit alone, is not merged and
            // the old log is moved aside.
            bool merged = complete && written < sizeLimit.load() && AppendOldLog(out, old, sizeLimit.load() - written);
            platform::CrashFileClose(old);
            if (!merged)
                KeepAside();
        } else if (platform::CrashFileExists(prepared.logPath)) {
            KeepAside(); // there but unreadable: kept, never replaced
        }
        // Only this rename gives the log path its new content, so a failure earlier does not leave
        // half a record there.
        if (platform::CrashFileCommitAs(out, fresh) && platform::CrashFileRename(fresh, prepared.logPath))
            logWritten = true;
        else
            platform::CrashFileRemove(fresh);
    }
    platform::CrashLockRelease(lock);
    char report[kPath];
    if (!WriteReport(*job.data, logWritten, job.reportExceptions, report))
        return false;
    // The restarted program receives the report as the argument after "-exception". It starts
    // after the lock is released and the report is complete.
    if (prepared.restart[0])
        platform::CrashRestart(prepared.restart, "-exception", report);
    return true;
}

void ReactionEntry(uintptr_t, CExceptionInfo* exception) {
    // The exchange lets one thread through; a second crash, also one inside the callbacks or the
    // report, returns at once.
    if (reported.exchange(true))
        return;
    if (beforeReport)
        beforeReport();
    sys::ExceptionReportGenerate(exception, prepared.reportExceptions);
    if (afterReport)
        afterReport();
}

// In the fault handler: no heap, no locks; the process ends after this.
void UnguardedFault(const platform::ExceptionPointers& fault) {
    // Shares the once-only mark with ReactionEntry, but leaves out the before and after callbacks,
    // which could need the heap or a lock.
    if (!reactionInstalled.load() || reported.exchange(true))
        return;
    char16_t type[64], message[256];
    ExceptionDescribeFault(*fault.record, type, 64, message, 256);
    // Flags 3 sets both bits, so the fault address and the full context are written. The texts are
    // stack arrays, which stay valid until the report call returns.
    SCrashData data{type,          message,         3, fault.context, fault.record, fault.stackWords,
                    fault.stackCount, fault.stackTop, platform::CurrentThreadId()};
    ExceptionReportGenerateFrom(data, prepared.reportExceptions);
}

} // namespace

// --- CCrashSink -------------------------------------------------------------------------------

void CCrashSink::Flush() {
    if (failed || used == 0) {
        // The buffer is emptied even after a failure, because PutUnit stores into it right after
        // flushing. A failed sink therefore drops its output.
        used = 0;
        return;
    }
    uint8_t bytes[sizeof buffer];
    // Splitting into bytes fixes the order as little-endian whatever the host uses.
    for (int32_t i = 0; i < used; ++i) {
        bytes[2 * i] = uint8_t(buffer[i]);
        bytes[2 * i + 1] = uint8_t(buffer[i] >> 8);
    }
    failed = !platform::CrashFileWrite(fd, bytes, size_t(used) * 2);
    units += used;
    used = 0;
}

// Needed after another sink has written to the same descriptor: the unit count is taken from the
// file size, and the size limit in RunJob relies on it.
void CCrashSink::Resync() {
    Flush();
    int64_t bytes = platform::CrashFileSize(fd);
    if (bytes < 0)
        failed = true;
    else
        units = bytes / 2;
}

void CCrashSink::PutUnit(char16_t unit) {
    // With a cut of 64, 63 units pass and later ones are dropped. The counter keeps running, so
    // output stays off until the cut is changed.
    if (cut > 0 && cutUsed++ >= cut - 1)
        return;
    if (used == int32_t(std::size(buffer)))
        Flush();
    buffer[used++] = unit;
}

void CCrashSink::Put(const char16_t* text) {
    for (; *text; ++text)
        PutUnit(*text);
}

void CCrashSink::PutAscii(const char* text) {
    for (; *text; ++text)
        PutUnit(char16_t(static_cast<unsigned char>(*text)));
}

void CCrashSink::PutUnsigned(uint64_t value) {
    char digits[24];
    Digits(digits, value);
    PutAscii(digits);
}

void CCrashSink::PutDec(int64_t value) {
    if (value < 0) {
        PutUnit(u'-');
        // Negating as unsigned also handles the smallest int64_t, whose magnitude has no positive
        // signed form.
        PutUnsigned(uint64_t(0) - uint64_t(value));
    } else {
        PutUnsigned(uint64_t(value));
    }
}

// The width is fixed, with a leading "$": 0x2A with 4 digits gives "$002a". Higher digits than
// asked for are left out.
void CCrashSink::PutHex(uint64_t value, int digits) {
    PutUnit(u'$');
    for (int i = digits - 1; i >= 0; --i)
        PutUnit(u"0123456789abcdef"[(value >> (4 * i)) & 0xF]);
}

// --- settings and the start step ----------------------------------------------------------------

void CrashLogPrepareFolder() {
    if (!platform::CrashFolderPrepare(prepared.folder, kPath))
        prepared.folder[0] = 0;
    else
        platform::CrashLeftoversRemove(prepared.folder);
    PrepareLogPath();
}

// Points into the static block: the caller does not own it, and a later CrashLogPrepareFolder
// changes the text.
const char* CrashLogFolder() {
    return prepared.folder;
}

void ExceptionLogCreate() {
    LibFinalizerAdd(ExceptionLogDestroy);
    // Empties every text and flag at once. Prepared must therefore keep to plain data, without
    // members that have constructors.
    std::memset(&prepared, 0, sizeof prepared);
    prepared.reportExceptions = true;
    SApplication* application = ApplicationGet();
    StrW executable = application && application->modulePath ? *application->modulePath : StrW();
    CopyWide(prepared.executable, int32_t(kPath), executable.chars, executable.length);
    {
        std::string path = platform::Utf16ToUtf8(executable.chars);
        // By default the program restarts itself; CrashLogSetRestartProgram can replace this
        // afterwards.
        CopyUtf8(prepared.restart, kPath, path.c_str());
    }
    StrW name;
    int32_t error = 0;
    sys::VersionInfoGetProgNameAndVersion(executable, name, prepared.progVersion, &error);
    CopyWide(prepared.progName, 256, name.chars, name.length);
    sys::GetCPUInfo(&prepared.cpu);
    sys::GetWindowsVersion(&prepared.os);
    // The executable's file name with ".errlog".
    int32_t leafLength = 0;
    const char16_t* leaf = LeafOf(executable, &leafLength);
    int32_t stem = leafLength;
    // Finds the last dot, so "Tool.v2.exe" gives "Tool.v2.errlog"; a name without a dot is kept
    // whole.
    for (int32_t i = leafLength - 1; i >= 0; --i)
        if (leaf[i] == u'.') {
            stem = i;
            break;
        }
    // Running out of memory must not stop the library start. The pointers then stay null and the
    // setters do nothing.
    try {
        logFileName = StrWNew(leaf, stem);
        *logFileName += u".errlog";
        mailAddress = StrWNew(u"", 0);
    } catch (...) {
    }
    // Must follow the creation of logFileName, from which the log path is built.
    CrashLogPrepareFolder();
    if (logFileName && prepared.folder[0]) {
        // The setting now shows the full path. Passing it back to the setter gives the same
        // result, as only the file part is used.
        StrW full(prepared.logName);
        *logFileName = full;
    }
    prepared.ready = true;
}

void ExceptionLogDestroy() {
    // Comes first, so that no new crash enters through the handlers while the strings below are
    // freed.
    UnhandledExceptionReactionRemove();
    prepared.ready = false;
    StrWFree(logFileName);
    StrWFree(mailAddress);
    logFileName = nullptr;
    mailAddress = nullptr;
}

// Returns the live setting, not a copy; it is null before the start step and after
// ExceptionLogDestroy.
const StrW* sys::GetExceptionLogFileName() {
    return logFileName;
}

const StrW* sys::GetExceptionLogMailAddress() {
    return mailAddress;
}

void sys::SetExceptionLogFileName(const StrW& name) {
    if (!logFileName)
        return;
    *logFileName = name;
    // Only the file part counts: "D:\logs\my.txt" becomes "my.txt" in the crash folder, and the
    // setting is then replaced by that full path. If no path can be made, the setting keeps the
    // given text and logging is off.
    PrepareLogPath();
    if (prepared.logName[0])
        *logFileName = StrW(prepared.logName);
}

void sys::SetExceptionLogMailAddress(const StrW& address) {
    if (!mailAddress)
        return;
    *mailAddress = address;
    // The report gets at most 255 units of the address, while the setting keeps all of it.
    CopyWide(prepared.mail, 256, address.chars, address.length);
}

// --- the record ---------------------------------------------------------------------------------

void ExceptionMessageQuote(const char16_t* message, char16_t* out, int32_t capacity) {
    int32_t n = 0;
    auto put = [&](char16_t c) {
        if (n < capacity - 1)
            out[n++] = c;
    };
    bool open = false;
    for (const char16_t* p = message; *p; ++p) {
        char16_t c = *p;
        if (c >= 32 && c <= 127) {
            if (!open)
                put(u'\'');
            open = true;
            put(c);
            if (c == u'\'')
                put(c);
            continue;
        }
        if (open)
            put(u'\'');
        open = false;
        put(u'#');
        // A 16-bit unit has at most five digits, so eight bytes suffice for Digits.
        char digits[8];
        Digits(digits, c);
        for (const char* d = digits; *d; ++d)
            put(char16_t(*d));
    }
    if (open)
        put(u'\'');
    out[n] = 0;
}

bool ExceptionRecordWrite(CCrashSink& sink, const SCrashData& data) {
    WriteHeader(sink);
    WriteException(sink, data);
    WriteCpu(sink);
    WriteMemory(sink);
    WriteOperatingSystem(sink);
    WriteModules(sink);
    WriteRegisters(sink, data);
    WriteStack(sink, data);
    // The text must be in the file before the graphics part is written through the same
    // descriptor, or the sections would change places.
    sink.Flush();
    if (sink.Failed())
        return false;
    CrashGraphicsWriter writer = graphicsWriter.load();
    GraphicsJob job{sink.Descriptor(), writer ? writer : CrashLogWriteDirect3D};
    // Isolated, so a failure inside the graphics code cannot take the finished text with it. It
    // still makes the result false, and RunJob then keeps the old log aside instead of merging.
    bool graphics = platform::CrashRunIsolated(RunGraphics, &job);
    sink.Resync();
    return graphics && !sink.Failed();
}

void ExceptionReportGenerateFrom(const SCrashData& data, bool reportExceptions) {
    Job job{&data, reportExceptions};
    // The job and the data are only borrowed from the caller's stack. The result is ignored, as
    // nothing further can be done at this point.
    platform::CrashRunIsolated(RunJob, &job);
}

// Can be called directly for a caught exception, since the once-only mark is tested in the
// reaction and not here. A null exception is ignored, and the object must live until the call
// returns.
void sys::ExceptionReportGenerate(const CExceptionInfo* e, bool reportExceptions) {
    if (!e)
        return;
    SCrashData data{e->GetTypeName(),  e->GetMessage(),  e->GetFlags(),  &e->context,    &e->exceptionRecord,
                    e->GetStackCopy(), e->GetStackCount(), e->GetStackTop(), e->GetThreadId()};
    ExceptionReportGenerateFrom(data, reportExceptions);
}

void UnhandledExceptionReactionInstall(bool reportExceptions, CrashReportCallback before, CrashReportCallback after) {
    prepared.reportExceptions = reportExceptions;
    // Installing again allows one more report, even if one was already made.
    reported = false;
    beforeReport = before;
    afterReport = after;
    if (CExceptionHandler* handler = ExceptionHandlerInstance())
        handler->SetReaction(ReactionEntry, 0);
    reactionInstalled = true;
    // Set last, when the callbacks and the flag that UnguardedFault tests are in place.
    platform::HardwareFaultsSetUnguardedHook(UnguardedFault);
}

void UnhandledExceptionReactionRemove() {
    // The exchange makes a repeated call harmless, so ExceptionLogDestroy can call this without
    // knowing whether a reaction was installed.
    if (!reactionInstalled.exchange(false))
        return;
    platform::HardwareFaultsSetUnguardedHook(nullptr);
    beforeReport = afterReport = nullptr;
    if (CExceptionHandler* handler = ExceptionHandlerInstance())
        handler->SetReaction(nullptr, 0);
}

void CrashLogCacheModuleFacts() {
    // Starts over, so a repeated call replaces the old facts. Modules loaded later are not covered
    // until the next call.
    cachedModuleCount = 0;
    platform::CrashModulesForEach(
        [](void*, const platform::CrashModule& module) {
            if (cachedModuleCount == kCachedModules)
                return;
            ModuleFacts& facts = cachedModules[cachedModuleCount];
            CopyUtf8(facts.path, kPath, module.path);
            if (platform::CrashFileFacts(module.path, &facts.checksum, &facts.size, &facts.written))
                ++cachedModuleCount;
        },
        nullptr);
}

void CrashLogSetGraphicsWriter(CrashGraphicsWriter writer) {
    graphicsWriter = writer;
}

void CrashLogSetSizeLimit(int64_t units) {
    // Limits how much of the old log is merged; the new record itself is not shortened. With 0 no
    // merge takes place and an old log is always moved aside.
    sizeLimit = units;
}

void CrashLogSetRestartProgram(const char* path) {
    // Null and an empty path both switch the restart off. Call it after ExceptionLogCreate, which
    // sets the default.
    CopyUtf8(prepared.restart, kPath, path ? path : "");
}
