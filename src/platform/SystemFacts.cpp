// CPUID through the compiler's intrinsic, the rest from uname and the os-release files.
#include "platform/SystemFacts.h"

#include <cpuid.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace platform {

namespace {

uint32_t LeadingNumber(const char*& text) {
    uint32_t value = 0;
    while (*text >= '0' && *text <= '9') {
        uint32_t digit = uint32_t(*text++ - '0');
        value = value > (0xFFFFFFFFu - digit) / 10 ? 0xFFFFFFFFu : value * 10 + digit;
    }
    return value;
}

// The value of KEY=value, unquoted as the os-release format allows ("..." or '...', \ escapes).
bool ReadOsRelease(const char* path, std::string& name) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.compare(0, 12, "PRETTY_NAME=") != 0) continue;
        std::string value = line.substr(12);
        if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
            char quote = value.front();
            std::string out;
            for (size_t i = 1; i < value.size() && value[i] != quote; ++i) {
                if (value[i] == '\\' && quote == '"' && i + 1 < value.size()) ++i;
                out += value[i];
            }
            value = out;
        }
        if (value.empty()) return false;
        name = value;
        return true;
    }
    return false;
}

} // namespace

bool Cpuid(uint32_t leaf, CpuidRegisters& out) {
    out = {};
    if (!__get_cpuid_max(0, nullptr)) return false;
    __cpuid_count(leaf, 0, out.eax, out.ebx, out.ecx, out.edx);
    return true;
}

uint32_t ProcessorCount() {
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? uint32_t(count) : 1;
}

uint32_t UsableProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return ProcessorCount();
    const int count = CPU_COUNT(&set);
    return count > 0 ? uint32_t(count) : 1;
}

uint32_t RunnableOfLoadAverage(const char* text, size_t length) {
    // Three averages, then running/total: the runnable count follows the third space.
    size_t at = 0;
    for (int spaces = 0; spaces < 3; ++at) {
        if (at >= length)
            return 0;
        spaces += text[at] == ' ';
    }
    uint32_t value = 0;
    size_t digits = 0;
    for (; at < length && text[at] >= '0' && text[at] <= '9' && digits < 9; ++at, ++digits)
        value = value * 10 + uint32_t(text[at] - '0');
    return digits > 0 && at < length && text[at] == '/' ? value : 0;
}

uint32_t RunnableThreadCount() {
    // Read with plain calls: the rasterizer asks many times a second.
    const int file = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return 0;
    char text[128];
    const ssize_t length = read(file, text, sizeof text);
    close(file);
    return length > 0 ? RunnableOfLoadAverage(text, size_t(length)) : 0;
}

bool SchedTimesOfText(const char* text, size_t length, ThreadSchedTimes& out) {
    // Two counts of decimal digits, each followed by a space.
    uint64_t values[2] = {};
    size_t at = 0;
    for (uint64_t& value : values) {
        size_t digits = 0;
        for (; at < length && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
            const uint64_t digit = uint64_t(text[at] - '0');
            if (value > (UINT64_MAX - digit) / 10)
                return false; // past what 64 bits hold
            value = value * 10 + digit;
        }
        if (digits == 0 || at >= length || text[at] != ' ')
            return false;
        ++at;
    }
    out = {values[0], values[1]};
    return true;
}

bool ThreadSchedTimesOf(uint32_t threadId, ThreadSchedTimes& out) {
    // Read with plain calls: the rasterizer asks many times a second.
    char path[48] = "/proc/self/task/";
    size_t at = 16;
    char digits[10];
    int count = 0;
    do {
        digits[count++] = char('0' + threadId % 10);
        threadId /= 10;
    } while (threadId != 0);
    while (count > 0)
        path[at++] = digits[--count];
    const char tail[] = "/schedstat";
    for (char c : tail)
        path[at++] = c;
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    char text[96];
    const ssize_t length = read(file, text, sizeof text);
    close(file);
    return length > 0 && SchedTimesOfText(text, size_t(length), out);
}

KernelRelease KernelReleaseGet() {
    KernelRelease release{};
    utsname names{};
    if (uname(&names) != 0) return release;
    const char* text = names.release;
    release.major = LeadingNumber(text);
    if (*text == '.') release.minor = LeadingNumber(++text);
    if (*text == '.') release.patch = LeadingNumber(++text);
    release.is64Bit = std::string(names.machine) == "x86_64";
    return release;
}

std::string OsPrettyName() {
    std::string name;
    if (ReadOsRelease("/etc/os-release", name) || ReadOsRelease("/usr/lib/os-release", name)) return name;
    return "Linux";
}

} // namespace platform
