// Surfaces, textures, buffers, swap chains, declarations and queries of the software device.
#include "platform/d3d9/SoftObjects.h"

#include "platform/d3d9/D3D9Faults.h"
#include "platform/d3d9/PixelCodec.h"
#include "platform/d3d9/SoftRaster.h"

#include "platform/PrivateHeap.h"
#include "platform/WindowServices.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

namespace d3d9 {

namespace {

// Shared by every device in the process: BeginLock reads it on discard locks and SetDiscardFill
// writes it. It is atomic so that one thread may flip it while another locks, and the relaxed load
// is enough because no other data is published through it.
std::atomic<bool> gDiscardFill{true};

// A large buffer (a mesh's vertices) is advised before its zero fill touches it.
void FillZero(BufferBytes& bytes, size_t length) {
    // Reserving first fixes the block's address while its pages are still unwritten, so the advice
    // reaches the same memory that assign then fills. Since assign stays within the reserved
    // capacity, it does not move the block.
    bytes.reserve(length);
    platform::AdviseLargeBlock(bytes.data(), length);
    bytes.assign(length, 0);
}

} // namespace

// Surfaces that belong to a texture or swap chain pass false for registered, because their owner
// stands for them towards the device. The flag is stored so that the destructor undoes exactly
// what was done here.
ResourceLink::ResourceLink(SoftDevice* device, D3DPOOL pool, bool registered)
    : device(device), pool(pool), registered(registered) {
    if (registered && device)
        device->Register(this);
}

// Textures and swap chains clear device in Orphan, so one that outlives its device skips this call
// instead of reaching through a dead pointer.
ResourceLink::~ResourceLink() {
    if (registered && device)
        device->Unregister(this);
}

namespace {

// Common body of the GetDevice methods. The out pointer is written before the null test, so an
// orphaned object gives the caller a null pointer together with the error. On success the caller
// owns one more reference and must release it.
HRESULT HandOutDevice(SoftDevice* device, IDirect3DDevice9** out) {
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = device;
    if (!device)
        return D3DERR_INVALIDCALL;
    device->AddRef();
    return D3D_OK;
}

// A rectangle inside the surface, on block edges for block formats.
bool RectFits(const RECT& r, const PixelStore& store) {
    if (!store.Holds(r))
        return false;
    // Or-ing the two edges tests both for a multiple of 4 at once: left 4 and top 6 give 6, whose
    // low bits are 2, so the rectangle is refused. Right and bottom are not tested here and may
    // fall inside a block.
    if (IsBlockFormat(store.format) && ((r.left | r.top) & 3))
        return false;
    return true;
}

// Box filter of one level into the next (formats the codec handles).
void Downsample(const PixelStore& source, PixelStore& dest) {
    // A format the codec cannot convert leaves the destination level with the contents it already
    // had.
    if (!CanConvert(source.format))
        return;
    const uint32_t bytes = FormatBytes(source.format);
    for (uint32_t y = 0; y < dest.height; ++y)
        for (uint32_t x = 0; x < dest.width; ++x) {
            float sum[4] = {0, 0, 0, 0};
            int n = 0;
            for (uint32_t dy = 0; dy < 2; ++dy)
                for (uint32_t dx = 0; dx < 2; ++dx) {
                    // The clamp repeats the last column or row when the source is only one pixel
                    // wide or high: with width 1, both samples read column 0, so four samples are
                    // still summed. With a source 5 wide and a destination 2 wide, columns 0 to 3
                    // are read and column 4 adds nothing.
                    uint32_t sx = std::min(2 * x + dx, source.width - 1), sy = std::min(2 * y + dy, source.height - 1);
                    float c[4];
                    DecodePixel(source.format, source.bytes.data() + int64_t(sy) * source.pitch + sx * bytes, c);
                    for (int i = 0; i < 4; ++i)
                        sum[i] += c[i];
                    ++n;
                }
            for (float& s : sum)
                s /= float(n);
            // The source's pixel size is used for the destination offset too, so both levels must
            // have the same format, as the levels of one texture do.
            EncodePixel(dest.format, sum, dest.bytes.data() + int64_t(y) * dest.pitch + x * bytes);
        }
}

// Common start of a lock for surfaces, volume levels and buffers. The checks come before any
// change, so a refused lock leaves the state and the memory as they were. Each LockState carries
// one lock at a time; a second one fails until EndLock has run.
HRESULT BeginLock(LockState& lock, uint32_t usage, uint32_t flags, uint8_t* memory, size_t size, uint8_t*& handed) {
    if (lock.locked)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DLOCK_DISCARD) && !(usage & D3DUSAGE_DYNAMIC))
        return D3DERR_INVALIDCALL;
    if ((flags & D3DLOCK_DISCARD) && (flags & D3DLOCK_READONLY))
        return D3DERR_INVALIDCALL;
    lock.locked = true;
    lock.readOnly = (flags & D3DLOCK_READONLY) != 0;
    // The pattern covers the whole store, not just the rectangle or range asked for, so nothing
    // written earlier survives a discard lock while the switch is on.
    if ((flags & D3DLOCK_DISCARD) && gDiscardFill.load(std::memory_order_relaxed))
        std::memset(memory, kDiscardPattern, size);
    if (lock.readOnly) {
        // A read-only lock hands out a private copy, so writes through the pointer never reach the
        // real store. The copy spans the whole store, which lets callers apply the same offset to
        // either pointer, at the price of a full copy even for a small rectangle.
        lock.readCopy.assign(memory, memory + size);
        handed = lock.readCopy.data();
    } else {
        handed = memory;
    }
    return D3D_OK;
}

