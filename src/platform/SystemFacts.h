// Facts of the machine and the operating system: CPUID, processor count, os-release, kernel release.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct CpuidRegisters {
    uint32_t eax, ebx, ecx, edx;
};

// Executes CPUID with the leaf in EAX and 0 in ECX. False when the processor has no CPUID.
bool Cpuid(uint32_t leaf, CpuidRegisters& out);
// Processors online.
uint32_t ProcessorCount();
// The processors this process may run on (its affinity mask), at least 1.
uint32_t UsableProcessorCount();
// Threads of the whole system running or ready to run at this moment, the caller's among them; 0
// when the system does not tell.
uint32_t RunnableThreadCount();
// The runnable count of a /proc/loadavg text ("0.52 0.58 0.59 3/467 12345" gives 3); 0 when the
// text does not have that form.
uint32_t RunnableOfLoadAverage(const char* text, size_t length);

// How long a thread has run on a processor and how long it has waited, ready to run, for one
// (nanoseconds since it started). The wait grows only when other threads hold the processors it
// may run on: threads that take little from it (niced ones, where the system weighs them so) add
// little.
struct ThreadSchedTimes {
    uint64_t ranNs, waitedNs;
};
// The times of a /proc/.../schedstat text ("11420047 3957000 7": run, wait, time slices); false
// when the text does not have that form.
bool SchedTimesOfText(const char* text, size_t length, ThreadSchedTimes& out);
// The times of this process's thread with the kernel id `threadId`; false when the system does
// not tell (no such thread, or a kernel without scheduler statistics).
bool ThreadSchedTimesOf(uint32_t threadId, ThreadSchedTimes& out);

struct KernelRelease {
    uint32_t major, minor, patch; // "6.1.0-18-amd64" gives 6, 1 and 0
    bool is64Bit;                 // the machine is x86-64
};
KernelRelease KernelReleaseGet();
// PRETTY_NAME of /etc/os-release (else /usr/lib/os-release); "Linux" when neither tells.
std::string OsPrettyName();

} // namespace platform
