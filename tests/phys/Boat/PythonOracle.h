// Runs a python3 script with numpy and scipy on a text input for the boat physics' oracles.
#pragma once

#include "support/RunTool.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

inline std::string BoatOracleRunPython(const std::string& script, const std::string& input) {
    TempFolder folder;
    const std::string path = folder.Path("oracle.py");
    std::ofstream(path) << script;
    std::string output;
    EXPECT_EQ(RunTool("/usr/bin/python3 '" + path + "'", input, output), 0) << "python3-numpy or python3-scipy missing";
    return output;
}
