// The row-streaming frame of the image files: coder table, read and write drivers, progress, and the
// strip-wise BMP loader and saver.
#include "bitmap/ImageFrame.h"

#include "bitmap/BmpFile.h"
#include "bitmap/HeapBlock.h"
#include "bitmap/ImageScale.h"
#include "bitmap/PcxFile.h"
#include "bitmap/PixelConvert.h"
#include "bitmap/PixelFormat.h"
#include "bitmap/TgaFile.h"
#include "foundation/core/Exception.h"
#include "foundation/core/Progress.h"
#include "foundation/io/Stream.h"
#include "foundation/io/StreamFunctions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Each stub fills the write column of a coder table row whose reader exists, so the table has no
// null entry and an attempt to write ends in an exception that names the coder. The u"" prefix
// joins with the stringised name into one UTF-16 literal.
#define KV_NOT_IMPLEMENTED(name)                                                                                   \
    void name(CStream*, const uint8_t*, int32_t, int32_t, int32_t, int32_t*) {                                     \
        throw CException(u"" #name ": not implemented");                                                          \
    }
KV_NOT_IMPLEMENTED(PcxWriteScanlineRLE)
KV_NOT_IMPLEMENTED(PcxWriteScanlineRLE4)
KV_NOT_IMPLEMENTED(PcxWriteScanlineRLE24)
KV_NOT_IMPLEMENTED(TgaWriteScanlineRGB)
KV_NOT_IMPLEMENTED(TgaWriteScanlineRLE8)
KV_NOT_IMPLEMENTED(TgaWriteScanlineRLE16)
KV_NOT_IMPLEMENTED(TgaWriteScanlineRLE24)
KV_NOT_IMPLEMENTED(TgaWriteScanlineRLE32)
#undef KV_NOT_IMPLEMENTED

// Progress of a driver: a sub-stage covering the parent's step, told at the start and after every
// max(rows / 200, 5) rows.
class RowProgress {
public:
    // The lower bound of 5 keeps the interval from being 0 for small pictures, which would break
    // the modulo in After. 4000 rows report every 20 rows, 100 rows every 5. Without a parent the
    // child stays unused and both methods only pass on the error state.
    RowProgress(const SProgress* parent, int32_t stage, int32_t rows)
        : parent(parent), rows(rows), interval(std::max(rows / 200, 5)) {
        if (parent)
            ProgressStageInit(&child, parent, 1.0f, stage);
    }
    bool Start(int32_t* error) {
        if (parent)
            ProgressCall(&child, 0.0f, 0, error);
        return *error == 0;
    }
    // Called with the count of finished rows, from 1 up, so the division never meets a row count
    // of 0. Any error left by the progress call makes the driver stop after this row.
    bool After(int32_t done, int32_t* error) {
        if (parent && done % interval == 0)
            ProgressCall(&child, float(done) / float(rows), 0, error);
        return *error == 0;
    }

private:
    const SProgress* parent;
    SProgress child = {};
    int32_t rows;
    int32_t interval;
};

// Destination row i of a job: walked backwards when the two orientations differ.
inline uint8_t* RowOf(uint8_t* base, int64_t pitch, int32_t rows, int32_t i, bool reversed) {
    // The offset is computed in 64 bits, since rows times pitch can pass 2^31. With 10 rows of
    // pitch 40, reversed row 0 starts at byte 360. The flip is within the rows of this job, not
    // within the whole picture.
    return base + (reversed ? int64_t(rows - 1 - i) : int64_t(i)) * pitch;
}
inline bool Reversed(const SSurfaceDesc& a, const SSurfaceDesc& b) {
    // Only the signs count; an orientation of 0 is taken like a positive one.
    return (a.orientation < 0) != (b.orientation < 0);
}

// Passes the file's pitch as the destination pitch too, so the buffer must hold a full file row.
// Only for the drivers' own buffers, not for the caller's bitmap.
void ReadFileRow(const ScanlineReadJob& job, uint8_t* row, int32_t* error) {
    kScanlineCoders[job.encoding].read(job.stream, row, job.fileDesc.pitch, job.fileDesc.pitch, job.fileDesc.width,
                                       *job.pendingSkip, error);
}

} // namespace