HRESULT EndLock(LockState& lock) {
    if (!lock.locked)
        return D3DERR_INVALIDCALL;
    lock.locked = false;
    lock.readOnly = false;
    // The pointer given out by a read-only lock ends here. Clearing alone would keep the capacity,
    // so shrink_to_fit asks for the memory back too.
    lock.readCopy.clear();
    lock.readCopy.shrink_to_fit();
    return D3D_OK;
}

} // namespace

// The fields describing the layout are set only after the memory has been obtained, so a refused
// call leaves them unchanged. Zero sizes and formats without a known byte size are refused at
// once.
bool PixelStore::Allocate(D3DFORMAT f, uint32_t w, uint32_t h, uint32_t d) {
    if (FormatBytes(f) == 0 || w == 0 || h == 0 || d == 0)
        return false;
    // In 64 bits: a 32768 x 32768 surface of four-byte pixels holds 2^32 bytes. Pitches are 32-bit
    // in the interface, so a slice beyond them is refused like memory that is not there.
    const uint64_t rowBytes = IsBlockFormat(f) ? (uint64_t(w) + 3) / 4 * FormatBytes(f) : uint64_t(w) * FormatBytes(f);
    const uint64_t sliceBytes = rowBytes * (IsBlockFormat(f) ? (uint64_t(h) + 3) / 4 : uint64_t(h));
    // The first test must come first: once a slice is below 2^31 bytes, its product with a 32-bit
    // depth stays below 2^63, so the second test works on a value that has not wrapped.
    if (sliceBytes > uint64_t(INT32_MAX) || sliceBytes * d > uint64_t(PTRDIFF_MAX))
        return false;
    try {
        bytes.assign(size_t(sliceBytes * d), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    format = f;
    width = w;
    height = h;
    depth = d;
    pitch = int32_t(rowBytes);
    // Zero marks a block format, where a single pixel has no address of its own.
    pixelBytes = IsBlockFormat(f) ? 0 : FormatBytes(f);
    slicePitch = int32_t(sliceBytes);
    return true;
}

// For block formats the result is the start of the 4 x 4 block that holds the pixel. With 8-byte
// blocks, x 6 and y 5 lie in block 1 of block row 1, so the offset within the slice is one pitch
// plus 8. The coordinates are not checked here; callers must keep them inside the store.
uint8_t* PixelStore::AtSlow(uint32_t x, uint32_t y, uint32_t z) {
    if (IsBlockFormat(format))
        return bytes.data() + int64_t(z) * slicePitch + int64_t(y / 4) * pitch + (x / 4) * FormatBytes(format);
    return bytes.data() + int64_t(z) * slicePitch + int64_t(y) * pitch + x * FormatBytes(format);
}

// --- Surfaces ---

SoftSurface::SoftSurface(SoftDevice* device, const D3DSURFACE_DESC& description, bool lockable, bool registered)
    : ResourceLink(device, description.Pool, registered), desc(description), lockable(lockable) {
    store.Allocate(description.Format, description.Width, description.Height, 1);
}

HRESULT SoftSurface::GetDevice(IDirect3DDevice9** out) { return HandOutDevice(device, out); }

HRESULT SoftSurface::GetContainer(const D3DGUID&, void** out) {
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = owner;
    // Texture levels and back buffers have an owner. A surface without one, such as the automatic
    // depth surface, which has a container but no owner, leaves null in the out pointer and ends
    // here.
    if (!owner)
        return E_NOINTERFACE_RESULT;
    owner->AddRef();
    return D3D_OK;
}

HRESULT SoftSurface::GetDesc(D3DSURFACE_DESC* description) {
    if (!description)
        return D3DERR_INVALIDCALL;
    *description = desc;
    return D3D_OK;
}

// The hook sits in this outer method and the work in LockInner, so that a texture locking one of
// its levels passes only through its own hook.
HRESULT SoftSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
    D3D9_HOOK("IDirect3DSurface9::LockRect");
    return LockInner(locked, rect, flags);
}

HRESULT SoftSurface::UnlockRect() {
    D3D9_HOOK("IDirect3DSurface9::UnlockRect");
    return UnlockInner();
}

PixelStore* SoftSurface::RawPixels(uint32_t level) {
    // A surface has a single level, so any other index has no pixels to give.
    if (level != 0)
        return nullptr;
    FinishDraws(device); // the caller reads or writes the pixels
    return &store;
}

HRESULT SoftSurface::LockInner(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
    if (!locked || !lockable)
        return D3DERR_INVALIDCALL;
    // Queued draws may still read or write these pixels, so they have to be finished before the
    // memory is copied, filled or handed out.
    FinishDraws(device);
    const RECT r = rect ? *rect : store.Bounds();
    // This must come before BeginLock: a rectangle refused afterwards would leave the surface
    // locked with no pointer for the caller.
    if (!RectFits(r, store))
        return D3DERR_INVALIDCALL;
    uint8_t* handed = nullptr;
    HRESULT hr = BeginLock(lock, desc.Usage, flags, store.bytes.data(), store.bytes.size(), handed);
    if (D3DFailed(hr))
        return hr;
    // The offset is measured in the real store and then added to the handed pointer, which may
    // point into the read-only copy. This works because the copy has the same layout from its
    // first byte.
    size_t offset = size_t(store.At(uint32_t(r.left), uint32_t(r.top)) - store.bytes.data());
    locked->Pitch = store.pitch;
    locked->pBits = handed + offset;
    return D3D_OK;
}

HRESULT SoftSurface::UnlockInner() { return EndLock(lock); }

// --- Textures ---

SoftTexture::SoftTexture(SoftDevice* device, uint32_t width, uint32_t height, uint32_t levelCount, uint32_t usage,
                         D3DFORMAT format, D3DPOOL pool)
    : ResourceLink(device, pool, true), usage(usage) {
    uint32_t full = FullChain(width, height);
    // With automatic mip maps the caller sees a single level. Otherwise zero, or more levels than
    // the size allows, means the full chain.
    if (usage & D3DUSAGE_AUTOGENMIPMAP)
        levelCount = 1;
    else if (levelCount == 0 || levelCount > full)
        levelCount = full;
    // Default-pool textures are lockable only when dynamic; the others always.
    const bool lockable = pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC);
    for (uint32_t i = 0; i < levelCount; ++i) {
        // Each side halves on its own and stops at 1: for a 256 x 64 texture, level 7 is 2 x 1,
        // since 64 >> 7 is 0.
        D3DSURFACE_DESC d{format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0,
                          std::max(1u, width >> i), std::max(1u, height >> i)};
        // The levels are not registered with the device; this texture deletes them and clears
        // their device pointers itself. They share the texture's usage and pool, which BeginLock
        // and the lockable rule depend on.
        SoftSurface* level = new SoftSurface(device, d, lockable, false);
        level->container = this;
        level->owner = this;
        levels.push_back(level);
    }
}

