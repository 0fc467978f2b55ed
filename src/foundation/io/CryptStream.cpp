// CCryptStream: RC4 key schedule and key stream.
#include "foundation/io/CryptStream.h"

#include "foundation/io/Files.h"

#include <cassert>

// Passes bytes to and from an inner stream and applies RC4 on the way. The constructor mixes the
// key into the 256-byte state, and Apply then draws one key byte for each data byte. Read and
// Write share that state, so bytes must pass in the order in which they were enciphered. Seek and
// SetSize refuse for the same reason.
CCryptStream::CCryptStream(CStream* innerStream, const uint8_t* key, int32_t keyLength) : inner(innerStream) {
    assert(keyLength >= 1 && "RC4 key must not be empty");
    for (uint32_t k = 0; k < 256; ++k)
        state[k] = uint8_t(k);
    uint32_t length = keyLength >= 1 ? uint32_t(keyLength) : 1;
    uint8_t zero = 0;
    const uint8_t* bytes = keyLength >= 1 ? key : &zero;
    uint32_t mix = 0;
    for (uint32_t k = 0; k < 256; ++k) {
        mix = (mix + state[k] + bytes[k % length]) & 0xFF;
        uint8_t swap = state[k];
        state[k] = state[mix];
        state[mix] = swap;
    }
}

void CCryptStream::Apply(const uint8_t* in, uint8_t* out, int32_t count) {
    uint32_t a = i, b = j;
    for (int32_t n = 0; n < count; ++n) {
        a = (a + 1) & 0xFF;
        b = (b + state[a]) & 0xFF;
        uint8_t swap = state[a];
        state[a] = state[b];
        state[b] = swap;
        // Each input byte is read before its output is stored, so both pointers may name the same
        // buffer, as they do in Read.
        out[n] = in[n] ^ state[(state[a] + state[b]) & 0xFF];
    }
    // Saving the two indexes lets the next call continue the key stream where this one ended.
    i = a;
    j = b;
}

int32_t CCryptStream::Read(void* buffer, int32_t count, int32_t* error) {
    int32_t got = inner->Read(buffer, count, error);
    if (got > 0)
        Apply(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer), got);
    return got;
}

int32_t CCryptStream::Write(const void* buffer, int32_t count, int32_t* error) {
    constexpr int32_t kPiece = 4096;
    *error = 0;
    if (count <= 0)
        return 0;
    uint8_t work[kPiece];
    const uint8_t* source = static_cast<const uint8_t*>(buffer);
    int32_t total = 0;
    int32_t whole = count / kPiece;
    for (int32_t piece = 0; piece < whole; ++piece) {
        Apply(source + piece * kPiece, work, kPiece);
        total += inner->Write(work, kPiece, error);
        // The key stream has already moved on by the full piece, even if the inner stream took
        // less of it.
        if (*error)
            return total;
    }
    // A count of 10000 makes two pieces of 4096 and a rest of 1808.
    int32_t rest = count % kPiece;
    Apply(source + whole * kPiece, work, rest);
    return total + inner->Write(work, rest, error);
}

int64_t CCryptStream::Seek(const int64_t&, int32_t, int32_t* error) {
    *error = files::kErrSeek;
    return 0;
}

bool CCryptStream::SetSize(const int64_t&, int32_t* error) {
    *error = files::kErrSetSize;
    return false;
}
