// D3DX texture and surface loading and saving: stb_image for PNG, JPEG, BMP, TGA and HDR, our own
// DDS reader and writer, and surface-to-surface and memory-to-surface loads.
#include "platform/d3d9/D3DX9.h"

#include "platform/PosixPath.h"
#include "platform/d3d9/D3D9Faults.h"
#include "platform/d3d9/DdsFile.h"
#include "platform/d3d9/PixelCodec.h"
#include "platform/d3d9/SaveFile.h"
#include "platform/d3d9/D3D9Raw.h"
#include "platform/d3d9/RefCounted.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace d3d9 {
namespace {

// A reference-counted ID3DXBuffer whose memory is a vector. The pointer handed out by
// GetBufferPointer stays valid while the object lives and bytes is not resized, so code that fills
// a buffer should set its size through the constructor.
class SoftBuffer : public RefCounted<ID3DXBuffer> {
public:
    // The vector constructor sets the new bytes to zero, so a fresh buffer has defined contents
    // before anyone writes to it.
    explicit SoftBuffer(uint32_t size) : bytes(size) {}
    void* GetBufferPointer() override { return bytes.data(); }
    uint32_t GetBufferSize() override { return uint32_t(bytes.size()); }
    std::vector<uint8_t> bytes;
};

// Reads a file into bytes and reports failure for a null name, a path that is not a regular file,
// or a stream that cannot be opened. An empty regular file counts as read; LoadImageBytes then
// rejects it because no decoder recognises it.
bool ReadWholeFile(const char16_t* file, std::vector<uint8_t>& bytes) {
    if (!file)
        return false;
    const auto path = platform::ResolvePath(file);
    // A folder opens as a stream whose first read throws: only regular files are image files.
    std::error_code ignored;
    // The overload with an error code returns false for a missing or unreachable path instead of
    // throwing, so such a path takes the same exit as a folder.
    if (!std::filesystem::is_regular_file(path, ignored))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return false;
    }
    return !in.bad();
}

// A decoded image file: either DDS surfaces, or one level of RGBA floats.
struct LoadedImage {
    D3DXIMAGE_INFO info{};
    // Surfaces are ordered face by face, with the levels of a face together: the index is face *
    // levels + level. For a plain or volume texture that is just the level.
    DdsImage dds;
    // Chooses which of the two pixel members holds data. Code that needs pixels must test it
    // first, since rgba stays empty for a DDS file.
    bool isDds = false;
    std::vector<float> rgba; // non-DDS: width × height × 4
};

// The kind a file's extension names (any case); BMP for others.
D3DXIMAGE_FILEFORMAT KindOfName(const char16_t* file) {
    // LoadImageBytes asks for this after DDS, PFM and HDR content has been recognised by its
    // bytes, so those kinds need no case here. The name decides even when the content differs: a
    // PNG named x.jpg is reported as JPG.
    std::string path = platform::ResolvePath(file);
    size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    // The cast to unsigned char matters because tolower is undefined for negative values, which a
    // plain char holding a non-ASCII byte can have.
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "png")
        return D3DXIFF_PNG;
    if (ext == "jpg" || ext == "jpeg")
        return D3DXIFF_JPG;
    if (ext == "tga")
        return D3DXIFF_TGA;
    return ext == "dib" ? D3DXIFF_DIB : D3DXIFF_BMP;
}

// Portable float maps: "PF" (RGB) or "Pf" (grey), width and height, a scale whose sign gives the byte
// order, then rows of 32-bit floats from the bottom up.
bool ReadPfm(const std::vector<uint8_t>& bytes, LoadedImage& image, bool pixelsToo) {
    // Fills info from the header, and the pixels too when pixelsToo is set. Returns false for a
    // malformed header or too little data; the size is checked even when just the header is
    // wanted.
    if (bytes.size() < 3 || bytes[0] != 'P' || (bytes[1] != 'F' && bytes[1] != 'f'))
        return false;
    const int channels = bytes[1] == 'F' ? 3 : 1;
    size_t at = 2;
    // Skips white space, then collects up to 32 characters. Whatever exceeds that limit is left
    // for the next call, so an overlong number spoils the header instead of growing the string.
    // The cursor `at` is shared by the calls, which must therefore follow the order of the header.
    auto token = [&](std::string& out) {
        while (at < bytes.size() && std::isspace(bytes[at]))
            ++at;
        out.clear();
        while (at < bytes.size() && !std::isspace(bytes[at]) && out.size() < 32)
            out.push_back(char(bytes[at++]));
        return !out.empty();
    };
    std::string w, h, scale;
    // After the scale there must be at least one more byte, the separator that is stepped over
    // next. This keeps `at` no larger than the size, so the later subtraction cannot wrap.
    if (!token(w) || !token(h) || !token(scale) || at >= bytes.size())
        return false;
    ++at; // the single white-space character before the data
    char* end = nullptr;
    long width = std::strtol(w.c_str(), &end, 10);
    // A character left at end means the token was not a pure number, such as "12x". A value too
    // long for strtol comes back as LONG_MAX and fails the upper limit.
    if (*end || width <= 0 || width > 16384)
        return false;
    long height = std::strtol(h.c_str(), &end, 10);
    if (*end || height <= 0 || height > 16384)
        return false;
    // Zero has no usable sign, and strtod also accepts words such as "inf" and "nan", hence the
    // three tests. The sign picks the byte order; the magnitude is not applied to the pixels.
    double factor = std::strtod(scale.c_str(), &end);
    if (*end || factor == 0 || !std::isfinite(factor))
        return false;
    const bool bigEndian = factor > 0;
    // Computed in 64 bits because the largest accepted colour map, 16384 x 16384 x 3 x 4, needs
    // 3221225472 bytes, more than a signed 32-bit number holds.
    const uint64_t needed = uint64_t(width) * uint64_t(height) * uint64_t(channels) * 4;
    if (needed > bytes.size() - at)
        return false;
    image.info = {uint32_t(width), uint32_t(height), 1, 1, D3DFMT_A32B32G32R32F, D3DRTYPE_TEXTURE, D3DXIFF_PFM};
    if (!pixelsToo)
        return true;
    // Filling with 1.0 gives each pixel an opaque alpha, which the file does not carry; the loops
    // below overwrite just the colour.
    image.rgba.assign(size_t(width) * size_t(height) * 4, 1.0f);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                // Turns the rows over: output row 0 comes from the last row in the file. In a 2 x
                // 2 colour map, blue of the top right pixel is at ((1 * 2 + 1) * 3 + 2) * 4 = 44,
                // the last float of 48 bytes.
                const uint8_t* p = bytes.data() + at + ((uint64_t(height - 1 - y) * uint64_t(width) + uint64_t(x)) *
                                                            uint64_t(channels) + uint64_t(c)) * 4;
                uint32_t bits = bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                                          : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                float value;
                // The bits are assembled as an integer and then copied, because the data need not
                // be aligned for a float and a pointer cast would break the aliasing rules.
                std::memcpy(&value, &bits, 4);
                float* pixel = &image.rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                // A grey map has one value per pixel, which is spread over red, green and blue.
                if (channels == 1)
                    pixel[0] = pixel[1] = pixel[2] = value;
                else
                    pixel[c] = value;
            }
    return true;
}