// Indexed directly by ScanlineEncoding, so the order must follow that enum: slBmpRLE8 is 2 and
// finds the third pair. Entries 3 and 5, the 1-bit and 8-bit PCX codes, share one coder.
const ScanlineCoder kScanlineCoders[kScanlineEncodingCount] = {
    {BmpWriteScanlineRGB, BmpReadScanlineRGB},     {BmpWriteScanlineRLE4, BmpReadScanlineRLE4},
    {BmpWriteScanlineRLE8, BmpReadScanlineRLE8},   {PcxWriteScanlineRLE, PcxReadScanlineRLE},
    {PcxWriteScanlineRLE4, PcxReadScanlineRLE4},   {PcxWriteScanlineRLE, PcxReadScanlineRLE},
    {PcxWriteScanlineRLE24, PcxReadScanlineRLE24}, {TgaWriteScanlineRGB, TgaReadScanlineRGB},
    {TgaWriteScanlineRLE8, TgaReadScanlineRLE8},   {TgaWriteScanlineRLE16, TgaReadScanlineRLE16},
    {TgaWriteScanlineRLE24, TgaReadScanlineRLE24}, {TgaWriteScanlineRLE32, TgaReadScanlineRLE32},
};

bool ImageRead(CStream* stream, void* buffer, int32_t count, int32_t* error) {
    *error = 0;
    // A stream may deliver fewer bytes without reporting an error, so the count is compared as
    // well.
    int32_t got = stream->Read(buffer, count, error);
    if (*error == 0 && got != count)
        *error = files::kErrReadShort;
    return *error == 0;
}

bool ImageReadRawRow(CStream* stream, uint8_t* row, int32_t filePitch, int32_t destinationPitch, int32_t* error) {
    if (filePitch <= destinationPitch)
        return ImageRead(stream, row, filePitch, error);
    // With a file pitch of 12 and a destination pitch of 8, 8 bytes are read and 4 skipped from
    // the current position. Without the skip the next row would start inside this one.
    if (ImageRead(stream, row, destinationPitch, error))
        stream->Seek(filePitch - destinationPitch, 1, error);
    return *error == 0;
}

// The parameters are 64-bit and the sides are tested before the product, which therefore cannot
// overflow. 16384 x 16384 is exactly 2^28 and passes; 20000 x 20000 has permitted sides but too
// many pixels.
int32_t CheckImageSize(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0)
        return files::kErrHeader;
    if (width > kImageMaxSide || height > kImageMaxSide || width * height > kImageMaxPixels)
        return kErrorImageSizeTooLarge;
    return 0;
}

void ReadScanlines(const ScanlineReadJob& job, int32_t* error) {
    *error = 0;
    RowProgress progress(job.progress, 6, job.rows);
    if (!progress.Start(error))
        return;
    const SSurfaceDesc& file = job.fileDesc;
    const SSurfaceDesc& dst = job.destinationDesc;
    // A destination narrower than the file row gets the row through a buffer of the file's pitch.
    bool narrow = dst.pitch < file.pitch;
    // A count of 0 still allocates one element, so the unused buffer costs next to nothing when
    // rows are decoded in place.
    HeapBlock<uint8_t> scratch(narrow ? file.pitch : 0, HeapBlock<uint8_t>::kZeroed);
    bool reversed = Reversed(file, dst);
    for (int32_t i = 0; i < job.rows; ++i) {
        uint8_t* out = RowOf(job.destination, dst.pitch, job.rows, i, reversed);
        if (narrow) {
            ReadFileRow(job, scratch.data, error);
            if (*error)
                return;
            // Cuts the decoded row to the destination's pitch; a negative pitch copies nothing
            // instead of turning into a huge size.
            std::memcpy(out, scratch.data, size_t(std::max(dst.pitch, 0)));
        } else {
            // Here the destination row is at least as long as the file row, so the coder can write
            // straight into the bitmap.
            kScanlineCoders[job.encoding].read(job.stream, out, file.pitch, dst.pitch, file.width, *job.pendingSkip,
                                               error);
            if (*error)
                return;
        }
        if (!progress.After(i + 1, error))
            return;
    }
}