SoftTexture::~SoftTexture() {
    FinishDraws(device); // queued draws may sample it
    for (SoftSurface* level : levels)
        delete level;
}

// The levels keep their own device pointers and are unknown to the device, so they must be cleared
// here as well. Otherwise GetDevice on a level still held by a caller would use a device that is
// gone.
void SoftTexture::Orphan() {
    device = nullptr;
    for (SoftSurface* level : levels)
        level->device = nullptr;
}

HRESULT SoftTexture::GetDevice(IDirect3DDevice9** out) { return HandOutDevice(device, out); }

// Each level is filtered from the one before it, so the loop has to run upwards. The draws are
// finished first because they may still be writing level 0. A texture with one level is left
// unchanged.
void SoftTexture::GenerateMipSubLevels() {
    FinishDraws(device);
    for (size_t i = 1; i < levels.size(); ++i)
        Downsample(levels[i - 1]->store, levels[i]->store);
}

HRESULT SoftTexture::GetLevelDesc(uint32_t level, D3DSURFACE_DESC* description) {
    if (level >= levels.size())
        return D3DERR_INVALIDCALL;
    // A null description is refused inside GetDesc.
    return levels[level]->GetDesc(description);
}

HRESULT SoftTexture::GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) {
    if (!surface || level >= levels.size())
        return D3DERR_INVALIDCALL;
    *surface = levels[level];
    // The caller receives a reference of its own and must release it.
    levels[level]->AddRef();
    return D3D_OK;
}