// stb_image 2.27 writes past its Huffman size table when a JPEG's table declares more than 256
// codes, and reads far past its symbol table when a scan selects a table never defined; such files
// are refused here first. The walk covers every segment, also those between the
// scans of a progressive file.
bool JpegHuffmanTablesFit(const std::vector<uint8_t>& b) {
    size_t at = 0; // the start marker may follow fill bytes, as stb_image accepts
    while (at < b.size() && b[at] == 0xFF)
        ++at;
    if (at == 0 || at >= b.size() || b[at] != 0xD8)
        return true; // not a JPEG
    ++at;
    uint32_t defined = 0; // bit 4 * class + table of the Huffman tables met so far
    bool progressive = false;
    // A segment needs four bytes, two for the marker and two for the length. A shorter rest ends
    // the walk and the file is accepted.
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF)
            return false;
        const uint8_t marker = b[at + 1];
        // Moves by one byte, not two, because the second 0xFF may itself be the start of the real
        // marker.
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD9)
            return true;
        // These markers (TEM, the restart markers and a repeated start of image) stand alone.
        // Reading a length after them would take the next marker's bytes for a size.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        // The length is big-endian and counts its own two bytes but not the marker. Less than 2 is
        // therefore impossible, and the segment ends at at + 2 + length.
        const size_t length = size_t(b[at + 2]) << 8 | b[at + 3];
        if (length < 2 || at + 2 + length > b.size())
            return false;
        // 0xC2 is the progressive frame header. It precedes the scans, so the flag is known by the
        // time a scan is examined.
        if (marker == 0xC2)
            progressive = true;
        // One segment may define several tables back to back, so the inner loop continues until
        // the segment's end.
        if (marker == 0xC4) {
            size_t p = at + 4, end = at + 2 + length;
            while (p < end) {
                // A table starts with one byte for class and number, then 16 counts, 17 bytes in
                // all. The class is 0 for DC or 1 for AC, and the number is 0 to 3.
                if (end - p < 17 || (b[p] >> 4) > 1 || (b[p] & 15) > 3)
                    return false;
                // For example, the byte 0x11 is AC table 1 and sets bit 1 * 4 + 1 = 5, while 0x02
                // is DC table 2 and sets bit 2.
                defined |= 1u << ((b[p] >> 4) * 4 + (b[p] & 15));
                size_t codes = 0;
                for (size_t i = 1; i <= 16; ++i)
                    codes += b[p + i];
                // The sum of the 16 counts is the number of symbol bytes that follow. They must
                // fit in the segment; the subtraction cannot wrap because at least 17 bytes were
                // found above.
                if (codes > 256 || end - p - 17 < codes)
                    return false;
                p += 17 + codes;
            }
        }
        // The decoder reads a scan's tables unchecked: each one the scan selects must have been defined
        // (a progressive scan reads the DC tables when it starts at coefficient 0, else the AC tables).
        if (marker == 0xDA) {
            // A scan header holds the length, a component count, two bytes per component and three
            // closing bytes. That makes 6 + 2 * components, or 12 for three components.
            const size_t components = length >= 3 ? b[at + 4] : 0;
            if (components == 0 || length < 6 + 2 * components)
                return false;
            // The first byte after the component list is the coefficient at which the scan starts.
            // Zero means a progressive scan carries DC values.
            const bool dcScan = b[at + 5 + 2 * components] == 0;
            for (size_t k = 0; k < components; ++k) {
                // The second byte of each component pair selects the tables, DC in the upper four
                // bits and AC in the lower. 0x10 means DC table 1 and AC table 0.
                const uint8_t dc = b[at + 6 + 2 * k] >> 4, ac = b[at + 6 + 2 * k] & 15;
                if (dc > 3 || ac > 3)
                    return false;
                if ((!progressive || dcScan) && !(defined & (1u << dc)))
                    return false;
                // AC tables occupy bits 4 to 7 of defined, hence the added 4. A scan that is not
                // progressive needs both kinds, so both tests apply to it.
                if ((!progressive || !dcScan) && !(defined & (1u << (4 + ac))))
                    return false;
            }
        }
        at += 2 + length;
        if (marker == 0xDA) { // entropy-coded data runs to the next marker that is not a restart
            // A 0xFF followed by 0x00 is a data byte that was escaped, and 0xD0 to 0xD7 are
            // restart markers inside the data; both belong to the scan. The loop stops on the 0xFF
            // of the next marker, which is where the outer loop expects to stand.
            while (at + 1 < b.size() && !(b[at] == 0xFF && b[at + 1] != 0x00 && !(b[at + 1] >= 0xD0 && b[at + 1] <= 0xD7)))
                ++at;
        }
    }
    return true;
}

// The kind of a file held in memory, by its first bytes (stb_image reads all of them alike).
D3DXIMAGE_FILEFORMAT KindOfBytes(const std::vector<uint8_t>& bytes) {
    if (bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G')
        return D3DXIFF_PNG;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        return D3DXIFF_JPG;
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return D3DXIFF_BMP;
    return D3DXIFF_TGA;
}

// `file` names the file for its extension; null for images held in memory.
HRESULT LoadImageBytes(const std::vector<uint8_t>& bytes, const char16_t* file, LoadedImage& image, bool pixelsToo);

// An unreadable file gives D3DERR_NOTAVAILABLE, while a readable file with bad content gives
// D3DXERR_INVALIDDATA from LoadImageBytes, so callers can tell the two apart.
HRESULT LoadImageFile(const char16_t* file, LoadedImage& image, bool pixelsToo) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(file, bytes))
        return D3DERR_NOTAVAILABLE;
    return LoadImageBytes(bytes, file, image, pixelsToo);
}

