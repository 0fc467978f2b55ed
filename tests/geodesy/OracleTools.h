// Running PROJ's cct and GeographicLib's GeodSolve over many points in one call each.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace oracle {

// Feeds one line per input row to `command` and returns one row of numbers per output line
// (comment lines skipped). Fails the test when the tool cannot be run.
inline std::vector<std::vector<double>> Run(const std::string& command, const std::vector<std::string>& lines) {
    char path[] = "/tmp/geodesy-oracle-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    std::vector<std::vector<double>> rows;
    FILE* pipe = popen((command + " < " + path + " 2>&1").c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    if (pipe) {
        char buffer[4096];
        while (fgets(buffer, sizeof buffer, pipe)) {
            if (buffer[0] == '#')
                continue;
            std::istringstream in(buffer);
            std::vector<double> row;
            double v;
            while (in >> v)
                row.push_back(v);
            rows.push_back(row);
        }
        EXPECT_EQ(pclose(pipe), 0) << command << " failed or is missing";
    }
    unlink(path);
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
