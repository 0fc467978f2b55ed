/*
 * Loads a RIFF WAVE file into heap blocks from which a sound buffer can be filled. WaveRead opens
 * the file and closes it again whatever ReadWave returns, while ReadWave walks the chunks: the
 * RIFF header, then the format, then the samples. Failures travel back as nonzero codes instead of
 * exceptions, which is why the close can follow as a plain call. Whatever was allocated before a
 * failure stays in the caller's wave and is freed by its destructor.
 */
#include "dxwrap/DSWave.h"

#include "foundation/core/ErrorCodes.h"
#include "platform/dsound/Mmio.h"

#include <cstring>

namespace {

constexpr int32_t kErrorSharing = 0x10004;
constexpr int32_t kErrorShortRead = 0x10006;
constexpr int32_t kErrorSeek = 0x10009;
constexpr int32_t kErrorFileType = 0x1001E;
constexpr int32_t kErrorTooLarge = 0x10028;

// The format read from "fmt ", freed in every case.
struct FormatCopy {
    dsound::WAVEFORMATEX* format = nullptr;
    uint32_t bytes = 0;
    ~FormatCopy() { MemMgrHeapFree(format); }
};

int32_t ReadFormat(platform::MmioHandle file, const platform::MmioChunk& fmt, FormatCopy* copy) {
    uint8_t pcm[16];
    if (MmioRead(file, pcm, 16) != 16)
        return kErrorFileRead;
    uint16_t tag = uint16_t(pcm[0] | pcm[1] << 8);
    uint16_t cbSize = 0;
    // Writers leave the size field out of 16-byte chunks of other tags; the extra bytes must lie
    // inside the chunk, never in what follows it.
    if (tag != dsound::kWaveFormatPcm && fmt.cksize >= 18) {
        uint8_t size[2];
        if (MmioRead(file, size, 2) != 2)
            return kErrorFileRead;
        cbSize = uint16_t(size[0] | size[1] << 8);
        if (18u + cbSize > fmt.cksize)
            return kErrorFileRead;
    }
    // The block has room for the two-byte size field even when the file has none: a 16-byte PCM
    // chunk gives 18 bytes with cbSize 0. A chunk of another tag with cbSize 32 gives 50 and must
    // itself be at least 50 bytes long.
    copy->bytes = 18u + cbSize;
    copy->format = static_cast<dsound::WAVEFORMATEX*>(MemMgrHeapTryAlloc(copy->bytes));
    if (!copy->format)
        return kErrorOutOfMemory;
    // The 16 bytes end just before cbSize, which is therefore set on its own.
    std::memcpy(copy->format, pcm, 16);
    copy->format->cbSize = cbSize;
    if (cbSize && MmioRead(file, reinterpret_cast<uint8_t*>(copy->format) + 18, cbSize) != cbSize)
        return kErrorFileRead;
    return 0;
}

// Copies the data through the file's own buffer.
int32_t ReadData(platform::MmioHandle file, uint8_t* out, uint32_t count) {
    platform::MmioInfo info;
    if (MmioGetInfo(file, &info, 0) != 0)
        return kErrorFileRead;
    uint32_t done = 0;
    while (done < count) {
        if (info.pchNext == info.pchEndRead) {
            // An advance that succeeds but brings no bytes means the file has ended; without the
            // second test the loop would never finish.
            if (MmioAdvance(file, &info, platform::kMmioRead) != 0 || info.pchNext == info.pchEndRead)
                return kErrorFileRead;
        }
        uint32_t take = uint32_t(info.pchEndRead - info.pchNext);
        if (take > count - done)
            take = count - done;
        std::memcpy(out + done, info.pchNext, take);
        info.pchNext += take;
        done += take;
    }
    // Hands the moved read pointer back, so the handle's position follows the bytes taken directly
    // from its buffer.
    return MmioSetInfo(file, &info, 0) == 0 ? 0 : kErrorFileRead;
}

int32_t ReadWave(platform::MmioHandle file, SWaveData* wave) {
    int64_t fileSize = MmioFileSize(file);
    platform::MmioChunk riff{};
    if (MmioDescend(file, &riff, nullptr, 0) != 0)
        return kErrorFileFormat;
    if (riff.ckid != platform::MmioFourCC('R', 'I', 'F', 'F') ||
        riff.fccType != platform::MmioFourCC('W', 'A', 'V', 'E'))
        return kErrorFileType;
    platform::MmioChunk fmt{};
    fmt.ckid = platform::MmioFourCC('f', 'm', 't', ' ');
    if (MmioDescend(file, &fmt, &riff, platform::kMmioFindChunk) != 0 || fmt.cksize < 16)
        return kErrorFileFormat;
    // Widened to 64 bits, since offset plus size can pass the 32-bit range and wrap to a small
    // value that would pass the check.
    if (int64_t(fmt.dwDataOffset) + fmt.cksize > fileSize)
        return kErrorShortRead;
    FormatCopy format;
    if (int32_t error = ReadFormat(file, fmt, &format))
        return error;
    if (MmioAscend(file, &fmt, 0) != 0)
        return kErrorFileRead;
    // The search for the samples starts again just past the WAVE form type, so a data chunk placed
    // before the format is found too. With RIFF at the file's start the data offset is 8, giving
    // position 12.
    if (MmioSeek(file, int64_t(riff.dwDataOffset) + 4, 0) < 0)
        return kErrorSeek;
    platform::MmioChunk data{};
    data.ckid = platform::MmioFourCC('d', 'a', 't', 'a');
    if (MmioDescend(file, &data, &riff, platform::kMmioFindChunk) != 0)
        return kErrorFileFormat;
    // A size beyond the file would only be cut short after a useless allocation.
    if (int64_t(data.dwDataOffset) + data.cksize > fileSize)
        return kErrorShortRead;
    // No sound buffer holds more, so a larger sound is refused before it is read.
    if (data.cksize > dsound::DSBSIZE_MAX)
        return kErrorTooLarge;
    wave->format = static_cast<dsound::WAVEFORMATEX*>(MemMgrHeapTryAlloc(format.bytes));
    // An empty data chunk still gets one byte, so that null can only mean a lack of memory.
    wave->data = static_cast<uint8_t*>(MemMgrHeapTryAlloc(data.cksize ? data.cksize : 1));
    if (!wave->format || !wave->data)
        return kErrorOutOfMemory;
    std::memcpy(wave->format, format.format, format.bytes);
    wave->dataSize = data.cksize;
    return ReadData(file, wave->data, data.cksize);
}

} // namespace

SWaveData::~SWaveData() {
    MemMgrHeapFree(data);
    MemMgrHeapFree(format);
}

int32_t WaveRead(const StrW& fileName, SWaveData* wave) {
    platform::MmioInfo info{};
    platform::MmioHandle file =
        MmioOpen(fileName.chars, &info, platform::kMmioAllocBuf | platform::kMmioRead);
    if (!file) {
        switch (info.wErrorRet) {
        case platform::kMmioErrPathNotFound:
            return kErrorPathNotFound;
        case platform::kMmioErrAccessDenied:
            return kErrorReadAccessDenied;
        case platform::kMmioErrSharingViolation:
            return kErrorSharing;
        default:
            return kErrorFileCreate;
        }
    }
    int32_t error = ReadWave(file, wave);
    platform::MmioClose(file);
    return error;
}