HRESULT LoadImageBytes(const std::vector<uint8_t>& bytes, const char16_t* file, LoadedImage& image, bool pixelsToo) {
    // The formats handled by our own readers are tested first, and what remains goes to stb_image.
    // A DDS file is read completely even when pixelsToo is false; the cube and volume loaders rely
    // on this.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "DDS ", 4) == 0) {
        if (DdsRead(bytes.data(), bytes.size(), image.dds) != DdsError::None)
            return D3DXERR_INVALIDDATA;
        image.isDds = true;
        image.info = {image.dds.width, image.dds.height, image.dds.depth, image.dds.levels, image.dds.format,
                      image.dds.type, D3DXIFF_DDS};
        return D3D_OK;
    }
    if (bytes.size() >= 2 && bytes[0] == 'P' && (bytes[1] == 'F' || bytes[1] == 'f'))
        return ReadPfm(bytes, image, pixelsToo) ? D3D_OK : D3DXERR_INVALIDDATA;
    // stb_image takes the length as an int, so larger data is refused before the casts below. The
    // JPEG check has to stay ahead of the first stb_image call.
    if (bytes.size() > size_t(INT32_MAX) || !JpegHuffmanTablesFit(bytes))
        return D3DXERR_INVALIDDATA;
    int w = 0, h = 0, channels = 0;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    // This reads just the header, which is enough for info. The limit of 16384 per side also
    // bounds the pixel count computed further down.
    if (!stbi_info_from_memory(data, int(bytes.size()), &w, &h, &channels) || w <= 0 || h <= 0 || w > 16384 ||
        h > 16384)
        return D3DXERR_INVALIDDATA;
    const bool hdr = stbi_is_hdr_from_memory(data, int(bytes.size())) != 0;
    // HDR content wins over the name. Otherwise the extension decides for files, and the first
    // bytes decide for images in memory, which have no name.
    const D3DXIMAGE_FILEFORMAT kind = hdr ? D3DXIFF_HDR : file ? KindOfName(file) : KindOfBytes(bytes);
    // stb_image counts 2 channels for grey with alpha and 4 for RGBA; 1 and 3 have no alpha and
    // are reported as X8R8G8B8.
    const bool alpha = channels == 2 || channels == 4;
    D3DFORMAT format = hdr ? D3DFMT_A32B32G32R32F : alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    image.info = {uint32_t(w), uint32_t(h), 1, 1, format, D3DRTYPE_TEXTURE, kind};
    if (!pixelsToo)
        return D3D_OK;
    // The pixel memory is taken once the decoder has the pixels: a header alone may claim 16384 x 16384.
    const size_t count = size_t(w) * h * 4;
    if (hdr) {
        // The final 4 asks for RGBA whatever the file holds, so the result has count floats. The
        // channels variable still receives the number in the file.
        float* pixels = stbi_loadf_from_memory(data, int(bytes.size()), &w, &h, &channels, 4);
        if (!pixels)
            return D3DXERR_INVALIDDATA;
        image.rgba.assign(pixels, pixels + count);
        // The decoder's memory belongs to the caller, so it is released here once the pixels have
        // been copied, as in the 8-bit branch.
        stbi_image_free(pixels);
    } else {
        // This call delivers 8 bits per channel, so a 16-bit PNG is reduced to that depth before
        // it becomes floats.
        stbi_uc* pixels = stbi_load_from_memory(data, int(bytes.size()), &w, &h, &channels, 4);
        if (!pixels)
            return D3DXERR_INVALIDDATA;
        image.rgba.resize(count);
        // Maps 0 to 255 onto 0.0 to 1.0, the range in which all later conversion, colour keying
        // and filtering work.
        for (size_t i = 0; i < count; ++i)
            image.rgba[i] = float(pixels[i]) / 255.0f;
        stbi_image_free(pixels);
    }
    return D3D_OK;
}