HRESULT SoftTexture::LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
    D3D9_HOOK("IDirect3DTexture9::LockRect");
    if (level >= levels.size())
        return D3DERR_INVALIDCALL;
    // The lock state belongs to the level, so different levels can be locked at the same time
    // while a second lock on the same level fails.
    return levels[level]->LockInner(locked, rect, flags);
}

HRESULT SoftTexture::UnlockRect(uint32_t level) {
    D3D9_HOOK("IDirect3DTexture9::UnlockRect");
    if (level >= levels.size())
        return D3DERR_INVALIDCALL;
    return levels[level]->UnlockInner();
}

SoftCubeTexture::SoftCubeTexture(SoftDevice* device, uint32_t edge, uint32_t levelCountIn, uint32_t usage,
                                 D3DFORMAT format, D3DPOOL pool)
    : ResourceLink(device, pool, true), usage(usage) {
    uint32_t full = FullChain(edge, edge);
    // Same rule as for flat textures: one level with automatic mip maps, and the full chain for
    // zero or too many.
    levelCount = (usage & D3DUSAGE_AUTOGENMIPMAP) ? 1 : (levelCountIn == 0 || levelCountIn > full ? full : levelCountIn);
    const bool lockable = pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC);
    // The list is filled face by face, each face with its whole chain. With 3 levels, face 2 level
    // 1 lands at index 7. Changing the nesting of these loops changes the meaning of every index.
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t i = 0; i < levelCount; ++i) {
            uint32_t size = std::max(1u, edge >> i);
            D3DSURFACE_DESC d{format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, size, size};
            SoftSurface* level = new SoftSurface(device, d, lockable, false);
            level->container = this;
            level->owner = this;
            faces.push_back(level);
        }
}

SoftCubeTexture::~SoftCubeTexture() {
    FinishDraws(device); // queued draws may sample it
    for (SoftSurface* face : faces)
        delete face;
}

// As with flat textures, the unregistered face surfaces need their device pointers cleared here.
void SoftCubeTexture::Orphan() {
    device = nullptr;
    for (SoftSurface* face : faces)
        face->device = nullptr;
}

HRESULT SoftCubeTexture::GetDevice(IDirect3DDevice9** out) { return HandOutDevice(device, out); }

void SoftCubeTexture::GenerateMipSubLevels() {
    FinishDraws(device);
    // Each face is filtered by itself; pixels of neighbouring faces do not mix across the cube's
    // edges.
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t i = 1; i < levelCount; ++i)
            Downsample(Face(face, i - 1)->store, Face(face, i)->store);
}

HRESULT SoftCubeTexture::GetLevelDesc(uint32_t level, D3DSURFACE_DESC* description) {
    if (level >= levelCount)
        return D3DERR_INVALIDCALL;
    // Face 0 answers for the six, as they share size, format, usage and pool at each level.
    return Face(0, level)->GetDesc(description);
}

