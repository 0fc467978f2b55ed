// File times of the engine (100 ns units since 1601-01-01 UTC) from and to the system's timespec.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// seconds from 1601-01-01 to 1970-01-01
inline constexpr int64_t kUnixTo1601Seconds = 11644473600LL;

inline uint64_t ToFileTime(const timespec& time) {
    return uint64_t((int64_t(time.tv_sec) + kUnixTo1601Seconds) * 10000000LL + time.tv_nsec / 100);
}

inline timespec FromFileTime(uint64_t stamp) {
    timespec time;
    int64_t units = int64_t(stamp);
    time.tv_sec = time_t(units / 10000000LL - kUnixTo1601Seconds);
    time.tv_nsec = long((units % 10000000LL) * 100);
    return time;
}

} // namespace platform