// Rounds up: 300 gives 512, 256 stays 256, and 0 gives 1.
uint32_t NextPowerOfTwo(uint32_t v) {
    uint32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// Zero and D3DX_DEFAULT round the file's size up to a power of two, so a 600 x 400 image asks for
// 1024 x 512. D3DX_DEFAULT_NONPOW2 and D3DX_FROM_FILE keep the file's size, and any other value is
// taken literally.
uint32_t ChooseSize(uint32_t requested, uint32_t fromFile) {
    if (requested == 0 || requested == D3DX_DEFAULT)
        return NextPowerOfTwo(fromFile);
    if (requested == D3DX_DEFAULT_NONPOW2 || requested == D3DX_FROM_FILE)
        return fromFile;
    return requested;
}

// The pixels of one DDS level as RGBA floats.
std::vector<float> DdsLevelRgba(const DdsImage& dds, uint32_t surface, uint32_t w, uint32_t h, uint32_t slice = 0) {
    // The w and h passed in must be those of the chosen level, since the row size and the slice
    // offset are derived from them. DDS rows and slices are taken as packed without gaps.
    std::vector<float> rgba(size_t(w) * h * 4);
    const uint8_t* base = dds.surfaces[surface].data() + size_t(slice) * RowPitch(dds.format, w) * RowCount(dds.format, h);
    // The output pitch is w * 16 because a pixel is four floats of 4 bytes each.
    ConvertPixels(dds.format, base, int32_t(RowPitch(dds.format, w)), D3DFMT_A32B32G32R32F,
                  reinterpret_cast<uint8_t*>(rgba.data()), int32_t(w * 16), w, h);
    return rgba;
}

// RGBA floats of w x h pixels as a store of their own.
PixelStore RgbaStore(const std::vector<float>& rgba, uint32_t w, uint32_t h) {
    // Makes a copy, so the store does not depend on the life of rgba. It exists because
    // StretchPixels takes its source as a store.
    PixelStore store;
    store.format = D3DFMT_A32B32G32R32F;
    store.width = w;
    store.height = h;
    store.pitch = int32_t(w * 16);
    store.bytes.assign(reinterpret_cast<const uint8_t*>(rgba.data()),
                       reinterpret_cast<const uint8_t*>(rgba.data()) + rgba.size() * 4);
    return store;
}

// Writes RGBA floats into a store, resized with bilinear filtering when the sizes differ.
void FillStoreFromRgba(PixelStore& store, const std::vector<float>& rgba, uint32_t w, uint32_t h, uint32_t slice = 0) {
    // The sizes w and h describe rgba, not the store. Scaling happens in floats and the conversion
    // to the store's format comes last, so filtering does not work on values already rounded or
    // block-encoded.
    const PixelStore source = RgbaStore(rgba, w, h);
    const uint8_t* base = source.bytes.data();
    // The offset is computed in 64 bits so that a deep slice does not overflow a 32-bit product.
    uint8_t* dest = store.bytes.data() + int64_t(slice) * store.slicePitch;
    if (w == store.width && h == store.height) {
        ConvertPixels(D3DFMT_A32B32G32R32F, base, source.pitch, store.format, dest, store.pitch, w, h);
        return;
    }
    PixelStore scaled;
    // The intermediate store has the target's size, which is why the target's bounds can serve as
    // its rectangle in the next call.
    scaled.Allocate(D3DFMT_A32B32G32R32F, store.width, store.height, 1);
    StretchPixels(source, source.Bounds(), scaled, store.Bounds(), true);
    ConvertPixels(D3DFMT_A32B32G32R32F, scaled.bytes.data(), scaled.pitch, store.format, dest, store.pitch,
                  store.width, store.height);
}

D3DFORMAT ChooseFormat(IDirect3DDevice9* device, D3DFORMAT requested, D3DFORMAT fromFile, uint32_t usage,
                       D3DPOOL pool) {
    // Resolves the requested format, then asks the device whether it allows it for this usage. A
    // refusal, or a device without the raw interface, falls back to A8R8G8B8, and the caller then
    // converts the pixels. The scratch pool skips the question and takes the format as it is.
    D3DFORMAT f = (requested == D3DFMT_UNKNOWN || requested == D3DFMT_FROM_FILE) ? fromFile : requested;
    ID3D9Raw* raw = RawOf(device);
    if (pool == D3DPOOL_SCRATCH || (raw && raw->RawFormatAllowed(usage, D3DRTYPE_TEXTURE, f)))
        return f;
    return D3DFMT_A8R8G8B8;
}

// The pixels of a surface through the raw interface; null for a device that gives none. The surface
// level or face lives as long as its texture.
PixelStore* StoreOf(IDirect3DSurface9* surface) {
    ID3D9Raw* raw = RawOf(surface);
    return raw ? raw->RawPixels(0) : nullptr;
}

// GetSurfaceLevel adds a reference, which is dropped again before returning. The pointer therefore
// stays good only as long as the caller holds the texture, and the caller must not free it.
PixelStore* LevelStore(IDirect3DTexture9* texture, uint32_t level) {
    IDirect3DSurface9* surface = nullptr;
    if (texture->GetSurfaceLevel(level, &surface) != D3D_OK)
        return nullptr;
    PixelStore* store = StoreOf(surface);
    surface->Release();
    return store;
}

// Works like LevelStore, with a face in addition to the level.
PixelStore* FaceStore(IDirect3DCubeTexture9* texture, uint32_t face, uint32_t level) {
    IDirect3DSurface9* surface = nullptr;
    if (texture->GetCubeMapSurface(D3DCUBEMAP_FACES(face), level, &surface) != D3D_OK)
        return nullptr;
    PixelStore* store = StoreOf(surface);
    surface->Release();
    return store;
}

// Volumes are asked through the texture itself, so the level goes to RawPixels directly; surfaces
// stand for one level and are asked for index 0.
PixelStore* VolumeStore(IDirect3DVolumeTexture9* texture, uint32_t level) {
    ID3D9Raw* raw = RawOf(texture);
    return raw ? raw->RawPixels(level) : nullptr;
}

// The result goes to the device's create calls, where 0 means the full chain down to the smallest
// level. Loaders therefore loop over GetLevelCount of the finished texture and not over this
// number.
uint32_t ChooseLevels(uint32_t requested, uint32_t fromFile) {
    if (requested == D3DX_FROM_FILE)
        return fromFile;
    if (requested == D3DX_DEFAULT)
        return 0;
    return requested;
}

// Through stb's writers, or our own for the float and plain pixel maps. Empty on failure.
std::vector<uint8_t> EncodeRgba8(D3DXIMAGE_FILEFORMAT kind, uint32_t w, uint32_t h, const std::vector<float>& rgba) {
    std::vector<uint8_t> out;
    int ok = 0;
    if (kind == D3DXIFF_HDR) {
        // AppendToBytes receives the address of out as its context and is called by the writer
        // with pieces of the file, which collect in the vector.
        ok = stbi_write_hdr_to_func(AppendToBytes, &out, int(w), int(h), 4, rgba.data());
    } else if (kind == D3DXIFF_PFM || kind == D3DXIFF_PPM) {
        char header[64];
        // The negative scale declares little-endian floats, which agrees with copying the floats'
        // memory unswapped on a little-endian machine. ReadPfm reads the same layout back.
        int length = kind == D3DXIFF_PFM ? std::snprintf(header, sizeof header, "PF\n%u %u\n-1.0\n", w, h)
                                         : std::snprintf(header, sizeof header, "P6\n%u %u\n255\n", w, h);
        out.assign(header, header + length);
        if (kind == D3DXIFF_PFM) {
            // The test comes before the decrement, so the unsigned counter ends cleanly: with h =
            // 2 the rows are 1, then 0.
            for (uint32_t y = h; y-- > 0;) // bottom row first
                for (uint32_t x = 0; x < w; ++x) {
                    const auto* pixel = reinterpret_cast<const uint8_t*>(&rgba[(size_t(y) * w + x) * 4]);
                    // Copies red, green and blue and leaves alpha out, as the "PF" header promises
                    // three channels.
                    out.insert(out.end(), pixel, pixel + 3 * sizeof(float));
                }
        } else {
            for (size_t i = 0; i < size_t(w) * h; ++i)
                for (int c = 0; c < 3; ++c)
                    out.push_back(uint8_t(std::lround(std::clamp(rgba[i * 4 + c], 0.0f, 1.0f) * 255)));
        }
        ok = 1;
    } else {
        std::vector<uint8_t> bytes(rgba.size());
        for (size_t i = 0; i < rgba.size(); ++i)
            bytes[i] = uint8_t(std::lround(std::clamp(rgba[i], 0.0f, 1.0f) * 255));
        switch (kind) {
        case D3DXIFF_PNG:
            // The PNG writer wants the length of a row in bytes, w * 4; the other stb writers used
            // here expect packed rows.
            ok = stbi_write_png_to_func(AppendToBytes, &out, int(w), int(h), 4, bytes.data(), int(w * 4));
            break;
        case D3DXIFF_JPG: ok = stbi_write_jpg_to_func(AppendToBytes, &out, int(w), int(h), 4, bytes.data(), 95); break;
        case D3DXIFF_TGA: ok = stbi_write_tga_to_func(AppendToBytes, &out, int(w), int(h), 4, bytes.data()); break;
        case D3DXIFF_BMP: case D3DXIFF_DIB:
            ok = stbi_write_bmp_to_func(AppendToBytes, &out, int(w), int(h), 4, bytes.data());
            break;
        default: break;
        }
    }
    // Drops whatever a failing writer had already produced, so that an empty vector is a reliable
    // sign of failure. A kind without a case above ends here too, because ok is still 0.
    if (!ok)
        out.clear();
    return out;
}

bool SaveRgba8(const char16_t* file, D3DXIMAGE_FILEFORMAT kind, uint32_t w, uint32_t h,
               const std::vector<float>& rgba) {
    // Encoding finishes in memory before the file is touched, so a failed or unsupported encoding
    // does not reach SaveBytesToFile.
    std::vector<uint8_t> bytes = EncodeRgba8(kind, w, h, rgba);
    return !bytes.empty() && SaveBytesToFile(file, bytes);
}

bool SaveBytes(const char16_t* file, const std::vector<uint8_t>& bytes) { return SaveBytesToFile(file, bytes); }

// The reverse of FillStoreFromRgba for one slice, without scaling. It goes by the store's own
// pitch, so padding at the row ends does not reach the result.
std::vector<float> StoreRgba(const PixelStore& s, uint32_t slice = 0) {
    std::vector<float> rgba(size_t(s.width) * s.height * 4);
    ConvertPixels(s.format, s.bytes.data() + int64_t(slice) * s.slicePitch, s.pitch, D3DFMT_A32B32G32R32F,
                  reinterpret_cast<uint8_t*>(rgba.data()), int32_t(s.width * 16), s.width, s.height);
    return rgba;
}

// Appends the slices row by row and drops any padding: with a pitch of 256 and rows of 200 bytes,
// 200 bytes per row are written. RowCount is used instead of the height because a row of a block
// format covers several pixel lines.
void CopyStoreToDds(const PixelStore& s, std::vector<uint8_t>& out) {
    uint32_t rowBytes = RowPitch(s.format, s.width), rows = RowCount(s.format, s.height);
    for (uint32_t z = 0; z < s.depth; ++z)
        for (uint32_t y = 0; y < rows; ++y) {
            const uint8_t* row = s.bytes.data() + int64_t(z) * s.slicePitch + int64_t(y) * s.pitch;
            out.insert(out.end(), row, row + rowBytes);
        }
}

// The mirror of CopyStoreToDds: packed rows go in, and the store's own pitches place them. No size
// or format is compared here, so the caller must make sure that the data describes a level of the
// same format and dimensions as the store.
void CopyDdsToStore(const std::vector<uint8_t>& in, PixelStore& s) {
    uint32_t rowBytes = RowPitch(s.format, s.width), rows = RowCount(s.format, s.height);
    size_t at = 0;
    for (uint32_t z = 0; z < s.depth; ++z)
        for (uint32_t y = 0; y < rows; ++y, at += rowBytes)
            std::memcpy(s.bytes.data() + int64_t(z) * s.slicePitch + int64_t(y) * s.pitch, in.data() + at, rowBytes);
}

} // namespace
} // namespace d3d9

