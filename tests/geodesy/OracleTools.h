// Running PROJ's cct and GeographicLib's GeodSolve over many points in one call each.
#pragma once

#include "support/RunTool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace oracle {

// Feeds one line per input row to `command` and returns one row of numbers per output line
// (comment lines skipped). Fails the test when the tool cannot be run.
inline std::vector<std::vector<double>> Run(const std::string& command, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    std::string output;
    EXPECT_EQ(RunTool(command + " 2>&1", text, output), 0) << command << " failed or is missing";
    std::vector<std::vector<double>> rows;
    std::istringstream printed(output);
    for (std::string line; std::getline(printed, line);) {
        if (!line.empty() && line[0] == '#')
            continue;
        std::istringstream in(line);
        std::vector<double> row;
        double v;
        while (in >> v)
            row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

// cct over (x, y) pairs in the units of the pipeline's input (degrees for geographic input).
inline std::vector<std::vector<double>> Cct(const std::string& pipeline, const std::vector<std::pair<double, double>>& in,
                                            double z = 0) {
    std::vector<std::string> lines;
    char buffer[128];
    for (auto [x, y] : in) {
        std::snprintf(buffer, sizeof buffer, "%.15g %.15g %.15g 0", x, y, z);
        lines.push_back(buffer);
    }
    auto rows = Run("cct -d 12 " + pipeline, lines);
    EXPECT_EQ(rows.size(), in.size()) << pipeline;
    return rows;
}

} // namespace oracle
