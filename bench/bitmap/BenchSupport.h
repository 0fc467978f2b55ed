// What the image benchmarks share: a started library, scratch file names and timed peer programs.
#pragma once

#include "foundation/core/LibInit.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

struct Started {
    Started() { LibStart(); }
    ~Started() { LibEnd(); }
};

inline std::string TempPath(const std::string& name) {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/kvbench-" + name;
}

// Wall-clock seconds of each of `repetitions` runs of a shell command, start-up included; the runs
// stop at the first that fails.
inline std::vector<double> CommandSeconds(const std::string& command, int repetitions) {
    std::vector<double> seconds;
    for (int i = 0; i < repetitions; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            break;
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return seconds;
}