void ReadScanlinesConverted(const ScanlineReadJob& job, int32_t* error) {
    *error = 0;
    RowProgress progress(job.progress, 6, job.rows);
    if (!progress.Start(error))
        return;
    const SSurfaceDesc& file = job.fileDesc;
    const SSurfaceDesc& dst = job.destinationDesc;
    // One file row at a time is decoded here in the file's format and then converted into the
    // bitmap.
    HeapBlock<uint8_t> row(file.pitch, HeapBlock<uint8_t>::kZeroed);
    PixelConvertFunc convert = PixelConvert[file.format][dst.format];
    // The narrower side limits the conversion, so neither row is overrun. A file 100 pixels wide
    // read into 64 still has all 100 decoded, which keeps the stream at a row boundary.
    int32_t pixels = std::min(file.width, dst.width);
    bool reversed = Reversed(file, dst);
    for (int32_t i = 0; i < job.rows; ++i) {
        ReadFileRow(job, row.data, error);
        if (*error)
            return;
        convert(RowOf(job.destination, dst.pitch, job.rows, i, reversed), row.data, job.palette, pixels);
        if (!progress.After(i + 1, error))
            return;
    }
}

// Decodes `factor` file rows into a block and lets ReduceBlock turn them into one destination row,
// so job.rows counts blocks and not file rows.
void ReadScanlinesReduced(const ScanlineReadJob& job, int32_t* error) {
    *error = 0;
    RowProgress progress(job.progress, 6, job.rows);
    if (!progress.Start(error))
        return;
    const SSurfaceDesc& file = job.fileDesc;
    const int32_t factor = job.factor;
    HeapBlock<uint8_t> block(int64_t(file.pitch) * factor, HeapBlock<uint8_t>::kZeroed);
    HeapBlock<uint8_t> work(ReduceBlockWorkBytes(file.width, factor), HeapBlock<uint8_t>::kZeroed);
    // Blocks start at the top of the picture: a bottom-up file first drops its surplus bottom rows.
    if (job.firstCall && file.orientation < 0) {
        // With 10 rows and factor 4 the first 2 rows of the file are dropped and two blocks
        // remain. They are decoded rather than skipped by offset, because run-length rows have no
        // fixed size and pendingSkip must advance with them. Later strips continue in the same
        // stream and must not drop rows again.
        for (int32_t i = 0; i < file.height % factor; ++i) {
            ReadFileRow(job, block.data, error);
            if (*error)
                return;
        }
    }
    // Never more destination pixels than whole blocks in a file row.
    SSurfaceDesc dst = job.destinationDesc;
    // With a file 10 pixels wide and factor 4 at most 2 pixels are produced; the last 2 file
    // columns are left out. Only the width of the copy changes, so the pitch still steps through
    // the real bitmap.
    dst.width = std::min(dst.width, file.width / factor);
    bool reversed = Reversed(file, dst);
    for (int32_t i = 0; i < job.rows; ++i) {
        for (int32_t r = 0; r < factor; ++r) {
            ReadFileRow(job, block.data + int64_t(r) * file.pitch, error);
            if (*error)
                return;
        }
        ReduceBlock(RowOf(job.destination, dst.pitch, job.rows, i, reversed), dst, job.palette, work.data, factor,
                    file, block.data);
        if (!progress.After(i + 1, error))
            return;
    }
}

void ReadScanlinesChosen(const ScanlineReadJob& job, int32_t* error) {
    // The factor has to be tested first: a reduced job with equal formats would otherwise be read
    // at full size. ReduceBlock gets both descriptions and the palette, so that path serves
    // differing formats as well.
    if (job.factor > 1)
        ReadScanlinesReduced(job, error);
    else if (job.fileDesc.format == job.destinationDesc.format)
        ReadScanlines(job, error);
    else
        ReadScanlinesConverted(job, error);
}

