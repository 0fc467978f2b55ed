// File sounds over the platform's sound output.
#include "foundation/system/Sound.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/Files.h"
#include "platform/SoundOutput.h"

#include <cstring>

namespace {

// Loads a whole wave file into memory and plays it through the platform's sound output.
// LoadFromFile only stores the bytes; Play has WaveParse find the samples each time and passes on
// a pointer into the same block. ReleaseData therefore stops this object's sound before freeing
// the block. The create functions turn exceptions into a null result.
uint16_t SoundU16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
// Builds the value from the lowest byte up, so neither alignment nor the host's byte order
// matters: 10 00 00 00 in hex gives 16. The casts keep the top byte from being shifted into a sign
// bit.
uint32_t SoundU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

} // namespace

// Walks the chunks after the 12-byte header until the data chunk, skipping unknown ones. The
// result points into the given block, which must outlive its use.
bool WaveParse(const uint8_t* data, uint32_t size, platform::PcmSound* sound) {
    if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    uint64_t at = 12;
    // The offset never exceeds the size, because a larger one is refused below, so this
    // subtraction cannot wrap.
    while (size - at >= 8) {
        const uint8_t* chunk = data + at;
        uint32_t chunkSize = SoundU32(chunk + 4);
        uint64_t body = at + 8;
        uint64_t left = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < 16 || left < 16)
                return false;
            uint16_t tag = SoundU16(data + body);
            // The extensible form names its sample format by a GUID whose first two bytes are the tag.
            if (tag == kFormatExtensible && chunkSize >= 40 && left >= 40)
                tag = SoundU16(data + body + 24);
            if (tag != kFormatPcm)
                return false;
            channels = SoundU16(data + body + 2);
            rate = SoundU32(data + body + 4);
            bits = SoundU16(data + body + 14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The format has to come before the data, since the samples cannot be described
            // without it.
            if (!haveFormat || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0)
                return false;
            sound->samples = data + body;
            sound->bytes = uint32_t(chunkSize < left ? chunkSize : left);
            sound->rate = rate;
            sound->channels = channels;
            sound->bitsPerSample = bits;
            // At least one full frame is required: 4 bytes for 16-bit stereo, 1 byte for 8-bit
            // mono.
            return sound->bytes >= uint32_t(channels) * bits / 8;
        }
        // Chunks are padded to an even size.
        uint64_t next = body + uint64_t(chunkSize) + (chunkSize & 1);
        // A chunk to be skipped must fit with its padding: 5 bytes starting at 44 lead to 50. Only
        // the data chunk may claim more than is there.
        if (next > size)
            return false;
        at = next;
    }
    return false;
}

CSound::CSound() {
    platform::SoundOutputAddUser();
}

CSound::~CSound() {
    ReleaseData();
    platform::SoundOutputReleaseUser();
}

void CSound::ReleaseData() {
    // Must come before the free, as the output may still be reading samples from this block.
    platform::SoundOutputStop(this);
    MemMgrHeapFree(data);
    data = nullptr;
    dataSize = 0;
}

bool CSound::IsEnabled() {
    return enabled;
}

void CSound::LoadFromFile(const StrW& path, int32_t* error) {
    *error = 0;
    // The old sound is dropped before the file is opened, so a failed load leaves no earlier data
    // to play.
    ReleaseData();
    CFileStream stream(path, kFileOpenRead, error);
    if (*error)
        return;
    // Closing reports into its own variable, so it cannot overwrite the error of the load.
    int32_t closeError = 0;
    // The block's size is 32 bits: a larger file is refused rather than cut to its low bits.
    const int64_t fileSize = stream.GetSize();
    if (fileSize < 0 || uint64_t(fileSize) > UINT32_MAX) {
        *error = files::kErrTooLarge;
        stream.Close(&closeError);
        return;
    }
    const uint32_t size = uint32_t(fileSize);
    data = static_cast<uint8_t*>(MemMgrHeapAllocOrThrow(size));
    // Set only after the allocation succeeds; if that throws, the object still holds null and size
    // 0.
    dataSize = size;
    int32_t done = 0;
    uint32_t total = 0;
    // The stream reads at most 2 GiB at once.
    while (total < size && !*error) {
        // Parts of at most 1 GiB fit the signed 32-bit count: a file of 2.5 GiB takes at least
        // three reads.
        uint32_t part = size - total < 0x40000000u ? size - total : 0x40000000u;
        done = stream.Read(data + total, int32_t(part), error);
        // An early end of the file leaves the loop here and becomes kErrorFileRead below, because
        // total is still short of size.
        if (done <= 0)
            break;
        total += uint32_t(done);
    }
    if (!*error && total < size)
        *error = kErrorFileRead;
    stream.Close(&closeError);
}

void CSound::Play() {
    if (!data || !enabled)
        return;
    platform::PcmSound sound{};
    if (WaveParse(data, dataSize, &sound))
        platform::SoundOutputPlay(sound, this);
}

void CSound::SetEnabled(bool value) {
    enabled = value;
}

CSound* sys::SoundCreate() {
    try {
        return ObjectCreate<CSound>();
    } catch (const CException&) {
        return nullptr;
    }
}

CSound* sys::SoundCreate1(const StrW& path, int32_t* error) {
    *error = 0;
    CSound* sound = nullptr;
    try {
        sound = ObjectCreate<CSound>();
        if (!sound)
            return nullptr;
        sound->LoadFromFile(path, error);
    } catch (const CException&) {
        // An error already reported by the load is kept; out of memory is used only when none was
        // set.
        if (!*error)
            *error = kErrorOutOfMemory;
    }
    if (*error) {
        // A sound that could not be loaded is not handed out, so the caller owns an object only
        // when the result is not null.
        delete sound;
        return nullptr;
    }
    return sound;
}
