// Runs an outside program for an oracle test, feeding it a text on standard input through a file and
// returning what it printed.
#pragma once

#include "support/TempFolder.h"

#include <cstdio>
#include <fstream>
#include <string>

// Exit status and standard output of `command < input`; status -1 when the shell cannot run it.
inline int RunTool(const std::string& command, const std::string& input, std::string& output) {
    TempFolder folder;
    const std::string inputPath = folder.Path("input.txt");
    std::ofstream(inputPath) << input;
    FILE* pipe = popen((command + " < '" + inputPath + "'").c_str(), "r");
    if (!pipe)
        return -1;
    output.clear();
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    return pclose(pipe);
}