void ReadWholeImage(CStream* stream, uint8_t* destination, const SSurfaceDesc& fileDesc,
                    const SSurfaceDesc& destinationDesc, int32_t encoding, const uint32_t* palette, int32_t factor,
                    const SProgress* progress, int32_t* error) {
    static const uint32_t kNoPalette[256] = {};
    int32_t pendingSkip = 0;
    // The initialisers follow the field order of ScanlineReadJob. firstCall is true and
    // pendingSkip may be a local, because this single call covers the whole picture.
    ScanlineReadJob job = {stream,   destination, destinationDesc.height, fileDesc,     destinationDesc, encoding,
                           palette ? palette : kNoPalette, std::max(factor, 1), true, &pendingSkip, progress};
    ReadScanlinesChosen(job, error);
}

void BmpWriteRows(CStream* stream, const uint8_t* source, int32_t rows, const SSurfaceDesc& sourceDesc,
                  const SSurfaceDesc& fileDesc, int32_t encoding, const uint32_t* palette, const SProgress* progress,
                  int32_t* error) {
    *error = 0;
    RowProgress report(progress, 7, rows);
    if (!report.Start(error))
        return;
    // Zeroed so that padding the conversion does not fill carries no heap leftovers to the coder:
    // three 24-bit pixels take 9 bytes of a 12-byte pitch.
    HeapBlock<uint8_t> row(fileDesc.pitch, HeapBlock<uint8_t>::kZeroed);
    PixelConvertFunc convert = PixelConvert[sourceDesc.format][fileDesc.format];
    int32_t pixels = std::min(sourceDesc.width, fileDesc.width);
    bool reversed = Reversed(sourceDesc, fileDesc);
    for (int32_t i = 0; i < rows; ++i) {
        // When the orientations differ, the last row of the strip is written first.
        const uint8_t* in = source + (reversed ? int64_t(rows - 1 - i) : int64_t(i)) * sourceDesc.pitch;
        convert(row.data, in, palette, pixels);
        kScanlineCoders[encoding].write(stream, row.data, fileDesc.width, fileDesc.pitch, fileDesc.pitch, error);
        // The error test comes first, so no progress call follows a failed write.
        if (*error || !report.After(i + 1, error))
            return;
    }
}

bool BmpWriteEndOfBitmap(CStream* stream, int32_t encoding, int32_t* error) {
    *error = 0;
    if (encoding == slBmpRLE8) {
        const uint8_t endOfBitmap[2] = {0, 1};
        StreamWriteBuf(stream, endOfBitmap, 2, error);
    }
    return *error == 0;
}

void BmpWriteScanlines(CStream* stream, const uint8_t* source, int32_t rows, const SSurfaceDesc& sourceDesc,
                       const SSurfaceDesc& fileDesc, int32_t encoding, const uint32_t* palette,
                       const SProgress* progress, int32_t* error) {
    BmpWriteRows(stream, source, rows, sourceDesc, fileDesc, encoding, palette, progress, error);
    // BmpWriteEndOfBitmap clears the error on entry, so calling it after a failed row would hide
    // the failure.
    if (*error == 0)
        BmpWriteEndOfBitmap(stream, encoding, error);
}

// The loader.

CBmpLoader* CBmpLoader::Create(const StrW& fileName, const SBmpHeader& header, const uint32_t* palette,
                               const SSurfaceDesc& destinationDesc, int32_t factor, int32_t* error) {
    *error = 0;
    CBmpLoader* loader = ObjectCreate<CBmpLoader>();
    if (!loader)
        return nullptr;
    loader->destinationDesc = destinationDesc;
    loader->factor = std::max(factor, 1);
    *error = BmpFileDescription(header, false, loader->fileDesc);
    if (*error == 0)
        *error = BmpFileEncoding(header, loader->fileDesc, loader->encoding);
    if (*error == 0) {
        // The loader keeps its own copy, so the caller's table need not outlive this call. Without
        // a palette the entries stay 0.
        if (palette)
            std::memcpy(loader->palette, palette, sizeof loader->palette);
        loader->stream.Open(fileName, kFileOpenRead, 65536, error);
    }
    if (*error == 0) {
        // Held in 64 bits for the comparison with the file size. An offset past the end is
        // reported here, before any row is read.
        int64_t offset = ReadLE32(header.bytes + bmp::kDataOffset);
        if (offset > loader->stream.GetSize())
            *error = files::kErrSeek;
        else
            loader->stream.Seek(offset, 0, error);
    }
    // All failures after the object exists meet here, where deleting the loader also disposes of
    // its stream.
    if (*error) {
        delete loader;
        return nullptr;
    }
    return loader;
}