using namespace d3d9;

HRESULT D3DXCreateBuffer(uint32_t size, ID3DXBuffer** buffer) {
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = new SoftBuffer(size);
    return D3D_OK;
}

// Width and height are written after the conversion has succeeded, so on failure they keep their
// old values. The result is packed, with one 0xAARRGGBB number per pixel and no padding between
// rows.
HRESULT LoadImageFileArgb8(const char16_t* file, uint32_t* width, uint32_t* height, std::vector<uint32_t>& pixels) {
    if (!file || !width || !height)
        return D3DERR_INVALIDCALL;
    LoadedImage image;
    HRESULT hr = LoadImageFile(file, image, true);
    if (D3DFailed(hr))
        return hr;
    const uint32_t w = image.info.Width, h = image.info.Height;
    // A volume or cube file gives its first face's first level, as a texture load of it would.
    std::vector<float> rgba = image.isDds ? DdsLevelRgba(image.dds, 0, w, h) : std::move(image.rgba);
    pixels.assign(size_t(w) * h, 0);
    if (!ConvertPixels(D3DFMT_A32B32G32R32F, reinterpret_cast<const uint8_t*>(rgba.data()), int32_t(w * 16),
                       D3DFMT_A8R8G8B8, reinterpret_cast<uint8_t*>(pixels.data()), int32_t(w * 4), w, h))
        return D3DXERR_INVALIDDATA;
    *width = w;
    *height = h;
    return D3D_OK;
}

HRESULT D3DXGetImageInfoFromFileW(const char16_t* file, D3DXIMAGE_INFO* info) {
    D3D9_HOOK("D3DXGetImageInfoFromFileW");
    if (!file || !info)
        return D3DERR_INVALIDCALL;
    LoadedImage image;
    // Passing false stops after the header for files that stb_image or ReadPfm handles, so a query
    // does not pay for decoding. The caller's info is left alone when this fails.
    HRESULT hr = LoadImageFile(file, image, false);
    if (D3DFailed(hr))
        return hr;
    *info = image.info;
    return D3D_OK;
}

