// Helpers of the structured data file tests: byte builders and a fixture with a temporary folder.
#pragma once

#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

// Little-endian bytes of a binary body, built piece by piece.
class Bytes {
public:
    Bytes& U8(uint8_t v) {
        data += char(v);
        return *this;
    }
    Bytes& I32(int32_t v) {
        data.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Bytes& Raw(const void* p, size_t n) {
        data.append(static_cast<const char*>(p), n);
        return *this;
    }
    Bytes& Units(const std::u16string& s) { return Raw(s.data(), s.size() * 2); }
    Bytes& Short(const std::u16string& s) { return U8(uint8_t(s.size())).Units(s); }
    Bytes& Long(const std::u16string& s) { return I32(int32_t(s.size())).Units(s); }
    std::string data;
};

inline std::string Utf16Bytes(const char16_t* units, size_t count) {
    return std::string(reinterpret_cast<const char*>(units), count * 2);
}

// The 36 bytes before a binary body.
inline std::string BinaryPrefix(uint32_t version = kKDQFormatVersion) {
    return Utf16Bytes(kKDQHeaderBin, 16) + std::string(reinterpret_cast<const char*>(&version), 4);
}

inline std::u16string U16(const StrW& s) { return std::u16string(s.chars, size_t(s.length)); }

class KDQTest : public FileTest {
protected:
    // Writes a binary file with the body bytes given.
    StrW MakeBinary(const std::string& name, const std::string& body) {
        temp.Write(name, BinaryPrefix() + body);
        return temp.W(name);
    }
    std::string Body(const std::string& name, size_t prefix = 36) { return temp.Read(name).substr(prefix); }
    // Runs `write` on a new writer in `mode`, keyed with `key`, and finishes the file.
    template <typename Write>
    StrW Save(const std::string& name, int32_t mode, Write write) {
        StrW path = temp.W(name);
        int32_t error = 0;
        CKDQFileWriter writer(&path, mode, key, keyLength, &error);
        EXPECT_EQ(error, 0);
        write(writer);
        EXPECT_TRUE(writer.Finish(&error)) << error;
        return path;
    }
    // The key of the files Save writes; none unless a fixture sets one.
    const void* key = nullptr;
    int32_t keyLength = 0;
};
