// CBmp: pixel memory and layout, loading by extension, saving and reduction.
#include "bitmap/Bmp.h"

#include "bitmap/BmpFile.h"
#include "bitmap/ImageScale.h"
#include "bitmap/PcxFile.h"
#include "bitmap/PixelFormat.h"
#include "bitmap/TgaFile.h"
#include "foundation/core/Exception.h"
#include "foundation/io/BufferedFileStream.h"
#include "foundation/maths/Numeric.h"
#include "foundation/text/TextHelpers.h"
#include "platform/gdi/Gdi.h"

#include <algorithm>

namespace {

// Manages the pixel memory of both bitmap kinds as a DIB section and fills it from picture files.
// SetSize replaces the DIB and brings the pitch, the pixel pointer and the centre values in line
// with it. The three loaders read the file's header first, size the bitmap to the reduced picture
// and then decode into its pixels. A held device context must let go of the DIB before the DIB is
// deleted, which both SetSize and the destructor arrange.
constexpr int32_t kErrorUnknownFileType = 0x1001E;

// Folds only the letters of ext, so wanted must be given in lower case. The length test at the end
// refuses longer extensions: ".bmpx" matches all four characters of ".bmp" but has length 5.
bool ExtensionIs(const StrW& ext, const char* wanted) {
    int32_t i = 0;
    for (; wanted[i]; ++i) {
        if (i >= ext.length)
            return false;
        char16_t c = ext.chars[i];
        if (c >= 'A' && c <= 'Z')
            c = char16_t(c - 'A' + 'a');
        if (c != char16_t(wanted[i]))
            return false;
    }
    return i == ext.length;
}

} // namespace

namespace {

// The DIB description of a bitmap of this size and format: top-down, 96 dots per inch.
BITMAPINFOHEADER BitmapInfo(int32_t width, int32_t height, PixelFormat format) {
    BITMAPINFOHEADER info{};
    info.biSize = 40;
    info.biWidth = width;
    // A negative height tells GDI that row 0 comes first in memory.
    info.biHeight = -height;
    info.biPlanes = 1;
    info.biCompression = BI_RGB;
    // 96 dots per inch are 96 / 0.0254 = 3779.5 pixels per metre, rounded up.
    info.biXPelsPerMeter = info.biYPelsPerMeter = 3780;
    switch (format) {
    case pfX1R5G5B5:
    case pfA1R5G5B5:
        info.biBitCount = 16;
        break;
    case pfR8G8B8:
        info.biBitCount = 24;
        break;
    case pfX8R8G8B8:
    case pfA8R8G8B8:
        info.biBitCount = 32;
        break;
    default:
        throw CException(u"CBmp::InitBitmapInfo: unsupported pixel format");
    }
    info.biSizeImage = uint32_t(int64_t(width) * height * (info.biBitCount / 8));
    return info;
}

// Every IBmp of the engine is one of the two bitmaps.
uint8_t* BmpBits(IBmp* bitmap) {
    // The casts are unchecked: the pixel format alone decides, and anything but pfA1R5G5B5 is
    // taken as the 32-bit bitmap.
    if (bitmap->GetPixelFormat() == pfA1R5G5B5)
        return BmpOf(static_cast<IBmp16*>(bitmap))->GetBits();
    return BmpOf(static_cast<IBmp32*>(bitmap))->GetBits();
}

} // namespace

template <class I>
CBmpT<I>::~CBmpT() {
    // Gives back the hold that SetSize took through DCCreate.
    if (keepsDC && width >= 1 && height >= 1)
        DCRelease();
    // A context that a caller never released goes with the pixels it shows.
    if (dc) {
        SelectBitmap(dc, nullptr);
        DeleteDC(dc);
    }
    DeleteBitmap(dib);
}

template <class I>
uint32_t CBmpT<I>::GetDataSize(bool withObject) const {
    return uint32_t(pitch) * uint32_t(height) + (withObject ? uint32_t(sizeof(*this)) : 0);
}

template <class I>
void CBmpT<I>::SetSize(int32_t newWidth, int32_t newHeight) {
    if (newWidth == width && newHeight == height)
        return;
    const PixelFormat format = this->GetPixelFormat();
    BitmapInfo(1, 1, format); // an unsupported format changes nothing
    if (keepsDC && width > 0)
        DCRelease();
    // A context still held by a caller is kept and shows the new pixels.
    if (dc)
        SelectBitmap(dc, nullptr);
    DeleteBitmap(dib);
    dib = nullptr;
    bits = nullptr;
    width = newWidth;
    height = newHeight;
    // DIB rows are padded to 32 bits: 3 pixels of 16 bits take 6 bytes and get a pitch of 8.
    pitch = int32_t(CalcRowPitch(uint32_t(std::max(newWidth, 0)), PixelGetBits(format), 32));
    if (newWidth > 0) {
        dib = CreateDIBSection(BitmapInfo(newWidth, newHeight, format), &bits);
        if (!dib)
            throw CException(u"CBmp::SetSize: can't allocate DIB handle");
        if (dc)
            SelectBitmap(dc, dib);
        // Takes the lasting hold on a context for the new DIB; the next resize or the destructor
        // releases it.
        if (keepsDC)
            DCCreate();
    }
    // Pixel centres lie on whole numbers, so a width of 4 has its centre at 1.5, between columns 1
    // and 2.
    centreX = width * 0.5 - 0.5;
    centreY = height * 0.5 - 0.5;
    // A bitmap of 6 x 8 gives the root of 9 + 16, which is 5.
    halfDiagonal = SqrtD(width * 0.5 * (width * 0.5) + height * 0.5 * (height * 0.5));
}