HRESULT SoftCubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t level, IDirect3DSurface9** surface) {
    // The cast turns a negative face into a large number, so one comparison refuses both ends of
    // the range.
    if (!surface || uint32_t(face) >= 6 || level >= levelCount)
        return D3DERR_INVALIDCALL;
    *surface = Face(uint32_t(face), level);
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT SoftCubeTexture::LockRect(D3DCUBEMAP_FACES face, uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                                  uint32_t flags) {
    D3D9_HOOK("IDirect3DCubeTexture9::LockRect");
    if (uint32_t(face) >= 6 || level >= levelCount)
        return D3DERR_INVALIDCALL;
    return Face(uint32_t(face), level)->LockInner(locked, rect, flags);
}

HRESULT SoftCubeTexture::UnlockRect(D3DCUBEMAP_FACES face, uint32_t level) {
    D3D9_HOOK("IDirect3DCubeTexture9::UnlockRect");
    if (uint32_t(face) >= 6 || level >= levelCount)
        return D3DERR_INVALIDCALL;
    return Face(uint32_t(face), level)->UnlockInner();
}

// Volume levels are plain pixel stores rather than surfaces, so their lock states live in a second
// list with the same indices. Both lists are sized together and must stay that way.
SoftVolumeTexture::SoftVolumeTexture(SoftDevice* device, uint32_t width, uint32_t height, uint32_t depth,
                                     uint32_t levelCount, uint32_t usage, D3DFORMAT format, D3DPOOL pool)
    : ResourceLink(device, pool, true), usage(usage), format(format) {
    uint32_t full = FullChain(width, height, depth);
    if (levelCount == 0 || levelCount > full)
        levelCount = full;
    levels.resize(levelCount);
    locks.resize(levelCount);
    for (uint32_t i = 0; i < levelCount; ++i)
        levels[i].Allocate(format, std::max(1u, width >> i), std::max(1u, height >> i), std::max(1u, depth >> i));
}

HRESULT SoftVolumeTexture::GetDevice(IDirect3DDevice9** out) { return HandOutDevice(device, out); }

HRESULT SoftVolumeTexture::GetLevelDesc(uint32_t level, D3DVOLUME_DESC* d) {
    if (!d || level >= levels.size())
        return D3DERR_INVALIDCALL;
    *d = {format, D3DRTYPE_VOLUME, usage, pool, levels[level].width, levels[level].height, levels[level].depth};
    return D3D_OK;
}

HRESULT SoftVolumeTexture::LockBox(uint32_t level, D3DLOCKED_BOX* locked, const D3DBOX* box, uint32_t flags) {
    D3D9_HOOK("IDirect3DVolumeTexture9::LockBox");
    // There is no stored lockable flag here, so the rule that the other textures work out on
    // creation is tested on each lock: default-pool volumes need dynamic usage.
    if (!locked || level >= levels.size() || (pool == D3DPOOL_DEFAULT && !(usage & D3DUSAGE_DYNAMIC)))
        return D3DERR_INVALIDCALL;
    PixelStore& s = levels[level];
    D3DBOX whole = {0, 0, s.width, s.height, 0, s.depth};
    const D3DBOX& b = box ? *box : whole;
    // Empty and reversed boxes are refused along with those that leave the level. As in RectFits,
    // block formats need left and top on multiples of 4.
    if (b.Left >= b.Right || b.Top >= b.Bottom || b.Front >= b.Back || b.Right > s.width || b.Bottom > s.height ||
        b.Back > s.depth || (IsBlockFormat(format) && ((b.Left | b.Top) & 3)))
        return D3DERR_INVALIDCALL;
    uint8_t* handed = nullptr;
    HRESULT hr = BeginLock(locks[level], usage, flags, s.bytes.data(), s.bytes.size(), handed);
    if (D3DFailed(hr))
        return hr;
    locked->RowPitch = s.pitch;
    locked->SlicePitch = s.slicePitch;
    // The offset comes from the real store and is added to the handed pointer, which for a
    // read-only lock is the copy.
    locked->pBits = handed + (s.At(b.Left, b.Top, b.Front) - s.bytes.data());
    return D3D_OK;
}

HRESULT SoftVolumeTexture::UnlockBox(uint32_t level) {
    D3D9_HOOK("IDirect3DVolumeTexture9::UnlockBox");
    if (level >= levels.size())
        return D3DERR_INVALIDCALL;
    return EndLock(locks[level]);
}

// --- Buffers ---

HRESULT BufferStore::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    if (!data)
        return D3DERR_INVALIDCALL;
    // Offset 0 with size 0 asks for the whole buffer. With any other offset, a size of 0 stays an
    // empty range, but the caller still gets a pointer.
    if (offset == 0 && size == 0)
        size = uint32_t(bytes.size());
    // The sum is made in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits
    // and pass.
    if (uint64_t(offset) + size > bytes.size())
        return D3DERR_INVALIDCALL;
    uint8_t* handed = nullptr;
    // The whole buffer is passed, not the range, so a discard fills all of it and a read-only lock
    // copies all of it.
    HRESULT hr = BeginLock(lock, usage, flags, bytes.data(), bytes.size(), handed);
    if (D3DFailed(hr))
        return hr;
    lockOffset = offset;
    *data = handed + offset;
    return D3D_OK;
}

