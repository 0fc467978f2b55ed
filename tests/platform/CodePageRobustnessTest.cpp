// Code page conversion of random bytes and random UTF-16 into destinations of every size: a size
// below the need is refused untouched, never written past. The seed is fixed so a failure repeats.
#include "platform/CodePage.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

namespace {

using namespace platform;

constexpr uint32_t kCodePages[] = {1252, 65001, 850, 1251};

// A destination of exactly `size` units on the heap, so a write past it is caught; its units start
// as a fill value to show that a refused conversion leaves them alone.
template <typename Unit>
struct Destination {
    std::unique_ptr<Unit[]> units;
    int size;
    explicit Destination(int n) : units(new Unit[size_t(n > 0 ? n : 1)]), size(n) {
        for (int i = 0; i < (n > 0 ? n : 1); ++i)
            units[size_t(i)] = Unit(0x5A);
    }
    bool Untouched() const {
        for (int i = 0; i < size; ++i)
            if (units[size_t(i)] != Unit(0x5A))
                return false;
        return true;
    }
};

// Size 0 asks for the needed size; a smaller destination is refused untouched; a large enough one
// receives the whole conversion.
template <typename Unit>
void ExpectSizedResult(const CodePageResult& got, int size, const CodePageResult& needed,
                       const Destination<Unit>& dest) {
    if (size == 0) {
        EXPECT_EQ(got.count, needed.count);
    } else if (size < needed.count) {
        EXPECT_EQ(got.count, 0);
        EXPECT_EQ(got.error, kErrorInsufficientBuffer);
        EXPECT_TRUE(dest.Untouched());
    } else {
        EXPECT_EQ(got.count, needed.count);
        EXPECT_EQ(got.error, 0u);
    }
}

class CodePageRobustness : public StartedLibrary {};

TEST_F(CodePageRobustness, RandomBytesIntoEveryDestinationSize) {
    std::mt19937 rng(43);
    for (uint32_t codePage : kCodePages) {
        for (int round = 0; round < 150; ++round) {
            std::string bytes(1 + rng() % 24, '\0');
            for (char& b : bytes)
                b = char(rng());
            // An exact-size copy: a read past the source is an overread.
            std::unique_ptr<char[]> source(new char[bytes.size()]);
            bytes.copy(source.get(), bytes.size());
            int length = int(bytes.size());
            CodePageResult needed = MultiByteToWide(codePage, source.get(), length, nullptr, 0);
            ASSERT_GT(needed.count, 0) << codePage;
            ASSERT_LE(needed.count, 2 * length) << codePage;
            for (int size = 0; size <= needed.count; ++size) {
                Destination<char16_t> dest(size);
                CodePageResult got = MultiByteToWide(codePage, source.get(), length, dest.units.get(), size);
                ExpectSizedResult(got, size, needed, dest);
            }
        }
    }
}

// Bytes that decode without a replacement character are real text, so they must encode back to
// themselves; a decoder that takes invalid bytes for a character fails this.
TEST_F(CodePageRobustness, CleanlyDecodedBytesEncodeBack) {
    std::mt19937 rng(59);
    for (uint32_t codePage : kCodePages) {
        for (int round = 0; round < 1500; ++round) {
            std::string bytes(1 + rng() % 8, '\0');
            for (char& b : bytes)
                b = char(rng() % 3 ? 0x80 + rng() % 0x80 : rng());
            CodePageResult size = MultiByteToWide(codePage, bytes.data(), int(bytes.size()), nullptr, 0);
            ASSERT_GT(size.count, 0);
            std::u16string wide(size_t(size.count), u'\0');
            MultiByteToWide(codePage, bytes.data(), int(bytes.size()), wide.data(), size.count);
            if (wide.find(u'\uFFFD') != std::u16string::npos)
                continue;
            CodePageResult back = WideToMultiByte(codePage, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
            std::string narrow(size_t(back.count), '\0');
            bool usedDefault = false;
            WideToMultiByte(codePage, wide.data(), int(wide.size()), narrow.data(), back.count, nullptr, &usedDefault);
            EXPECT_EQ(narrow, bytes) << "code page " << codePage;
        }
    }
}

TEST_F(CodePageRobustness, Utf8LeadBytesBeyondF4AreBroken) {
    // F5 80 80 to FF 80 80 once decoded as U+5000 to U+F000.
    for (int lead = 0xF5; lead <= 0xFF; ++lead) {
        const char bytes[] = {char(lead), char(0x80), char(0x80), 'A'};
        char16_t wide[8] = {};
        CodePageResult got = MultiByteToWide(kCodePageUtf8, bytes, 4, wide, 8);
        EXPECT_EQ(std::u16string(wide, size_t(got.count)), u"\uFFFD\uFFFD\uFFFDA") << lead;
        EXPECT_EQ(Utf8ToUtf16(std::string(bytes, 4).c_str()), u"\uFFFD\uFFFD\uFFFDA") << lead;
    }
}

TEST_F(CodePageRobustness, LoneHighSurrogateKeepsTheNextCharacter) {
    // D800 41 in code pages 850 and 1251 once gave "??": the "A" went with the surrogate.
    const char16_t text[] = {0xD800, u'A', 0xD83D, 0xDE00, u'B'};
    for (uint32_t codePage : {850u, 1251u}) {
        char out[16] = {};
        bool usedDefault = false;
        CodePageResult got = WideToMultiByte(codePage, text, 5, out, 16, nullptr, &usedDefault);
        EXPECT_EQ(std::string(out, size_t(got.count)), "?A?B") << codePage;
        EXPECT_TRUE(usedDefault);
    }
}

TEST_F(CodePageRobustness, RandomUtf16IntoEveryDestinationSize) {
    std::mt19937 rng(47);
    static const char16_t kAwkward[] = {0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFF, 0xFFFE, 0x20AC, 0x0416, 0};
    for (uint32_t codePage : kCodePages) {
        for (int round = 0; round < 120; ++round) {
            std::u16string text(1 + rng() % 12, u'\0');
            for (char16_t& c : text)
                c = rng() % 3 ? kAwkward[rng() % (sizeof kAwkward / sizeof kAwkward[0])] : char16_t(rng());
            std::unique_ptr<char16_t[]> source(new char16_t[text.size()]);
            text.copy(source.get(), text.size());
            int length = int(text.size());
            CodePageResult needed = WideToMultiByte(codePage, source.get(), length, nullptr, 0, nullptr, nullptr);
            ASSERT_GT(needed.count, 0) << codePage;
            for (int size = 0; size <= needed.count; ++size) {
                Destination<char> dest(size);
                bool usedDefault = true;
                CodePageResult got =
                    WideToMultiByte(codePage, source.get(), length, dest.units.get(), size, nullptr, &usedDefault);
                ExpectSizedResult(got, size, needed, dest);
            }
        }
    }
}

TEST_F(CodePageRobustness, TerminatedSourcesStopAtTheirZero) {
    std::mt19937 rng(53);
    for (uint32_t codePage : kCodePages) {
        for (int round = 0; round < 100; ++round) {
            std::string bytes(rng() % 16, '\0');
            for (char& b : bytes)
                b = char(1 + rng() % 255);
            std::unique_ptr<char[]> source(new char[bytes.size() + 1]);
            bytes.copy(source.get(), bytes.size());
            source[bytes.size()] = 0;
            CodePageResult needed = MultiByteToWide(codePage, source.get(), -1, nullptr, 0);
            ASSERT_GT(needed.count, 0);
            Destination<char16_t> dest(needed.count);
            EXPECT_EQ(MultiByteToWide(codePage, source.get(), -1, dest.units.get(), needed.count).count, needed.count);
            EXPECT_EQ(dest.units[size_t(needed.count - 1)], 0);

            std::u16string wide(dest.units.get(), size_t(needed.count));
            CodePageResult back = WideToMultiByte(codePage, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
            ASSERT_GT(back.count, 0);
            Destination<char> narrow(back.count);
            EXPECT_EQ(WideToMultiByte(codePage, wide.c_str(), -1, narrow.units.get(), back.count, nullptr, nullptr).count,
                      back.count);
        }
    }
}

} // namespace
