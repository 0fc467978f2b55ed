// Runs an outside program for an oracle test, feeding it a text on standard input through a file and
// returning what it printed.
#pragma once

#include "support/TempFolder.h"

#include <gtest/gtest.h>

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

// Standard output of a python3 script (numpy and scipy at hand) run on the input; a failed run is a
// test failure.
inline std::string RunPythonOracle(const std::string& script, const std::string& input) {
    TempFolder folder;
    const std::string path = folder.Path("oracle.py");
    std::ofstream(path) << script;
    std::string output;
    EXPECT_EQ(RunTool("/usr/bin/python3 '" + path + "'", input, output), 0) << "python3-numpy or python3-scipy missing";
    return output;
}