HRESULT BufferStore::Unlock() { return EndLock(lock); }

SoftVertexBuffer::SoftVertexBuffer(SoftDevice* device, uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool)
    : ResourceLink(device, pool, true), fvf(fvf) {
    FillZero(store.bytes, length);
    // The usage is kept in the store because BufferStore::Lock needs it to decide whether a
    // discard is allowed.
    store.usage = usage;
}

HRESULT SoftVertexBuffer::GetDevice(IDirect3DDevice9** out) { return HandOutDevice(device, out); }

HRESULT SoftVertexBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    D3D9_HOOK("IDirect3DVertexBuffer9::Lock");
    // The argument strings are built only when the log asks for them, which spares ordinary locks
    // the allocations.
    if (CallLogWantsArguments())
        CallLogArguments(std::to_string(offset) + ", " + std::to_string(size) + ", " + std::to_string(flags));
    return store.Lock(offset, size, data, flags);
}

HRESULT SoftVertexBuffer::Unlock() {
    D3D9_HOOK("IDirect3DVertexBuffer9::Unlock");
    return store.Unlock();
}

HRESULT SoftVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* d) {
    if (!d)
        return D3DERR_INVALIDCALL;
    *d = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, store.usage, pool, uint32_t(store.bytes.size()), fvf};
    return D3D_OK;
}

SoftIndexBuffer::SoftIndexBuffer(SoftDevice* device, uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool)
    : ResourceLink(device, pool, true), format(format) {
    FillZero(store.bytes, length);
    store.usage = usage;
}

HRESULT SoftIndexBuffer::GetDevice(IDirect3DDevice9** out) { return HandOutDevice(device, out); }

HRESULT SoftIndexBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    D3D9_HOOK("IDirect3DIndexBuffer9::Lock");
    return store.Lock(offset, size, data, flags);
}

HRESULT SoftIndexBuffer::Unlock() {
    D3D9_HOOK("IDirect3DIndexBuffer9::Unlock");
    return store.Unlock();
}

HRESULT SoftIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* d) {
    if (!d)
        return D3DERR_INVALIDCALL;
    *d = {format, D3DRTYPE_INDEXBUFFER, store.usage, pool, uint32_t(store.bytes.size())};
    return D3D_OK;
}

// --- Swap chains ---

SoftSwapChain::SoftSwapChain(SoftDevice* device, const D3DPRESENT_PARAMETERS& parameters, bool implicit)
    : ResourceLink(device, D3DPOOL_DEFAULT, !implicit), params(parameters), implicit(implicit) {
    if (implicit)
        container = device;
    // A count of zero still makes one buffer, which Present relies on when it takes the front of
    // the list.
    uint32_t count = std::max(1u, params.BackBufferCount);
    for (uint32_t i = 0; i < count; ++i) {
        D3DSURFACE_DESC d{params.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                          params.MultiSampleType, params.MultiSampleQuality, params.BackBufferWidth,
                          params.BackBufferHeight};
        SoftSurface* buffer = new SoftSurface(device, d, (params.Flags & 1) != 0, false); // 1: lockable back buffer
        buffer->container = this;
        buffer->owner = this;
        // Buffers of the implicit chain are marked as owned by the device, those of additional
        // chains are not.
        buffer->deviceOwned = implicit;
        backBuffers.push_back(buffer);
    }
    // Only the implicit chain makes the automatic depth surface. It has the back buffers' size and
    // multisampling, cannot be locked, and has the device as its container.
    if (implicit && params.EnableAutoDepthStencil) {
        D3DSURFACE_DESC d{params.AutoDepthStencilFormat, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                          params.MultiSampleType, params.MultiSampleQuality, params.BackBufferWidth,
                          params.BackBufferHeight};
        autoDepth = new SoftSurface(device, d, false, false);
        autoDepth->container = device;
        autoDepth->deviceOwned = true;
    }
}

SoftSwapChain::~SoftSwapChain() {
    for (SoftSurface* buffer : backBuffers)
        delete buffer;
    delete autoDepth;
}

// The back buffers are not registered, so they lose their device pointers together with the chain.
// From then on Present refuses and GetDevice returns null with an error.
void SoftSwapChain::Orphan() {
    device = nullptr;
    for (SoftSurface* buffer : backBuffers)
        buffer->device = nullptr;
}