namespace d3d9 {
namespace {

// Shared by the file and memory loaders. It creates the texture and then fills the levels in
// rising order by one of three routes: an unchanged copy, the file's pixels through floats, or a
// reduction of the level above.
HRESULT TextureFromImage(IDirect3DDevice9* device, LoadedImage& image, uint32_t width, uint32_t height,
                         uint32_t mipLevels, uint32_t usage, D3DFORMAT format, D3DPOOL pool, D3DCOLOR colorKey,
                         D3DXIMAGE_INFO* info, IDirect3DTexture9** texture) {
    // A cube or volume file is refused because its surface list would be misread as the levels of
    // a flat texture.
    if (image.isDds && image.dds.type != D3DRTYPE_TEXTURE)
        return D3DXERR_INVALIDDATA;
    uint32_t w = ChooseSize(width, image.info.Width), h = ChooseSize(height, image.info.Height);
    D3DFORMAT f = ChooseFormat(device, format, image.info.Format, usage, pool);
    uint32_t levels = ChooseLevels(mipLevels, image.info.MipLevels);
    IDirect3DTexture9* made = nullptr;
    HRESULT hr = device->CreateTexture(w, h, levels, usage, f, pool, &made, nullptr);
    if (D3DFailed(hr))
        return hr;
    // A DDS file whose levels fit as they are is copied unchanged; everything else goes through floats.
    const bool exact = image.isDds && f == image.dds.format && w == image.dds.width && h == image.dds.height;
    // The bound is the real level count, since levels may have been 0 for a full chain. With a DDS
    // file of 2 levels and a texture of 5, levels 0 and 1 come from the file and 2 to 4 are each
    // derived from the one before.
    for (uint32_t level = 0; level < made->GetLevelCount(); ++level) {
        PixelStore* levelStore = LevelStore(made, level);
        if (!levelStore) {
            // The texture has not been handed to the caller yet, so it must be released here or it
            // would leak.
            made->Release();
            return D3DERR_INVALIDCALL; // a device without raw access
        }
        PixelStore& store = *levelStore;
        if (exact && level < image.dds.levels) {
            CopyDdsToStore(image.dds.surfaces[level], store);
            continue;
        }
        if (level == 0 || (image.isDds && level < image.dds.levels)) {
            // Sizes are those in the file, per level for DDS. FillStoreFromRgba scales from them
            // to the size of the texture's level.
            uint32_t lw = image.isDds ? image.dds.LevelWidth(level) : image.info.Width;
            uint32_t lh = image.isDds ? image.dds.LevelHeight(level) : image.info.Height;
            // Makes a separate copy of the pixels, because the colour key step below writes into
            // it.
            std::vector<float> rgba = image.isDds ? DdsLevelRgba(image.dds, level, lw, lh) : image.rgba;
            // A key of 0 means that no keying is wanted, as in D3DX.
            if (colorKey) { // pixels of the key colour become transparent black
                // Reorders the ARGB key into the RGBA order of the floats: 0xFFFF00FF becomes 1,
                // 0, 1, 1. Alpha is part of the comparison, so a key for an opaque image needs
                // alpha 255.
                float key[4] = {float((colorKey >> 16) & 255) / 255, float((colorKey >> 8) & 255) / 255,
                                float(colorKey & 255) / 255, float(colorKey >> 24) / 255};
                // The tolerance of 0.002 absorbs rounding in the floats but stays below one 8-bit
                // step, 1 / 255 or about 0.0039, so a neighbouring colour does not match.
                for (size_t i = 0; i < rgba.size(); i += 4)
                    if (std::fabs(rgba[i] - key[0]) < 0.002f && std::fabs(rgba[i + 1] - key[1]) < 0.002f &&
                        std::fabs(rgba[i + 2] - key[2]) < 0.002f && std::fabs(rgba[i + 3] - key[3]) < 0.002f)
                        std::fill(rgba.begin() + ptrdiff_t(i), rgba.begin() + ptrdiff_t(i) + 4, 0.0f);
            }
            FillStoreFromRgba(store, rgba, lw, lh);
        } else {
            // Filtered from the level above through floats (block formats encoded again).
            const PixelStore& above = *LevelStore(made, level - 1);
            // Depends on the level above being complete, which is why the loop must run upwards.
            // Colour keying done on that level carries over through the filter.
            FillStoreFromRgba(store, StoreRgba(above), above.width, above.height);
        }
    }
    // Reports the file, not the texture: a 300 x 200 image loaded at default size gives a 512 x
    // 256 texture, but info still says 300 x 200.
    if (info)
        *info = image.info;
    *texture = made;
    return D3D_OK;
}

} // namespace
} // namespace d3d9