// Strips must be read in file order, since the stream position, pendingSkip and firstCall carry
// the state from one call to the next. The row count comes from the argument, not from
// destinationDesc.height. A flip applies within each strip, so with a bottom-up file the first
// strip holds the bottom rows of the picture.
void CBmpLoader::Read(uint8_t* destination, int32_t rows, const SProgress* progress, int32_t* error) {
    ScanlineReadJob job = {&stream, destination, rows,    fileDesc,     destinationDesc, encoding,
                           palette, factor,      firstCall, &pendingSkip, progress};
    ReadScanlinesChosen(job, error);
    firstCall = false;
}

// The saver.

int32_t BmpCheckSave(PixelFormat sourceFormat, PixelFormat fileFormat, int32_t encoding) {
    // BmpFillHeader writes no colour masks, and a 16-bit BMP without masks is read as 5-5-5, so
    // this format would come back with wrong colours.
    if (fileFormat == pfR5G6B5)
        return kErrorUnsupportedPixelFormat;
    if (!PixelFormatIsValid(fileFormat))
        return kErrorUnsupportedPixelFormat;
    if (encoding < 0 || encoding > 2)
        return kErrorCompressionNotSupported;
    if (encoding == slBmpRLE4)
        throw CException(u"BmpWriteScanlineRLE4: not implemented");
    // The 8-bit run-length coder encodes bytes as palette indices: any other row would be garbage.
    if (encoding == slBmpRLE8 && fileFormat != pfP8)
        return kErrorCompressionNotSupported;
    // Validity is tested first, so PixelConvertSupported is asked only about valid formats.
    if (!PixelFormatIsValid(sourceFormat) || !PixelConvertSupported(sourceFormat, fileFormat))
        throw CException(u"Conversion not supported");
    return 0;
}

int32_t BmpFillHeader(SBmpHeader& header, const SSurfaceDesc& fileDesc, int32_t encoding) {
    uint32_t bits = PixelGetBits(fileDesc.format);
    // 4 bits give 16 entries and 8 bits give 256; deeper formats have no table.
    int32_t entries = bits <= 8 ? 1 << bits : 0;
    // Translates ScanlineEncoding into the compression codes of the BMP format, which number the
    // two run-length codes the other way round: slBmpRLE8 is 2 here and 1 in the file.
    static const uint32_t kCompression[3] = {0, 2, 1};
    // The colours-used field stays 0, which in a BMP means the full table for the bit depth and so
    // agrees with the returned count.
    std::memset(header.bytes, 0, sizeof header.bytes);
    header.bytes[0] = 'B';
    header.bytes[1] = 'M';
    // The pixels follow the 14-byte file header, the 40-byte information header and the table: 54
    // + 4 * 256 = 1078 for 8 bits.
    WriteLE32(header.bytes + bmp::kDataOffset, uint32_t(54 + 4 * entries));
    WriteLE32(header.bytes + bmp::kHeaderSize, 40);
    WriteLE32(header.bytes + bmp::kWidth, uint32_t(fileDesc.width));
    // A positive height marks the rows as bottom-up, matching the orientation of -1 set by
    // CBmpSaver::Create.
    WriteLE32(header.bytes + bmp::kHeight, uint32_t(fileDesc.height));
    WriteLE16(header.bytes + bmp::kPlanes, 1);
    WriteLE16(header.bytes + bmp::kBitCount, uint16_t(bits));
    WriteLE32(header.bytes + bmp::kCompression, kCompression[encoding]);
    // In pixels per metre, about 72 dots per inch.
    WriteLE32(header.bytes + bmp::kXResolution, 2835);
    WriteLE32(header.bytes + bmp::kYResolution, 2835);
    return entries;
}