// One borrowed back buffer, a borrowed depth surface or a borrow on the chain itself is enough for
// true.
bool SoftSwapChain::HasBorrowedSurfaces() const {
    for (SoftSurface* buffer : backBuffers)
        if (buffer->borrowed > 0)
            return true;
    return (autoDepth && autoDepth->borrowed > 0) || borrowed > 0;
}

namespace {

// The back buffer's source rectangle stretched onto the destination rectangle of the window's shown
// image; the parts of the destination outside the client area are cut off.
struct ShowRequest {
    const PixelStore* back;
    RECT source;
    const RECT* dest;
};

// Runs as the callback of WindowUpdateShownImage. The context is a ShowRequest on Present's stack,
// holding pointers to the back buffer and the caller's rectangle, so nothing here may keep them
// after the call.
void DrawPresented(void* context, platform::SShownImage& image) {
    const ShowRequest& request = *static_cast<const ShowRequest*>(context);
    // Without a destination the whole image is the target. That is settled here because the
    // image's size is first known inside the callback.
    const RECT dest = request.dest ? *request.dest : RECT{0, 0, int32_t(image.width), int32_t(image.height)};
    const int32_t width = dest.right - dest.left, height = dest.bottom - dest.top;
    if (width <= 0 || height <= 0)
        return;
    const RECT& from = request.source;
    const D3DFORMAT format = request.back->format;
    // Only A8R8G8B8 keeps its own alpha; pixels from any other format get alpha 255.
    const bool opaque = format != D3DFMT_A8R8G8B8;
    if (width == from.right - from.left && height == from.bottom - from.top &&
        (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8)) {
        // Unscaled 32-bit pixels: what the stretch below would give, copied row by row.
        const int32_t x0 = std::max(0, -dest.left), x1 = std::min(width, int32_t(image.width) - dest.left);
        // The loop bounds clip against the image. With dest.left -10, width 100 and an image 50
        // wide, x0 is 10 and x1 is 60, so 50 pixels go to columns 0 to 49. If the rectangle misses
        // the image sideways, x0 < x1 fails and no row is copied.
        for (int32_t y = std::max(0, -dest.top); y < height && dest.top + y < int32_t(image.height) && x0 < x1; ++y) {
            // The clipped rows and columns are skipped in the source as well, so clipping cuts the
            // picture and does not shift it.
            const uint8_t* row = request.back->bytes.data() + int64_t(from.top + y) * request.back->pitch + int64_t(from.left + x0) * 4;
            uint32_t* out = image.pixels.data() + size_t(dest.top + y) * image.width + size_t(dest.left + x0);
            std::memcpy(out, row, size_t(x1 - x0) * 4);
            if (opaque)
                for (int32_t x = 0; x < x1 - x0; ++x)
                    out[x] |= 0xFF000000u;
        }
        return;
    }
    // The stretch is made at the full destination size and clipped afterwards, so cutting part of
    // it off does not change the scale. If that memory cannot be had, the shown image stays as it
    // was.
    PixelStore scaled;
    if (!scaled.Allocate(D3DFMT_A8R8G8B8, uint32_t(width), uint32_t(height), 1))
        return;
    StretchPixels(*request.back, request.source, scaled, RECT{0, 0, width, height}, false);
    for (int32_t y = std::max(0, -dest.top); y < height && dest.top + y < int32_t(image.height); ++y)
        for (int32_t x = std::max(0, -dest.left); x < width && dest.left + x < int32_t(image.width); ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, scaled.At(uint32_t(x), uint32_t(y)), 4);
            image.pixels[size_t(dest.top + y) * image.width + size_t(dest.left + x)] = opaque ? pixel | 0xFF000000u : pixel;
        }
}

} // namespace