template <class I>
void CBmpT<I>::LoadFromFile(const StrW& fileName, int32_t factor, bool withAlpha, SSurfaceDesc* fileDesc,
                            int32_t* error) {
    *error = 0;
    StrW ext = PathGetExt(fileName);
    // The extension alone picks the reader, whatever the file contains; withAlpha reaches only the
    // BMP loader.
    if (ExtensionIs(ext, ".bmp"))
        LoadFromBmpFile(fileName, factor, withAlpha, fileDesc, error);
    else if (ExtensionIs(ext, ".pcx") || ExtensionIs(ext, ".pcc") || ExtensionIs(ext, ".scr"))
        LoadFromPcxFile(fileName, factor, fileDesc, error);
    else if (ExtensionIs(ext, ".tga"))
        LoadFromTgaFile(fileName, factor, fileDesc, error);
    else
        *error = kErrorUnknownFileType;
}

template <class I>
void CBmpT<I>::LoadFromBmpFile(const StrW& fileName, int32_t factor, bool withAlpha, SSurfaceDesc* fileDesc,
                               int32_t* error) {
    // factor is a divisor below, so 0 and negative values count as 1.
    factor = std::max(factor, 1);
    CBufferedFileStream stream(fileName, kFileOpenRead, 16384, error);
    if (*error)
        return;
    SBmpHeader header;
    uint32_t palette[256];
    BmpReadHeader(&stream, header, palette, error);
    SSurfaceDesc file;
    // The description's result code goes straight into *error; the short circuit keeps an earlier
    // read error from being overwritten.
    if (*error || (*error = BmpFileDescription(header, withAlpha, file)) != 0)
        return;
    // Whole division drops the remainder: 1023 columns at factor 4 become 255.
    SetSize(file.width / factor, file.height / factor);
    SSurfaceDesc own;
    GetSurfaceDesc(own);
    BmpLoadFromStream(&stream, header, palette, factor, withAlpha, bits, own, fileDesc, nullptr, error);
}

template <class I>
void CBmpT<I>::LoadFromPcxFile(const StrW& fileName, int32_t factor, SSurfaceDesc* fileDesc, int32_t* error) {
    factor = std::max(factor, 1);
    SPcxHeader header;
    // Zeroed so that entries the header reader does not set have a defined value.
    uint32_t palette[256] = {};
    PcxLoadHeader(fileName, header, palette, error);
    SSurfaceDesc file;
    int32_t encoding;
    if (*error || (*error = PcxFileDescription(header, file, encoding)) != 0)
        return;
    SetSize(file.width / factor, file.height / factor);
    SSurfaceDesc own;
    GetSurfaceDesc(own);
    PcxLoad(fileName, header, palette, factor, bits, own, fileDesc, error);
}

template <class I>
void CBmpT<I>::LoadFromTgaFile(const StrW& fileName, int32_t factor, SSurfaceDesc* fileDesc, int32_t* error) {
    factor = std::max(factor, 1);
    STgaHeader header;
    uint32_t palette[256] = {};
    TgaLoadHeader(fileName, header, palette, error);
    SSurfaceDesc file;
    int32_t encoding;
    int64_t offset;
    if (*error || (*error = TgaFileDescription(header, file, encoding, offset)) != 0)
        return;
    SetSize(file.width / factor, file.height / factor);
    SSurfaceDesc own;
    GetSurfaceDesc(own);
    TgaLoad(fileName, header, palette, factor, bits, own, fileDesc, error);
}

template <class I>
void CBmpT<I>::SaveToBmpFile(const StrW& fileName, PixelFormat fileFormat, int32_t compression,
                             int32_t* error) {
    SSurfaceDesc own;
    GetSurfaceDesc(own);
    BmpSave(fileName, bits, own, fileFormat, nullptr, compression, nullptr, error);
}

template <class I>
void CBmpT<I>::ScaleDown(IBmp* dest, int32_t factor, bool keepPartial) {
    factor = std::max(factor, 1);
    int32_t w = width / factor, h = height / factor;
    // The remainders say whether a partial column or row is left: width 10 at factor 4 gives w = 2
    // and rx = 2, and keepPartial raises w to 3.
    int32_t rx = width % factor, ry = height % factor;
    if (keepPartial) {
        w += rx != 0;
        h += ry != 0;
    } else {
        rx = ry = 0;
    }
    // dest has to be another bitmap: a new size here would replace the pixels still to be read.
    dest->SetSize(w, h);
    SSurfaceDesc to, from;
    dest->GetSurfaceDesc(to);
    GetSurfaceDesc(from);
    // A factor above the width or height gives 0 without keepPartial, and then there is nothing to
    // scale.
    if (w > 0 && h > 0)
        ImageScale(BmpBits(dest), to, bits, from, nullptr, factor, rx != 0, ry != 0);
}

template class CBmpT<IBmp16>;
template class CBmpT<IBmp32>;
