// CCryptStream: RC4 over another stream, for the enciphered structured data files.
#pragma once

#include "foundation/io/Stream.h"

#include <cstdint>

// RC4 as published (K. Kaukonen, R. Thayer, "A Stream Cipher Encryption Algorithm 'Arcfour'", IETF
// draft, 1999; test vectors in RFC 6229): no key-stream bytes dropped, nothing added. One key-stream
// position serves reads and writes alike, in the order the bytes pass. Positions and sizes are those
// of the inner stream, which the owner keeps and deletes after this stream.
class CCryptStream : public CStream {
public:
    // keyLength at least 1; only the first 256 key bytes count. The key is not kept.
    CCryptStream(CStream* inner, const uint8_t* key, int32_t keyLength);

    int64_t GetPosition() override { return inner->GetPosition(); }
    int64_t GetSize() override { return inner->GetSize(); }
    // Deciphers in place whatever the inner read delivered, also when it set an error.
    int32_t Read(void* buffer, int32_t count, int32_t* error) override;
    // The key stream only advances: always 0x10009 and 0.
    int64_t Seek(const int64_t& offset, int32_t origin, int32_t* error) override;
    // Always 0x1000f and false.
    bool SetSize(const int64_t& size, int32_t* error) override;
    // Enciphers through a 4096-byte work area; the caller's buffer stays untouched.
    int32_t Write(const void* buffer, int32_t count, int32_t* error) override;

private:
    void Apply(const uint8_t* in, uint8_t* out, int32_t count);

    CStream* inner; // not owned
    uint8_t state[256];
    uint32_t i = 0;
    uint32_t j = 0;
};