HRESULT SoftSwapChain::Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void*, uint32_t) {
    D3D9_HOOK("IDirect3DSwapChain9::Present");
    if (!device)
        return D3DERR_INVALIDCALL;
    // The frame must be complete before its pixels are read below.
    FinishDraws(device);
    if (device->lost != SoftDevice::LostState::Operational)
        return D3DERR_DEVICELOST;
    SoftSurface* buffer = backBuffers.front();
    PixelStore& s = buffer->store;
    frameWidth = s.width;
    frameHeight = s.height;
    // lastFrame holds rows without padding, so its pitch is width times 4 whatever the back
    // buffer's own pitch is. It keeps the whole back buffer, regardless of the source rectangle.
    lastFrame.assign(size_t(s.width) * s.height, 0);
    D3DFORMAT target = D3DFMT_A8R8G8B8;
    ConvertPixels(s.format == D3DFMT_X8R8G8B8 ? D3DFMT_X8R8G8B8 : s.format, s.bytes.data(), s.pitch, target,
                  reinterpret_cast<uint8_t*>(lastFrame.data()), int32_t(s.width * 4), s.width, s.height);
    ++presentCount;
    HWND window = overrideWindow ? overrideWindow : params.hDeviceWindow;
    RECT from = source ? *source : s.Bounds();
    // The source is cut to the back buffer but the destination is left alone: on a buffer 640
    // wide, a source from -5 to 700 becomes 0 to 640 and is stretched over the whole destination.
    from.left = std::max(from.left, 0);
    from.top = std::max(from.top, 0);
    from.right = std::min(from.right, int32_t(s.width));
    from.bottom = std::min(from.bottom, int32_t(s.height));
    // Without a window, or with an empty source, nothing is shown, yet the call succeeds and the
    // frame has already been counted and stored in lastFrame.
    if (window && from.left < from.right && from.top < from.bottom && CanConvert(s.format)) {
        ShowRequest request{&s, from, dest};
        platform::WindowUpdateShownImage(window, DrawPresented, &request);
    }
    return D3D_OK;
}

HRESULT SoftSwapChain::GetBackBuffer(uint32_t index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
    if (!surface || index >= backBuffers.size())
        return D3DERR_INVALIDCALL;
    *surface = backBuffers[index];
    backBuffers[index]->AddRef();
    return D3D_OK;
}

HRESULT SoftSwapChain::GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) {
    if (!parameters)
        return D3DERR_INVALIDCALL;
    *parameters = params;
    return D3D_OK;
}

HRESULT SoftSwapChain::GetDevice(IDirect3DDevice9** out) { return HandOutDevice(device, out); }

// --- Declarations and queries ---

uint32_t DeclTypeSize(uint8_t type) {
    // Sizes are in bytes. A type without a case counts as 4, so a wider type must be given its own
    // case.
    switch (type) {
    case D3DDECLTYPE_FLOAT1: return 4;
    case D3DDECLTYPE_FLOAT2: return 8;
    case D3DDECLTYPE_FLOAT3: return 12;
    case D3DDECLTYPE_FLOAT4: return 16;
    case D3DDECLTYPE_SHORT4: return 8;
    default: return 4;
    }
}

HRESULT SoftDeclaration::GetDeclaration(D3DVERTEXELEMENT9* out, uint32_t* count) {
    if (!count)
        return D3DERR_INVALIDCALL;
    // A null out asks only for the count, so a caller can size its array first and call again. An
    // array that is too small is refused before anything is written, the count included.
    if (out) {
        if (*count < elements.size())
            return D3DERR_INVALIDCALL;
        std::copy(elements.begin(), elements.end(), out);
    }
    *count = uint32_t(elements.size());
    return D3D_OK;
}

HRESULT SoftQuery::Issue(uint32_t flags) {
    if (!(flags & (D3DISSUE_END | D3DISSUE_BEGIN)))
        return D3DERR_INVALIDCALL;
    // A begin without an end is accepted and changes nothing.
    if (flags & D3DISSUE_END) {
        // Finishing the draws before issued is set is what lets GetData answer from the flag
        // alone, without waiting.
        FinishDraws(device); // the draws before the event are drawn when it is reached
        issued = true;
    }
    return D3D_OK;
}

HRESULT SoftQuery::GetData(void* data, uint32_t size, uint32_t) {
    D3D9_HOOK("IDirect3DQuery9::GetData");
    // Issue drew the draws before the event: an issued event has been reached.
    if (!issued)
        return S_FALSE_RESULT;
    // A null pointer or a size below 4 just polls and still succeeds. The value is copied
    // bytewise, so the caller's memory needs no alignment.
    if (data && size >= 4) {
        int32_t reached = 1;
        std::memcpy(data, &reached, 4);
    }
    return D3D_OK;
}

// Takes effect from the next discard lock on, for every device in the process; memory already
// locked is not touched.
void SetDiscardFill(bool fill) { gDiscardFill.store(fill); }

} // namespace d3d9
