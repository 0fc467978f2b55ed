// What the host tests share: library strings made from plain text, a temporary folder, and a started
// library with a string record for the exports' output. Only the public headers are seen here.
#pragma once

#include "korvanel/Korvanel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// A string of the library holding ASCII text; free with StrWDelete.
inline StrW* HostStr(const std::string& text) {
    std::u16string wide(text.begin(), text.end());
    return StrWCreate(wide.c_str(), int32_t(wide.size()));
}

// A fresh folder under the temporary folder, removed with everything in it at the end of its scope.
class HostTempFolder {
public:
    HostTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvhost-XXXXXX").string();
        root = mkdtemp(pattern.data());
    }
    ~HostTempFolder() { std::filesystem::remove_all(root); }
    HostTempFolder(const HostTempFolder&) = delete;
    HostTempFolder& operator=(const HostTempFolder&) = delete;

    std::string root;
};

// The library started for each test and ended after it.
class HostStartedTest : public testing::Test {
protected:
    void SetUp() override { MvLibInitialize(nullptr, "Korvanel.dll"); }
    void TearDown() override { MvLibFinalize(); }
};

// The started library and a string record the exports write their text into.
class HostOutputTest : public HostStartedTest {
protected:
    void SetUp() override {
        HostStartedTest::SetUp();
        out = StrWCreate(nullptr, 0);
        ASSERT_NE(out, nullptr);
    }
    void TearDown() override {
        StrWDelete(out);
        HostStartedTest::TearDown();
    }
    std::u16string Out() const { return std::u16string(out->chars, size_t(out->length)); }
    StrW* out = nullptr;
};