CBmpSaver* CBmpSaver::Create(const StrW& fileName, const SSurfaceDesc& sourceDesc, int32_t height,
                             PixelFormat fileFormat, const uint32_t* palette, int32_t encoding, int32_t* error) {
    *error = BmpCheckSave(sourceDesc.format, fileFormat, encoding);
    // The height is that of the whole picture and comes as its own argument, because sourceDesc
    // may describe a single strip.
    if (*error == 0)
        *error = CheckImageSize(sourceDesc.width, height);
    if (*error)
        return nullptr;
    CBmpSaver* saver = ObjectCreate<CBmpSaver>();
    if (!saver)
        return nullptr;
    saver->encoding = encoding;
    // BMP rows are padded to 32 bits: 10 pixels of 24 bits take 30 bytes and get a pitch of 32.
    saver->fileDesc = {fileFormat, int32_t(CalcRowPitch(uint32_t(sourceDesc.width), PixelGetBits(fileFormat), 32)),
                       sourceDesc.width, height, -1};
    saver->sourceDesc = sourceDesc;
    int32_t entries = BmpFillHeader(saver->header, saver->fileDesc, encoding);
    if (palette && entries)
        std::memcpy(saver->palette, palette, size_t(entries) * 4);
    saver->stream.Open(fileName, kFileOpenCreate, 65536, error);
    // Until Finish the new file is dropped on close and an old file of that name stays.
    saver->stream.deleteOnClose = true;
    // This first header only reserves its place, with both size fields still 0; Finish writes it
    // again once the sizes are known.
    if (*error == 0 && StreamWriteBuf(&saver->stream, saver->header.bytes, 54, error)) {
        // Room for the largest table, 256 entries of 4 bytes.
        uint8_t table[1024];
        for (int32_t i = 0; i < entries; ++i)
            WriteLE32(table + 4 * i, saver->palette[i]);
        StreamWriteBuf(&saver->stream, table, 4 * entries, error);
    }
    // deleteOnClose is already set, so deleting the saver also drops the partly written file.
    if (*error) {
        delete saver;
        return nullptr;
    }
    return saver;
}

// Strips must come in file order, and the file is bottom-up: for a top-down source the strip with
// the picture's last rows goes first, and each strip is flipped within itself. Together the strips
// must hold the height given to Create, which is already in the header.
void CBmpSaver::Write(const uint8_t* source, int32_t rows, const SProgress* progress, int32_t* error) {
    *error = 0;
    if (!stream.IsOpen()) {
        *error = 0x10007; // finished: nothing more can be written
        return;
    }
    // A strip is not the end of the picture: the end-of-bitmap escape waits for Finish, since readers
    // stop at the first one.
    BmpWriteRows(&stream, source, rows, sourceDesc, fileDesc, encoding, palette, progress, error);
}

void CBmpSaver::Finish(int32_t* error) {
    *error = 0;
    if (!stream.IsOpen()) {
        *error = 0x10007;
        return;
    }
    // Once only, should a failed Finish be called again.
    if (!endWritten && !BmpWriteEndOfBitmap(&stream, encoding, error))
        return;
    endWritten = true;
    // Taken after the escape, so that both size fields include it. A 10 x 10 picture of 8 bits
    // without run-length coding has 1078 + 10 * 12 = 1198 bytes, of which 120 are the image size.
    int64_t size = stream.GetSize();
    WriteLE32(header.bytes + bmp::kFileSize, uint32_t(size));
    WriteLE32(header.bytes + bmp::kImageSize, uint32_t(size - ReadLE32(header.bytes + bmp::kDataOffset)));
    stream.Seek(0, 0, error);
    // Overwrites the same 54 bytes and leaves the colour table behind them untouched.
    if (*error == 0 && StreamWriteBuf(&stream, header.bytes, 54, error)) {
        // Cleared only once the final header is written, so an error in any earlier step leaves
        // the file marked for deletion. If Close fails, the mark is set again.
        stream.deleteOnClose = false;
        if (!stream.Close(false, error))
            stream.deleteOnClose = true;
    }
}
