// Version resources written by the build's version function and read back from the files.
#include "foundation/system/VersionResource.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads version resources from built programs, from damaged copies of one and from a block
// assembled in memory. Paths pass through VersionResourceW, which turns UTF-8 text into the
// library's string, and the readers report through an error number and output arguments. The tests
// fill those outputs with marker values first, so that both a missing write and an unwanted one
// show. The damage tests read the real program into memory, change or shorten a copy and write it
// to the temporary folder before reading it back.
StrW VersionResourceW(const char* text) {
    return StrW(text, -1, 65001);
}

using VersionResourceTest = FileTest;

TEST_F(VersionResourceTest, ProgramsReadBackTheirNameAndVersionBytes) {
    struct Case {
        const char* path;
        uint8_t version[4];
        const char* name;
        int32_t error;
    } cases[] = {
        {KORVANEL_VERSION_PROBE_NL, {3, 2, 1, 5}, "Proefprogramma \"\xc3\xa9\xc3\xa9n\"", 0},
        // 300 keeps its low 8 bits; an English-only block has no name the readers ask for.
        {KORVANEL_VERSION_PROBE_EN, {3, 2, 1, 0x2C}, "", kErrorVersionProductNameNotFound},
        {KORVANEL_LIBRARY_FILE, {0, 0, 0, 5}, "Korvanel", 0},
    };
    for (const Case& c : cases) {
        // None of these starting values is an expected result, so each output must really be
        // written. That includes the name: where no product name is found, "old" has to become
        // empty.
        uint8_t version[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        StrW name(u"old");
        int32_t error = -1;
        sys::VersionInfoGetProgNameAndVersion(VersionResourceW(c.path), name, version, &error);
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_EQ(std::memcmp(version, c.version, 4), 0) << c.path;
        EXPECT_EQ(ToUtf8(name), c.name) << c.path;
        uint8_t only[4] = {};
        // Asking for the version alone succeeds for all three files, also for the one whose
        // missing name made the call above report an error.
        sys::VersionInfoGetProgVersion(VersionResourceW(c.path), only, &error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(std::memcmp(only, c.version, 4), 0) << c.path;
    }
}

TEST_F(VersionResourceTest, TheFixedInformationHasTheSystemsLayout) {
    SFixedFileInfo fixed{};
    ASSERT_TRUE(VersionInfoGetFixed(VersionResourceW(KORVANEL_VERSION_PROBE_NL), &fixed));
    EXPECT_EQ(fixed.signature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.fileVersionMS, (5u << 16) | 1u);
    EXPECT_EQ(fixed.fileVersionLS, (2u << 16) | 3u);
    EXPECT_EQ(fixed.fileType, 1u);
}

TEST_F(VersionResourceTest, FilesWithoutAResourceLeaveTheVersionUnwritten) {
    temp.Write("text", "not a program");
    // The literal is split because E is a hexadecimal digit: written as one, the escape would
    // swallow it. The file holds just the four bytes that open an ELF file.
    temp.Write("short", "\x7F" "ELF");
    for (const StrW& path : {temp.W("text"), temp.W("short"), temp.W("missing")}) {
        uint8_t version[4] = {9, 9, 9, 9};
        int32_t error = 0;
        sys::VersionInfoGetProgVersion(path, version, &error);
        EXPECT_EQ(error, kErrorVersionResourceNotFound);
        EXPECT_EQ(version[0], 9);
        EXPECT_EQ(version[3], 9);
    }
}

// Damaged copies of a real program: each is refused or read, never overread (the sanitizers watch).
TEST_F(VersionResourceTest, DamagedProgramsAreRefusedCleanly) {
    std::string program;
    {
        std::FILE* file = std::fopen(KORVANEL_VERSION_PROBE_NL, "rb");
        ASSERT_NE(file, nullptr);
        char buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            program.append(buffer, got);
        std::fclose(file);
    }
    struct Damage {
        size_t offset; // into the ELF header
        size_t width;
        uint64_t value;
    } damages[] = {
        {0x28, 8, ~uint64_t(0)}, // section table far beyond the end
        {0x3C, 2, 0xFFFF},       // more sections than the file holds
        {0x3E, 2, 0xFFF0},       // names section out of range
        {0x3A, 2, 40},           // wrong entry size
        {4, 1, 1},               // 32-bit class
    };
    for (const Damage& d : damages) {
        // A fresh copy for each case, so that one damage cannot hide behind another.
        std::string copy = program;
        // Writes the value low byte first, as a little-endian ELF header stores it: 0xFFF0 at 0x3E
        // puts F0 there and FF at 0x3F.
        for (size_t i = 0; i < d.width; ++i)
            copy[d.offset + i] = char(d.value >> (8 * i));
        temp.Write("damaged", copy);
        uint8_t version[4] = {};
        int32_t error = 0;
        sys::VersionInfoGetProgVersion(temp.W("damaged"), version, &error);
        EXPECT_EQ(error, kErrorVersionResourceNotFound) << d.offset;
    }
    // Cut anywhere: never more than "not found".
    for (size_t length : {size_t(10), size_t(64), program.size() / 2, program.size() - 1}) {
        temp.Write("cut", program.substr(0, length));
        uint8_t version[4] = {};
        int32_t error = 0;
        sys::VersionInfoGetProgVersion(temp.W("cut"), version, &error);
        EXPECT_TRUE(error == 0 || error == kErrorVersionResourceNotFound) << length;
    }
}

TEST(VersionBlock, QueriesIgnoreTheCaseOfTheKeyAndStopAtDamage) {
    // The block is 52 bytes of fixed information, a 32-bit count of entries, then for each entry
    // two 16-bit lengths, the key and the value. The lengths count UTF-16 units, not bytes, and no
    // terminators are stored. Here that is 52 + 4 + 4 + 70 + 8 = 138 bytes.
    std::vector<uint8_t> block(52, 0);
    auto u16 = [&](uint32_t v) { block.push_back(uint8_t(v)); block.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    // The signature 0xFEEF04BD, low byte first; the rest of the fixed information stays zero.
    block[0] = 0xBD, block[1] = 0x04, block[2] = 0xEF, block[3] = 0xFE;
    u32(1);
    const std::u16string key = u"StringFileInfo\\041304B0\\ProductName", value = u"Naam";
    u16(uint32_t(key.size()));
    u16(uint32_t(value.size()));
    for (char16_t c : key) u16(c);
    for (char16_t c : value) u16(c);
    StrW found;
    ASSERT_TRUE(VersionBlockQuery(block.data(), uint32_t(block.size()), u"stringfileinfo\\041304b0\\productname", found));
    EXPECT_EQ(ToUtf8(found), "Naam");
    // A key that differs only in its middle part is not matched to the nearest entry. The loop
    // below ends at 137 bytes, where the key is complete and just the value's last byte is
    // missing; that must be refused too.
    EXPECT_FALSE(VersionBlockQuery(block.data(), uint32_t(block.size()), u"StringFileInfo\\041304E4\\ProductName", found));
    // Every shorter block is damaged somewhere: refused, not read beyond.
    for (uint32_t size = 0; size < block.size(); ++size)
        EXPECT_FALSE(VersionBlockQuery(block.data(), size, u"StringFileInfo\\041304b0\\ProductName", found)) << size;
}

} // namespace