HRESULT D3DXCreateTextureFromFileExW(IDirect3DDevice9* device, const char16_t* file, uint32_t width, uint32_t height,
                                     uint32_t mipLevels, uint32_t usage, D3DFORMAT format, D3DPOOL pool, uint32_t,
                                     uint32_t, D3DCOLOR colorKey, D3DXIMAGE_INFO* info, void*,
                                     IDirect3DTexture9** texture) {
    D3D9_HOOK("D3DXCreateTextureFromFileExW");
    // Arguments are checked before the output is cleared, so an invalid call leaves *texture
    // untouched, while a failed load leaves it null.
    if (!device || !file || !texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    LoadedImage image;
    HRESULT hr = LoadImageFile(file, image, true);
    if (D3DFailed(hr))
        return hr;
    return TextureFromImage(device, image, width, height, mipLevels, usage, format, pool, colorKey, info, texture);
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, uint32_t size, uint32_t width,
                                            uint32_t height, uint32_t mipLevels, uint32_t usage, D3DFORMAT format,
                                            D3DPOOL pool, uint32_t, uint32_t, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                            void*, IDirect3DTexture9** texture) {
    D3D9_HOOK("D3DXCreateTextureFromFileInMemoryEx");
    if (!device || !data || size == 0 || !texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    const auto* bytes = static_cast<const uint8_t*>(data);
    LoadedImage image;
    // The data is copied into a vector, so the caller's memory is not needed after the call. The
    // null name makes LoadImageBytes judge the kind by content.
    HRESULT hr = LoadImageBytes(std::vector<uint8_t>(bytes, bytes + size), nullptr, image, true);
    if (D3DFailed(hr))
        return hr;
    return TextureFromImage(device, image, width, height, mipLevels, usage, format, pool, colorKey, info, texture);
}

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, uint32_t size, D3DXIMAGE_INFO* info) {
    D3D9_HOOK("D3DXGetImageInfoFromFileInMemory");
    if (!data || size == 0 || !info)
        return D3DERR_INVALIDCALL;
    const auto* bytes = static_cast<const uint8_t*>(data);
    LoadedImage image;
    // Without a name the kind comes from KindOfBytes, and false again avoids decoding the pixels.
    HRESULT hr = LoadImageBytes(std::vector<uint8_t>(bytes, bytes + size), nullptr, image, false);
    if (D3DFailed(hr))
        return hr;
    *info = image.info;
    return D3D_OK;
}

HRESULT D3DXCreateCubeTextureFromFileExW(IDirect3DDevice9* device, const char16_t* file, uint32_t size,
                                         uint32_t mipLevels, uint32_t usage, D3DFORMAT format, D3DPOOL pool, uint32_t,
                                         uint32_t, D3DCOLOR, D3DXIMAGE_INFO* info, void*,
                                         IDirect3DCubeTexture9** texture) {
    D3D9_HOOK("D3DXCreateCubeTextureFromFileExW");
    if (!device || !file || !texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    LoadedImage image;
    // Pixels need not be requested: a DDS file is read whole anyway, and any other kind is turned
    // away right after this.
    HRESULT hr = LoadImageFile(file, image, false);
    if (D3DFailed(hr))
        return hr;
    if (!image.isDds || image.dds.type != D3DRTYPE_CUBETEXTURE)
        return D3DXERR_INVALIDDATA; // cube maps come from DDS files only
    // The faces of a cube are square, so the width alone gives the edge.
    uint32_t edge = ChooseSize(size, image.info.Width);
    D3DFORMAT f = ChooseFormat(device, format, image.info.Format, usage, pool);
    IDirect3DCubeTexture9* made = nullptr;
    hr = device->CreateCubeTexture(edge, ChooseLevels(mipLevels, image.info.MipLevels), usage, f, pool, &made, nullptr);
    if (D3DFailed(hr))
        return hr;
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < made->GetLevelCount(); ++level) {
            PixelStore* faceStore = FaceStore(made, face, level);
            if (!faceStore) {
                made->Release();
                return D3DERR_INVALIDCALL;
            }
            PixelStore& store = *faceStore;
            // The unchanged copy needs the same format, the same edge and a level that the file
            // has; failing any of these, the face is rebuilt through floats.
            if (f == image.dds.format && edge == image.dds.width && level < image.dds.levels) {
                // With 3 levels in the file, face 2 at level 1 is surface 2 * 3 + 1 = 7. The
                // stride is the file's level count, not the texture's, as the two may differ.
                CopyDdsToStore(image.dds.surfaces[face * image.dds.levels + level], store);
                continue;
            }
            // Levels beyond the file's chain are scaled down from its last level. This differs
            // from TextureFromImage, which filters from the level just above.
            uint32_t source = std::min(level, image.dds.levels - 1);
            uint32_t lw = image.dds.LevelWidth(source);
            FillStoreFromRgba(store, DdsLevelRgba(image.dds, face * image.dds.levels + source, lw, lw), lw, lw);
        }
    if (info)
        *info = image.info;
    *texture = made;
    return D3D_OK;
}

HRESULT D3DXCreateVolumeTextureFromFileExW(IDirect3DDevice9* device, const char16_t* file, uint32_t width,
                                           uint32_t height, uint32_t depth, uint32_t mipLevels, uint32_t usage,
                                           D3DFORMAT format, D3DPOOL pool, uint32_t, uint32_t, D3DCOLOR,
                                           D3DXIMAGE_INFO* info, void*, IDirect3DVolumeTexture9** texture) {
    D3D9_HOOK("D3DXCreateVolumeTextureFromFileExW");
    if (!device || !file || !texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    LoadedImage image;
    HRESULT hr = LoadImageFile(file, image, false);
    if (D3DFailed(hr))
        return hr;
    if (!image.isDds || image.dds.type != D3DRTYPE_VOLUMETEXTURE)
        return D3DXERR_INVALIDDATA; // volumes come from DDS files only
    uint32_t w = ChooseSize(width, image.info.Width), h = ChooseSize(height, image.info.Height);
    uint32_t d = ChooseSize(depth, image.info.Depth);
    // ChooseFormat is not used here, because its fallback to A8R8G8B8 would call for a conversion
    // that volumes do not get.
    D3DFORMAT f = (format == D3DFMT_UNKNOWN || format == D3DFMT_FROM_FILE) ? image.dds.format : format;
    // Volumes are copied as they are stored: no resizing or conversion.
    if (w != image.dds.width || h != image.dds.height || d != image.dds.depth || f != image.dds.format)
        return D3DERR_NOTAVAILABLE;
    IDirect3DVolumeTexture9* made = nullptr;
    hr = device->CreateVolumeTexture(w, h, d, ChooseLevels(mipLevels, image.info.MipLevels), usage, f, pool, &made,
                                     nullptr);
    if (D3DFailed(hr))
        return hr;
    // Stops at the shorter of the two chains, so the index stays inside the file's surface list.
    for (uint32_t level = 0; level < made->GetLevelCount() && level < image.dds.levels; ++level) {
        PixelStore* store = VolumeStore(made, level);
        if (!store) {
            made->Release();
            return D3DERR_INVALIDCALL;
        }
        CopyDdsToStore(image.dds.surfaces[level], *store);
    }
    if (info)
        *info = image.info;
    *texture = made;
    return D3D_OK;
}

HRESULT D3DXSaveTextureToFileW(const char16_t* file, D3DXIMAGE_FILEFORMAT kind, IDirect3DBaseTexture9* texture,
                               const void*) {
    D3D9_HOOK("D3DXSaveTextureToFileW");
    if (!file || !texture)
        return D3DERR_INVALIDCALL;
    DdsImage dds;
    // Collects one store per surface in the order that DDS data uses. Null entries are allowed at
    // first and tested together below, before any of them is dereferenced.
    std::vector<const PixelStore*> stores;
    switch (texture->GetType()) {
    case D3DRTYPE_TEXTURE: {
        auto* t = static_cast<IDirect3DTexture9*>(texture);
        for (uint32_t level = 0; level < t->GetLevelCount(); ++level)
            stores.push_back(LevelStore(t, level));
        break;
    }
    case D3DRTYPE_CUBETEXTURE: {
        auto* t = static_cast<IDirect3DCubeTexture9*>(texture);
        dds.type = D3DRTYPE_CUBETEXTURE;
        // Faces form the outer loop so that the levels of a face stay together, the same order in
        // which the cube loader indexes surfaces.
        for (uint32_t face = 0; face < 6; ++face)
            for (uint32_t level = 0; level < t->GetLevelCount(); ++level)
                stores.push_back(FaceStore(t, face, level));
        // A cube sets its level count here because its list has six entries per level; for the
        // other types the length of the list is the count, which is filled in later.
        dds.levels = t->GetLevelCount();
        break;
    }
    case D3DRTYPE_VOLUMETEXTURE: {
        auto* t = static_cast<IDirect3DVolumeTexture9*>(texture);
        dds.type = D3DRTYPE_VOLUMETEXTURE;
        for (uint32_t level = 0; level < t->GetLevelCount(); ++level)
            stores.push_back(VolumeStore(t, level));
        break;
    }
    default:
        return D3DERR_INVALIDCALL;
    }
    if (stores.empty() || std::find(stores.begin(), stores.end(), nullptr) != stores.end())
        return D3DERR_INVALIDCALL; // a device without raw access
    // The first entry is level 0, of the first face for a cube, and so gives the dimensions of the
    // whole file.
    const PixelStore& top = *stores.front();
    if (kind == D3DXIFF_DDS) {
        dds.format = top.format;
        dds.width = top.width;
        dds.height = top.height;
        dds.depth = top.depth;
        if (dds.type != D3DRTYPE_CUBETEXTURE)
            dds.levels = uint32_t(stores.size());
        for (const PixelStore* s : stores) {
            dds.surfaces.emplace_back();
            CopyStoreToDds(*s, dds.surfaces.back());
        }
        std::vector<uint8_t> bytes = DdsWrite(dds);
        if (bytes.empty())
            return D3DERR_INVALIDCALL;
        return SaveBytes(file, bytes) ? D3D_OK : E_FAIL_RESULT;
    }
    // Kinds other than DDS hold a single picture, so just the top level is written, and of a cube
    // or volume its first face or slice. CanConvert does not cover block formats, hence the second
    // test.
    if (!CanConvert(top.format) && !IsBlockFormat(top.format))
        return D3DERR_INVALIDCALL;
    return SaveRgba8(file, kind, top.width, top.height, StoreRgba(top)) ? D3D_OK : E_FAIL_RESULT;
}

HRESULT D3DXSaveSurfaceToFileW(const char16_t* file, D3DXIMAGE_FILEFORMAT kind, IDirect3DSurface9* surface,
                               const void*, const RECT* sourceRect) {
    D3D9_HOOK("D3DXSaveSurfaceToFileW");
    const PixelStore* s = StoreOf(surface);
    // A source rectangle is refused, so a surface is saved whole or not at all. The format test
    // comes before the branch and so applies to DDS output as well.
    if (!file || !s || sourceRect || (!CanConvert(s->format) && !IsBlockFormat(s->format)))
        return D3DERR_INVALIDCALL;
    if (kind == D3DXIFF_DDS) {
        DdsImage dds;
        dds.format = s->format;
        dds.width = s->width;
        dds.height = s->height;
        dds.surfaces.emplace_back();
        CopyStoreToDds(*s, dds.surfaces.back());
        std::vector<uint8_t> bytes = DdsWrite(dds);
        return !bytes.empty() && SaveBytes(file, bytes) ? D3D_OK : E_FAIL_RESULT;
    }
    return SaveRgba8(file, kind, s->width, s->height, StoreRgba(*s)) ? D3D_OK : E_FAIL_RESULT;
}

namespace {

// Loads RGBA floats of a source rectangle into a destination rectangle of a surface.
HRESULT LoadRgbaIntoSurface(PixelStore& d, const RECT* destRect, const std::vector<float>& rgba, uint32_t w,
                            uint32_t h, uint32_t filter) {
    // The last step of both surface loads. The w x h pixels in rgba are stretched over the
    // destination rectangle, or over the whole surface when that is null, and then converted to
    // its format.
    RECT dr = destRect ? *destRect : d.Bounds();
    if (!d.Holds(dr))
        return D3DERR_INVALIDCALL;
    // Block formats are written from a block edge on.
    if (IsBlockFormat(d.format) ? ((dr.left | dr.top) & 3) != 0 : !CanConvert(d.format))
        return D3DERR_INVALIDCALL;
    const PixelStore source = RgbaStore(rgba, w, h);
    PixelStore region;
    // The region has exactly the size of the destination rectangle, so the stretch works on plain
    // floats and the surface is written once, by the conversion that follows.
    region.Allocate(D3DFMT_A32B32G32R32F, uint32_t(dr.right - dr.left), uint32_t(dr.bottom - dr.top), 1);
    // The low byte of filter holds the kind and the higher bits hold flags. None and point stay
    // below D3DX_FILTER_LINEAR and give unfiltered scaling; D3DX_DEFAULT has 0xFF there and so
    // counts as filtered.
    StretchPixels(source, source.Bounds(), region, region.Bounds(), (filter & 0xFF) >= D3DX_FILTER_LINEAR);
    ConvertPixels(D3DFMT_A32B32G32R32F, region.bytes.data(), region.pitch, d.format,
                  d.At(uint32_t(dr.left), uint32_t(dr.top)), d.pitch, region.width, region.height);
    return D3D_OK;
}

} // namespace

HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* dest, const void*, const RECT* destRect, const void* source,
                                  D3DFORMAT sourceFormat, uint32_t sourcePitch, const void*, const RECT* sourceRect,
                                  uint32_t filter, D3DCOLOR) {
    D3D9_HOOK("D3DXLoadSurfaceFromMemory");
    PixelStore* d = StoreOf(dest);
    // The source rectangle is required here, since raw memory has no size of its own that could
    // stand in for it.
    if (!d || !source || !sourceRect || (!CanConvert(sourceFormat) && !IsBlockFormat(sourceFormat)))
        return D3DERR_INVALIDCALL;
    const RECT& r = *sourceRect;
    // Empty and reversed rectangles are refused, so the unsigned width and height computed next
    // are at least 1.
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom)
        return D3DERR_INVALIDCALL;
    uint32_t w = uint32_t(r.right - r.left), h = uint32_t(r.bottom - r.top);
    std::vector<float> rgba(size_t(w) * h * 4);
    const uint8_t* base = static_cast<const uint8_t*>(source) + int64_t(r.top) * sourcePitch +
                          int64_t(r.left) * FormatBytes(sourceFormat);
    if (!ConvertPixels(sourceFormat, base, int32_t(sourcePitch), D3DFMT_A32B32G32R32F,
                       reinterpret_cast<uint8_t*>(rgba.data()), int32_t(w * 16), w, h))
        return D3DERR_INVALIDCALL;
    return LoadRgbaIntoSurface(*d, destRect, rgba, w, h, filter);
}

HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* dest, const void*, const RECT* destRect,
                                   IDirect3DSurface9* source, const void*, const RECT* sourceRect, uint32_t filter,
                                   D3DCOLOR) {
    D3D9_HOOK("D3DXLoadSurfaceFromSurface");
    PixelStore* d = StoreOf(dest);
    const PixelStore* s = StoreOf(source);
    if (!d || !s || (!CanConvert(s->format) && !IsBlockFormat(s->format)))
        return D3DERR_INVALIDCALL;
    // A null source rectangle means the whole surface; a given one must lie within it, which the
    // row copy below relies on.
    RECT r = sourceRect ? *sourceRect : s->Bounds();
    if (!s->Holds(r))
        return D3DERR_INVALIDCALL;
    // Decodes the whole surface before cutting out the rectangle, because pixels in a block format
    // cannot be addressed one by one. The copy also means that source and destination may be the
    // same surface, even with overlapping rectangles.
    std::vector<float> all = StoreRgba(*s);
    uint32_t w = uint32_t(r.right - r.left), h = uint32_t(r.bottom - r.top);
    std::vector<float> rgba(size_t(w) * h * 4);
    // Cuts out the rectangle row by row at 16 bytes per pixel. For left 2 and top 1 in a surface 8
    // wide, the first row starts at float (1 * 8 + 2) * 4 = 40.
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(&rgba[size_t(y) * w * 4], &all[(size_t(r.top + int32_t(y)) * s->width + size_t(r.left)) * 4],
                    size_t(w) * 16);
    return LoadRgbaIntoSurface(*d, destRect, rgba, w, h, filter);
}
