// Conformance of the software Direct3D 9 device over the calls the engine makes: creation and
// reference counting, adapter descriptions and capability checks, locks, states, swap chains,
// presents to PNG, lost devices and resets, queries and the fault hook.
#include "platform/PrivateHeap.h"
#include "platform/d3d9/D3D9Control.h"
#include "platform/d3d9/D3D9Faults.h"
#include "platform/d3d9/D3D9Raw.h"
#include "platform/d3d9/D3DX9.h"
#include "platform/d3d9/PixelCodec.h"
#include "platform/d3d9/SoftObjects.h"

#include "platform/d3d9/D3D9TestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace d3d9test;

namespace {

// Drives the software device through the public Direct3D 9 interfaces and uses the d3d9 control
// functions for what those interfaces cannot show or cause, such as a lost device, a saved frame
// or an injected failure. SoftDevice tests start from the device and root that DeviceFixture
// provides; AdapterDescription tests first install a description of a machine and create their own
// root from it. The expected values are mostly return codes, reference counts and exact bytes.
// Several control settings, such as the discard fill, the raster thread count and the system
// description, take no device, so the tests put them back after use.
class SoftDevice : public DeviceFixture {};

TEST_F(SoftDevice, SubObjectsShareTheirContainersCount) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 5u); // 16x8, 8x4, 4x2, 2x1, 1x1
    IDirect3DSurface9* level = nullptr;
    // A level has no count of its own: taking it raises the texture's count from 1 to 2. The
    // AddRef below therefore answers 3, and releasing the level answers what is left of the
    // texture's count, 1.
    ASSERT_EQ(texture->GetSurfaceLevel(2, &level), D3D_OK);
    D3DSURFACE_DESC d;
    level->GetDesc(&d);
    EXPECT_EQ(d.Width, 4u);
    EXPECT_EQ(d.Height, 2u);
    EXPECT_EQ(texture->AddRef(), 3u); // the caller, the level, this AddRef
    EXPECT_EQ(texture->Release(), 2u);
    EXPECT_EQ(level->Release(), 1u);
    IDirect3DBaseTexture9* container = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    // GetContainer hands out a further reference on the same shared count, so the texture stands
    // at 3 here. The container and the level both have to be released before the last Release can
    // answer 0.
    ASSERT_EQ(level->GetContainer(IID_IUnknown, reinterpret_cast<void**>(&container)), D3D_OK);
    EXPECT_EQ(static_cast<IUnknownD3D*>(container), static_cast<IUnknownD3D*>(texture));
    container->Release();
    level->Release();
    EXPECT_EQ(texture->Release(), 0u);
}

// A resource that outlives its device keeps working as memory and says it has no device.
TEST_F(SoftDevice, ResourcesOutlivingTheDeviceLoseIt) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    // The count reaches 0 although the buffer is still alive, so a resource does not keep its
    // device alive. The pointer is cleared next because the object behind it is gone.
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
    IDirect3DDevice9* owner = reinterpret_cast<IDirect3DDevice9*>(1);
    EXPECT_EQ(buffer->GetDevice(&owner), D3DERR_INVALIDCALL);
    // Offset 0 with size 0 locks the whole buffer. Its memory belongs to the buffer and not to the
    // device, so lock, unlock and the final release work with the device destroyed.
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    EXPECT_EQ(buffer->Release(), 0u);
}

TEST_F(SoftDevice, TextureLocksHonourRectanglesAndFlags) {
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(device->CreateTexture(32, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    D3DLOCKED_RECT whole{}, part{};
    ASSERT_EQ(managed->LockRect(0, &whole, nullptr, 0), D3D_OK);
    // 32 pixels of 4 bytes make a row of 128 bytes, with no padding. The fill below depends on
    // that: it writes 128 * 16 bytes, the whole level, and leaves 0x11 as the known content for
    // the read-only check further down.
    EXPECT_EQ(whole.Pitch, 128);
    std::memset(whole.pBits, 0x11, 128 * 16);
    EXPECT_EQ(managed->LockRect(0, &part, nullptr, 0), D3DERR_INVALIDCALL) << "second lock";
    ASSERT_EQ(managed->UnlockRect(0), D3D_OK);
    EXPECT_EQ(managed->UnlockRect(0), D3DERR_INVALIDCALL) << "unlock without lock";

    // The pointer of a partial lock addresses the rectangle's top left pixel while the pitch stays
    // that of the whole level. Left 3 and top 2 give 2 * 128 + 3 * 4 = 268 bytes. The comparison
    // uses the address from the earlier full lock, so it also requires a managed texture to keep
    // its memory in place between locks.
    RECT r = {3, 2, 10, 9};
    ASSERT_EQ(managed->LockRect(0, &part, &r, 0), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(part.pBits) - static_cast<uint8_t*>(whole.pBits), 2 * 128 + 3 * 4);
    managed->UnlockRect(0);

    // A read-only lock hands out memory whose changes never land.
    ASSERT_EQ(managed->LockRect(0, &part, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::memset(part.pBits, 0x77, 4);
    managed->UnlockRect(0);
    ASSERT_EQ(managed->LockRect(0, &part, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The 0x77 bytes went into the memory of the first read-only lock. Finding 0x11 here shows
    // that unlocking did not copy them back into the texture.
    EXPECT_EQ(static_cast<uint8_t*>(part.pBits)[0], 0x11);
    managed->UnlockRect(0);

    struct Refused {
        RECT rect;
        uint32_t flags;
    };
    // On the 32x16 level these are, in order, a right edge one past the width, a rectangle of no
    // width, a negative left edge, and a discard asked for on a managed texture that is not
    // dynamic. None of them may leave the level locked, or the cases after it would fail for the
    // wrong reason.
    for (const Refused& c : {Refused{{0, 0, 33, 1}, 0}, Refused{{5, 5, 5, 6}, 0}, Refused{{-1, 0, 2, 2}, 0},
                             Refused{{0, 0, 4, 4}, D3DLOCK_DISCARD}}) {
        EXPECT_EQ(managed->LockRect(0, &part, &c.rect, c.flags), D3DERR_INVALIDCALL)
            << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom << " flags " << c.flags;
    }
    managed->Release();

    IDirect3DTexture9* defaultPool = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &defaultPool, nullptr), D3D_OK);
    EXPECT_EQ(defaultPool->LockRect(0, &part, nullptr, 0), D3DERR_INVALIDCALL) << "default pool, not dynamic";
    defaultPool->Release();

    IDirect3DTexture9* dynamic = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dynamic, nullptr),
              D3D_OK);
    // A discard lock promises nothing about the old contents. The device makes that visible by
    // filling the memory with a fixed pattern, so code that wrongly counts on the old bytes shows
    // up in a test.
    ASSERT_EQ(dynamic->LockRect(0, &part, nullptr, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(part.pBits)[0], d3d9::kDiscardPattern) << "discarded contents are not kept";
    static_cast<uint8_t*>(part.pBits)[0] = 0x5A;
    dynamic->UnlockRect(0);
    // With the fill off, the 0x5A just written must come back, which shows that the pattern comes
    // from the fill alone and that the discard reuses the same storage. The switch takes no
    // device, so it is turned on again below for whatever runs later.
    d3d9::SetDiscardFill(false);
    ASSERT_EQ(dynamic->LockRect(0, &part, nullptr, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(part.pBits)[0], 0x5A) << "without the fill a discard hands the old bytes back";
    dynamic->UnlockRect(0);
    d3d9::SetDiscardFill(true);
    ASSERT_EQ(dynamic->LockRect(0, &part, nullptr, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(part.pBits)[0], d3d9::kDiscardPattern) << "the fill is back";
    dynamic->UnlockRect(0);
    dynamic->Release();

    // Block formats lock whole 4x4 blocks; the pitch is one row of blocks.
    IDirect3DTexture9* dxt = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &dxt, nullptr), D3D_OK);
    // DXT5 stores 16 bytes for each 4x4 block, so 16 pixels are 4 blocks and the pitch is 64. The
    // aligned rectangle starts at block column 1 and block row 2, which gives 2 * 64 + 16 = 144
    // bytes. The other one starts at x = 2, inside a block, where no byte address exists for it.
    RECT aligned = {4, 8, 12, 16}, unaligned = {2, 0, 6, 4};
    ASSERT_EQ(dxt->LockRect(0, &whole, nullptr, 0), D3D_OK);
    EXPECT_EQ(whole.Pitch, 64);
    dxt->UnlockRect(0);
    ASSERT_EQ(dxt->LockRect(0, &part, &aligned, 0), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(part.pBits) - static_cast<uint8_t*>(whole.pBits), 2 * 64 + 16);
    dxt->UnlockRect(0);
    EXPECT_EQ(dxt->LockRect(0, &part, &unaligned, 0), D3DERR_INVALIDCALL);
    dxt->Release();
}

TEST_F(SoftDevice, BufferLocksCheckOffsetsAndSizes) {
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(200, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                        &indices, nullptr),
              D3D_OK);
    void* whole = nullptr;
    void* part = nullptr;
    ASSERT_EQ(indices->Lock(0, 0, &whole, D3DLOCK_DISCARD), D3D_OK);
    indices->Unlock();
    // 40 + 160 ends exactly at the buffer's 200 bytes and is accepted, while 161 below passes the
    // end by one byte. No-overwrite keeps the memory of the discard lock before it, so the two
    // pointers differ by the offset alone.
    ASSERT_EQ(indices->Lock(40, 160, &part, D3DLOCK_NOOVERWRITE), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(part) - static_cast<uint8_t*>(whole), 40);
    indices->Unlock();
    EXPECT_EQ(indices->Lock(40, 161, &part, 0), D3DERR_INVALIDCALL);
    // In 32 bits 0xFFFFFFF0 + 0x20 comes out as 0x10, which is well below 200. A range check that
    // adds first and compares afterwards would let this lock through.
    EXPECT_EQ(indices->Lock(0xFFFFFFF0u, 0x20, &part, 0), D3DERR_INVALIDCALL) << "offset + size wraps";
    D3DINDEXBUFFER_DESC d;
    indices->GetDesc(&d);
    EXPECT_EQ(d.Size, 200u);
    EXPECT_EQ(d.Format, D3DFMT_INDEX16);
    indices->Release();
    IDirect3DIndexBuffer9* wrong = nullptr;
    // A colour format cannot describe indices, and Direct3D 9 does not allow dynamic usage in the
    // managed pool. Both are refused at creation, so no buffer exists that would have to be
    // released.
    EXPECT_EQ(device->CreateIndexBuffer(200, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &wrong, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_MANAGED, nullptr, nullptr), D3DERR_INVALIDCALL);
}

// A buffer of a mesh's size freed and made again in about that size (a figure loaded anew) takes the
// freed memory back instead of fresh pages and still starts zeroed; the library heap neither counts
// such memory nor fails it through its test hook. 60,000 bytes: the index buffer of a 5,000-vertex
// figure, below the C allocator's mapping threshold.
TEST_F(SoftDevice, AFreedLargeBufferServesTheNextOfItsSizeZeroed) {
    constexpr uint32_t kBytes = 60000;
    // The cache is emptied before the baseline is read, so blocks left over from earlier tests
    // cannot be the ones handed out below. The live byte count must then stay the same across the
    // creation of the 60,000-byte buffer.
    platform::HeapReleaseCache();
    const int64_t heapBytes = platform::LibraryHeap().LiveBytes();
    IDirect3DVertexBuffer9* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(kBytes, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
    EXPECT_EQ(platform::LibraryHeap().LiveBytes(), heapBytes);
    void* first = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, &first, 0), D3D_OK);
    // The bytes are made non-zero before the block is given back. Without this, memory reused
    // without clearing would look the same as memory that had been cleared.
    std::memset(first, 0xA5, kBytes);
    vertices->Unlock();
    vertices->Release();

    // One library heap allocation is now set to fail. The creation succeeds all the same because
    // the buffer's memory does not pass through that hook. The hook may then still be armed, so it
    // has to be set back to 0 before the next library allocation.
    platform::HeapFailNextAllocations(1);
    IDirect3DIndexBuffer9* indices = nullptr;
    // 58,000 bytes are asked for after 60,000 were freed, so the reuse must also work for a
    // slightly smaller size. The equal address below is the proof that the block came back.
    ASSERT_EQ(device->CreateIndexBuffer(kBytes - 2000, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    platform::HeapFailNextAllocations(0);
    void* again = nullptr;
    ASSERT_EQ(indices->Lock(0, 0, &again, 0), D3D_OK);
    EXPECT_EQ(again, first);
    const auto* bytes = static_cast<const uint8_t*>(again);
    // Dirty bytes are counted and checked once, so a block that was not cleared gives one failure
    // with a number and not one for each of 58,000 bytes.
    size_t dirty = 0;
    for (uint32_t i = 0; i < kBytes - 2000; ++i)
        dirty += bytes[i] != 0;
    EXPECT_EQ(dirty, 0u);
    indices->Unlock();
    indices->Release();
}

TEST_F(SoftDevice, StatesStartAtTheirDefaultsAndResetRestoresThem) {
    struct Case {
        D3DRENDERSTATETYPE state;
        uint32_t value;
    };
    // States travel as 32-bit integers, and those that are floats carry their bit pattern:
    // 0x42800000 for the largest point size is 64.0f. The depth test default depends on how the
    // device was made, since it is on only because there is an automatic depth buffer.
    const Case defaults[] = {
        {D3DRS_ZENABLE, 1}, // the device has an automatic depth buffer
        {D3DRS_FILLMODE, D3DFILL_SOLID},   {D3DRS_ZWRITEENABLE, 1},         {D3DRS_ALPHATESTENABLE, 0},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},    {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},   {D3DRS_ALPHAREF, 0},              {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_ALPHABLENDENABLE, 0},       {D3DRS_STENCILMASK, 0xFFFFFFFF},  {D3DRS_LIGHTING, 1},
        {D3DRS_COLORWRITEENABLE, 0xF},     {D3DRS_BLENDOP, D3DBLENDOP_ADD},  {D3DRS_POINTSIZE_MAX, 0x42800000},
        {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE}, {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO},
        {D3DRS_DEBUGMONITORTOKEN, 0xBAADCAFE}, {D3DRS_CLIPPLANEENABLE, 0},
    };
    // The same list is checked after creation and after a reset. The value starts at 0x12345,
    // which is no default in the table, so a call that reports success without writing its result
    // is caught. Sampler 3 is read as well because sampler states are kept apart from render
    // states.
    auto check = [&](const char* when) {
        for (const Case& c : defaults) {
            uint32_t value = 0x12345;
            ASSERT_EQ(device->GetRenderState(c.state, &value), D3D_OK);
            EXPECT_EQ(value, c.value) << when << " state " << c.state;
        }
        uint32_t v = 0;
        device->GetSamplerState(3, D3DSAMP_ADDRESSU, &v);
        EXPECT_EQ(v, D3DTADDRESS_WRAP) << when;
        device->GetSamplerState(3, D3DSAMP_MINFILTER, &v);
        EXPECT_EQ(v, D3DTEXF_POINT) << when;
        device->GetSamplerState(3, D3DSAMP_MAXANISOTROPY, &v);
        EXPECT_EQ(v, 1u) << when;
    };
    check("after creation");
    // All three changes touch states that the check reads, so the second pass fails if the reset
    // leaves any one of them behind.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetSamplerState(3, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    D3DPRESENT_PARAMETERS p = Windowed(64, 48);
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    check("after reset");
    // 0 names no render state, and pixel samplers run from 0 to 15, so 16 is the first index past
    // them. A rejected call must answer an error and not write outside the state tables.
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATETYPE(0), 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetSamplerState(16, D3DSAMP_MINFILTER, 1), D3DERR_INVALIDCALL);
}

TEST_F(SoftDevice, LostDeviceWaitsForResetWithoutDefaultPoolResources) {
    IDirect3DTexture9* managed = nullptr;
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    // The second argument says whether the device may be reset yet. With false it is still lost:
    // presenting fails and Reset answers device lost even though a default-pool texture is also in
    // the way, so the lost state is looked at before the resources are.
    d3d9::SetDeviceLost(device, false);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS p = Windowed(32, 32);
    EXPECT_EQ(device->Reset(&p), D3DERR_DEVICELOST);
    // The device can now be reset, so the cooperative level changes to not reset, and Reset gets
    // far enough to object to the living render target. Callers are expected to poll for this
    // change before they release resources and try again.
    d3d9::SetDeviceLost(device, true);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL) << "a default-pool texture still lives";
    target->Release();
    // A held back buffer also blocks the reset.
    IDirect3DSurface9* back = nullptr;
    // The back buffer is handed out with a reference that the caller owns. Since Reset replaces
    // the back buffers, that reference blocks it just as a default-pool texture does, and
    // releasing it is enough for the next attempt to succeed.
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
    back->Release();
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC d;
    back->GetDesc(&d);
    EXPECT_EQ(d.Width, 32u) << "the new size";
    back->Release();
    D3DLOCKED_RECT locked;
    // The managed texture was never released, so this also shows that managed resources do not
    // block a reset.
    EXPECT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3D_OK) << "managed textures survive";
    managed->UnlockRect(0);
    managed->Release();
}

// The device's own bindings are no references of the caller: a reset drops them and succeeds once
// the caller has released its own (a view's scene target left as render target 0 kept the device
// lost). A failed reset leaves the device waiting for the next one.
TEST_F(SoftDevice, ResetDropsTheDevicesOwnBindings) {
    IDirect3DTexture9* map = nullptr;
    IDirect3DSurface9 *level = nullptr, *target = nullptr, *depth = nullptr;
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &map, nullptr),
              D3D_OK);
    ASSERT_EQ(map->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(device->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &target, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 0, &depth, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &vertices, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(64, D3DUSAGE_DYNAMIC, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices, nullptr),
              D3D_OK);
    // The first target is replaced at once by the second. The device must give up its hold on the
    // level when that happens, or the map's count could not reach 0 further down.
    ASSERT_EQ(device->SetRenderTarget(0, level), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
    ASSERT_EQ(device->SetDepthStencilSurface(depth), D3D_OK);
    ASSERT_EQ(device->SetTexture(3, map), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, vertices, 0, 16), D3D_OK);
    ASSERT_EQ(device->SetIndices(indices), D3D_OK);
    // The level shares the map's count, so it has to go first. After this the caller owns exactly
    // one reference to each of the five resources, and anything above that is a binding of the
    // device.
    level->Release();
    d3d9::SetDeviceLost(device, true);
    D3DPRESENT_PARAMETERS p = Windowed(32, 24);
    // The reset fails because the caller still owns the resources, yet it has already unbound
    // them. Each Release below is therefore the last one and answers 0; a binding left in place
    // would give 1 or more.
    EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL) << "the caller still holds its resources";
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    for (IUnknownD3D* held : std::initializer_list<IUnknownD3D*>{map, target, depth, vertices, indices})
        EXPECT_EQ(held->Release(), 0u) << "the failed reset dropped the bindings";
    // The second attempt needs nothing but the caller's releases; no render target, texture or
    // stream had to be unbound by hand. The device then binds its new 32x24 back buffer as target
    // 0 and leaves texture stage 3 empty.
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    IDirect3DSurface9* bound = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &bound), D3D_OK);
    D3DSURFACE_DESC d;
    bound->GetDesc(&d);
    EXPECT_EQ(d.Width, 32u) << "render target 0 is the new back buffer";
    bound->Release();
    IDirect3DBaseTexture9* stage = nullptr;
    ASSERT_EQ(device->GetTexture(3, &stage), D3D_OK);
    EXPECT_EQ(stage, nullptr);
}

TEST_F(SoftDevice, PresentWritesTheFrameAsPng) {
    TempFolder folder;
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 1.0f, 0), D3D_OK);
    // Right and bottom are exclusive, so the corner covers x 60 to 63 and y 40 to 47. The checks
    // below read (63, 47), the last pixel inside, and (59, 47), the first one to its left, so an
    // edge that is off by one shows up.
    RECT corner = {60, 40, 64, 48};
    ASSERT_EQ(device->Clear(1, &corner, D3DCLEAR_TARGET, 0x80FF0000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    std::string path = folder.Path("frame.png");
    ASSERT_TRUE(d3d9::SavePresentedFramePng(device, 0, path.c_str()));
    int w = 0, h = 0, n = 0;
    // The last argument makes the loader return 4 channels whatever the file holds. Colours are
    // given to Clear as ARGB but come back in the order red, green, blue, alpha, so 0x80FF0000
    // reads as FF, 0, 0, 80. This also shows that the alpha of the back buffer reaches the file.
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    auto at = [&](int x, int y) { return std::vector<int>(pixels + (y * w + x) * 4, pixels + (y * w + x) * 4 + 4); };
    EXPECT_EQ(at(0, 0), (std::vector<int>{0x20, 0x40, 0x60, 0xFF}));
    EXPECT_EQ(at(63, 47), (std::vector<int>{0xFF, 0, 0, 0x80}));
    EXPECT_EQ(at(59, 47), (std::vector<int>{0x20, 0x40, 0x60, 0xFF}));
    stbi_image_free(pixels);
    // Saving a frame reads the last presented one and does not count as a present itself.
    EXPECT_EQ(d3d9::PresentCount(device, 0), 1u);
    EXPECT_FALSE(d3d9::SavePresentedFramePng(device, 1, path.c_str())) << "no second swap chain";
}

// A colour copy between 32-bit targets at the same size gives every pixel what decoding the source
// pixel and encoding it for the destination gives (alpha one where either side has none), filtered
// or not; copies that scale give the same bytes at one raster thread and at several.
struct CopyCaseOfDevice {
    D3DFORMAT from, to;
    // Both rectangles leave out their right and bottom edges. Whether their sizes match decides
    // how the case is judged: exact pixel values when they do, equal results between thread counts
    // when they do not.
    RECT source, dest;
    uint32_t filter; // D3DTEXF_*
};

TEST_F(SoftDevice, ColourCopiesAreExactAtTheSameSizeAndAlikeAtEveryThreadCount) {
    // Neither size is a multiple of four, so work that is split among four threads or done in
    // groups of pixels has a remainder to handle.
    constexpr uint32_t kW = 301, kH = 203;
    // The first six copies keep their size, two of them between different offsets: the third moves
    // 257x175 pixels from (3, 5) to (40, 20). The last three scale, for example 301x203 down to
    // 100x91. R5G6B5 is the one 16-bit destination and makes the comparison work with 2 bytes a
    // pixel.
    const CopyCaseOfDevice cases[] = {
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, {0, 0, 301, 203}, {0, 0, 301, 203}, D3DTEXF_NONE},
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, {0, 0, 301, 203}, {0, 0, 301, 203}, D3DTEXF_LINEAR},
        {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, {3, 5, 260, 180}, {40, 20, 297, 195}, D3DTEXF_LINEAR},
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, {10, 1, 200, 200}, {0, 0, 190, 199}, D3DTEXF_POINT},
        {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, {0, 0, 301, 203}, {0, 0, 301, 203}, D3DTEXF_LINEAR},
        {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, {0, 0, 301, 203}, {0, 0, 301, 203}, D3DTEXF_POINT},
        // Scaled: filtered pixel by pixel.
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, {0, 0, 150, 101}, {0, 0, 301, 203}, D3DTEXF_LINEAR},
        {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, {0, 0, 301, 203}, {7, 9, 107, 100}, D3DTEXF_LINEAR},
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, {0, 0, 301, 203}, {0, 0, 211, 203}, D3DTEXF_POINT},
    };
    for (const CopyCaseOfDevice& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " filter " << c.filter << " dest "
                                        << c.dest.right - c.dest.left << "x" << c.dest.bottom - c.dest.top);
        IDirect3DSurface9 *source = nullptr, *dest = nullptr;
        ASSERT_EQ(device->CreateRenderTarget(kW, kH, c.from, D3DMULTISAMPLE_NONE, 0, 0, &source, nullptr), D3D_OK);
        ASSERT_EQ(device->CreateRenderTarget(kW, kH, c.to, D3DMULTISAMPLE_NONE, 0, 0, &dest, nullptr), D3D_OK);
        // The pixel memory is reached directly, without a lock, so the source can be filled and
        // the destination read in the device's own layout, pitch included.
        d3d9::PixelStore& in = *d3d9::RawOf(source)->RawPixels(0);
        d3d9::PixelStore& out = *d3d9::RawOf(dest)->RawPixels(0);
        // The seed starts again for each case, so a failing case has the same source bytes when it
        // is run alone. The top byte of each step is used because the low bits of such a generator
        // repeat after a short period.
        uint32_t seed = 99;
        for (uint8_t& b : in.bytes)
            b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        const bool sameSize = c.source.right - c.source.left == c.dest.right - c.dest.left &&
                              c.source.bottom - c.source.top == c.dest.bottom - c.dest.top;
        std::vector<std::vector<uint8_t>> results;
        for (uint32_t threads : {1u, 4u}) {
            d3d9::SetRasterThreadCount(threads);
            // The destination is refilled before each run. Pixels outside the rectangle can then
            // be recognised as untouched, and the second run cannot pass on the results of the
            // first.
            std::fill(out.bytes.begin(), out.bytes.end(), uint8_t(0x5A));
            ASSERT_EQ(device->StretchRect(source, &c.source, dest, &c.dest, c.filter), D3D_OK);
            results.emplace_back(out.bytes.begin(), out.bytes.end());
        }
        // The thread count is set back before the pixel checks, because a failing ASSERT there
        // leaves the test at once.
        d3d9::SetRasterThreadCount(0);
        EXPECT_TRUE(results[0] == results[1]) << "the copy differs between one thread and four";
        const uint32_t outBytes = d3d9::FormatBytes(c.to);
        for (int32_t y = 0; y < int32_t(kH); ++y)
            for (int32_t x = 0; x < int32_t(kW); ++x) {
                const uint8_t* got = results[0].data() + size_t(y) * out.pitch + size_t(x) * outBytes;
                const bool inside = x >= c.dest.left && x < c.dest.right && y >= c.dest.top && y < c.dest.bottom;
                uint8_t want[4] = {0x5A, 0x5A, 0x5A, 0x5A};
                // A scaled copy has no simple expected value for pixels inside the rectangle, so
                // those are skipped. Pixels outside are still checked against 0x5A, which catches
                // a copy that writes past its rectangle.
                if (inside && !sameSize)
                    continue;
                if (inside) {
                    float rgba[4];
                    // A destination pixel is traced back by its distance from the rectangle's
                    // corner. In the third case destination (40, 20) reads source (3, 5), and (41,
                    // 20) reads (4, 5).
                    d3d9::DecodePixel(c.from, in.At(uint32_t(x - c.dest.left + c.source.left),
                                                    uint32_t(y - c.dest.top + c.source.top)), rgba);
                    d3d9::EncodePixel(c.to, rgba, want);
                }
                ASSERT_EQ(std::memcmp(got, want, outBytes), 0) << "at " << x << ", " << y;
            }
        source->Release();
        dest->Release();
    }
}

// A view copies its scene target onto the back buffer from inside the window's scene: colour copies
// work inside a scene (they used to be refused there), depth-stencil copies do not.
TEST_F(SoftDevice, ColourCopiesWorkInsideAScene) {
    IDirect3DSurface9 *target = nullptr, *back = nullptr, *depthA = nullptr, *depthB = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(64, 48, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &target, nullptr), D3D_OK);
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    ASSERT_EQ(device->CreateDepthStencilSurface(64, 48, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 0, &depthA, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateDepthStencilSurface(64, 48, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 0, &depthB, nullptr),
              D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
    // The colour goes to the separate target, since that is what is bound, and not to the back
    // buffer. It can only appear in the presented frame if the copy inside the scene took place.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->StretchRect(target, nullptr, back, nullptr, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(device->StretchRect(depthA, nullptr, depthB, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const uint32_t* pixels = nullptr;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(d3d9::PresentedFrame(device, 0, &pixels, &w, &h));
    // The target has no alpha channel, so only the three colour bytes are compared and the top
    // byte is masked off.
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0x336699u);
    for (IDirect3DSurface9* s : {target, back, depthA, depthB})
        s->Release();
}

TEST_F(SoftDevice, AdditionalSwapChainsPresentOnTheirOwn) {
    D3DPRESENT_PARAMETERS p = Windowed(20, 10, false);
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(device->CreateAdditionalSwapChain(&p, &chain), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // ColorFill writes to the chain's back buffer without binding it as a render target. The chain
    // is then presented by its own Present; the device's Present is not called.
    ASSERT_EQ(device->ColorFill(back, nullptr, 0xFF00FF00), D3D_OK);
    ASSERT_EQ(chain->Present(nullptr, nullptr, nullptr, nullptr, 0), D3D_OK);
    back->Release();
    TempFolder folder;
    EXPECT_TRUE(d3d9::SaveSwapChainFramePng(chain, folder.Path("chain.png").c_str()));
    EXPECT_EQ(device->GetNumberOfSwapChains(), 1u) << "additional chains are not implicit";
    EXPECT_EQ(chain->Release(), 0u);
}

TEST_F(SoftDevice, EventQueriesAreReachedAtOnce) {
    // With a null pointer CreateQuery only answers whether the query type is supported and creates
    // nothing. Event queries are, occlusion queries are not.
    EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE_EVENT, nullptr), D3D_OK);
    EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, nullptr), D3DERR_NOTAVAILABLE);
    IDirect3DQuery9* query = nullptr;
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_EVENT, &query), D3D_OK);
    int32_t done = 0;
    EXPECT_EQ(query->GetData(&done, 4, D3DGETDATA_FLUSH), S_FALSE_RESULT) << "not issued yet";
    // Before this call GetData reports the query as not finished. After it the very next GetData
    // succeeds, with no polling loop, so code that waits on an event query to pace its frames does
    // not wait here.
    query->Issue(D3DISSUE_END);
    EXPECT_EQ(query->GetData(&done, 4, D3DGETDATA_FLUSH), D3D_OK);
    EXPECT_EQ(done, 1);
    query->Release();
}

TEST_F(SoftDevice, FaultHookFailsTheChosenCallAfterSkips) {
    // The numbers ask for two failures after one call that is let through. Four creations
    // therefore give success, failure, failure, success, and the hook is used up after the third.
    d3d9::FaultSet("IDirect3DDevice9::CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 2, 1);
    d3d9::CallLogEnable(true);
    HRESULT results[4];
    for (HRESULT& r : results) {
        IDirect3DTexture9* t = nullptr;
        r = device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
        if (t)
            t->Release();
    }
    d3d9::CallLogEnable(false);
    EXPECT_EQ(results[0], D3D_OK);
    EXPECT_EQ(results[1], D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(results[2], D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(results[3], D3D_OK);
    // The log is taken after logging was switched off and still holds what was recorded. All four
    // calls are in it, so a call that the hook makes fail is logged like one that succeeds.
    std::vector<std::string> log = d3d9::CallLogTake();
    EXPECT_EQ(std::count(log.begin(), log.end(), "IDirect3DDevice9::CreateTexture"), 4);
}

// A 32768 x 32768 target was made whose LockRect answered a null pointer and whose Clear crashed,
// and a 16384 x 32768 one let std::length_error out of CreateRenderTarget.
TEST_F(SoftDevice, SurfacesBeyondTheAdaptersMaximumAreRefused) {
    // 8192 is the largest side allowed, and 8193 is tried for width and height separately. Those
    // surfaces are only one pixel thick and need little memory, so it is the side length that gets
    // them refused and not their size in bytes.
    const struct {
        uint32_t width, height;
        HRESULT result;
    } cases[] = {{32768, 32768, D3DERR_INVALIDCALL}, {16384, 32768, D3DERR_INVALIDCALL},
                 {8193, 1, D3DERR_INVALIDCALL},      {1, 8193, D3DERR_INVALIDCALL},
                 {8192, 1, D3D_OK},                  {1, 8192, D3D_OK}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        IDirect3DSurface9* target = nullptr;
        EXPECT_EQ(device->CreateRenderTarget(c.width, c.height, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &target,
                                             nullptr),
                  c.result);
        IDirect3DSurface9* depth = nullptr;
        EXPECT_EQ(device->CreateDepthStencilSurface(c.width, c.height, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 0, &depth,
                                                    nullptr),
                  c.result);
        // The pointer has to agree with the result: a refused creation leaves it null and a
        // successful one fills it. The releases below rely on this.
        EXPECT_EQ(target != nullptr, c.result == D3D_OK);
        EXPECT_EQ(depth != nullptr, c.result == D3D_OK);
        if (target) {
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(target->LockRect(&locked, nullptr, 0), D3D_OK);
            EXPECT_NE(locked.pBits, nullptr);
            target->UnlockRect();
            target->Release();
        }
        if (depth)
            depth->Release();
    }
}

// Back buffers and the automatic depth surface are render targets too: a swap chain beyond the
// adapter's maximum is refused whole, by the device, by Reset and by an additional chain.
TEST_F(SoftDevice, SwapChainsBeyondTheAdaptersMaximumAreRefused) {
    const struct {
        uint32_t width, height;
        HRESULT result;
    } cases[] = {{32768, 32768, D3DERR_INVALIDCALL}, {8193, 1, D3DERR_INVALIDCALL}, {1, 8193, D3DERR_INVALIDCALL},
                 {8192, 1, D3D_OK}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        D3DPRESENT_PARAMETERS p = Windowed(c.width, c.height);
        IDirect3DDevice9* other = nullptr;
        EXPECT_EQ(root->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &other),
                  c.result);
        EXPECT_EQ(other != nullptr, c.result == D3D_OK);
        if (other) {
            EXPECT_EQ(other->Release(), 0u);
        }
        // The parameters are built again because device creation takes them by pointer and may
        // write back into them. The chain is then judged on the same size that the device was.
        p = Windowed(c.width, c.height);
        IDirect3DSwapChain9* chain = nullptr;
        EXPECT_EQ(device->CreateAdditionalSwapChain(&p, &chain), c.result);
        EXPECT_EQ(chain != nullptr, c.result == D3D_OK);
        if (chain)
            chain->Release();
    }
    // Only the width is out of range here, by one pixel. The refusal must come without leaving the
    // device half reset, which the ordinary 64x48 reset after it confirms.
    D3DPRESENT_PARAMETERS p = Windowed(8193, 64);
    EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
    p = Windowed(64, 48);
    EXPECT_EQ(device->Reset(&p), D3D_OK) << "a refused Reset leaves the device able to reset";
}

// Where an adapter allows larger surfaces, one whose pitch times rows leaves 32 bits is out of memory,
// and nothing is allocated for it.
TEST(SoftDeviceSizes, SurfacesNoPitchHoldsAreOutOfMemory) {
    d3d9::SystemDesc system;
    d3d9::AdapterDesc adapter = d3d9::SoftwareAdapterDesc();
    // The limit is raised so that the check on the side length no longer answers first and the
    // check on the byte size is reached. The description has to be installed before
    // Direct3DCreate9 so that the root is made from it.
    adapter.caps.MaxTextureWidth = adapter.caps.MaxTextureHeight = 65536;
    system.adapters = {adapter};
    d3d9::SetSystemDesc(system);
    IDirect3D9* root = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(root, nullptr);
    D3DPRESENT_PARAMETERS p = Windowed(64, 48);
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(root->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    // At 4 bytes a pixel the pitch is 131,072, and times 32,768 rows that is exactly 2^32, one
    // more than 32 bits can hold. The offscreen surface below reaches the same total with 65,536
    // pixels by 16,384 rows, and the depth surface comes to 2^34. Computed in 32 bits, all three
    // would wrap to 0 and look tiny.
    EXPECT_EQ(device->CreateRenderTarget(32768, 32768, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &surface, nullptr),
              E_OUTOFMEMORY_RESULT);
    EXPECT_EQ(device->CreateDepthStencilSurface(65536, 65536, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 0, &surface,
                                                nullptr),
              E_OUTOFMEMORY_RESULT);
    EXPECT_EQ(device->CreateOffscreenPlainSurface(65536, 16384, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surface, nullptr),
              E_OUTOFMEMORY_RESULT);
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(root->Release(), 0u);
    // This test has no fixture to clean up after it, so it restores the description itself, once
    // the device and the root made from the description are gone.
    d3d9::ResetSystemDesc();
}

// Each test runs on a described machine with two cards and three outputs. The description is
// installed before the body creates its root, and TearDown removes it even when an ASSERT ends the
// body early, so later tests do not see it.
class AdapterDescription : public testing::Test {
protected:
    void SetUp() override { d3d9::SetSystemDesc(TwoAdaptersThreeHeads()); }
    void TearDown() override { d3d9::ResetSystemDesc(); }
};

TEST_F(AdapterDescription, HeadsAreOrdinalsGroupedByAdapter) {
    IDirect3D9* root = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_EQ(root->GetAdapterCount(), 3u);
    struct Case {
        uint32_t ordinal, master, inGroup, groupSize;
        const char* description;
        uint32_t pixelShader;
    };
    // Ordinals 0 and 1 are two heads of the first card, so both name 0 as their master and differ
    // in their place in the group. Only the master reports the group's size: head 0 says 2 and
    // head 1 says 0. The second card is a group of its own, with ordinal 2 as its master.
    for (const Case& c : {Case{0, 0, 0, 2, "First card", 0xFFFF0300}, Case{1, 0, 1, 0, "First card", 0xFFFF0300},
                          Case{2, 2, 0, 1, "Second card", 0xFFFF0200}}) {
        D3DCAPS9 caps;
        ASSERT_EQ(root->GetDeviceCaps(c.ordinal, D3DDEVTYPE_HAL, &caps), D3D_OK);
        EXPECT_EQ(caps.AdapterOrdinal, c.ordinal);
        EXPECT_EQ(caps.MasterAdapterOrdinal, c.master) << c.ordinal;
        EXPECT_EQ(caps.AdapterOrdinalInGroup, c.inGroup) << c.ordinal;
        EXPECT_EQ(caps.NumberOfAdaptersInGroup, c.groupSize) << c.ordinal;
        EXPECT_EQ(caps.PixelShaderVersion, c.pixelShader) << c.ordinal;
        D3DADAPTER_IDENTIFIER9 id;
        ASSERT_EQ(root->GetAdapterIdentifier(c.ordinal, 0, &id), D3D_OK);
        EXPECT_STREQ(id.Description, c.description);
    }
    EXPECT_EQ(root->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 3u);
    EXPECT_EQ(root->GetAdapterModeCount(0, D3DFMT_R5G6B5), 1u);
    D3DDISPLAYMODE mode;
    // Modes are counted and numbered for each format separately. With three X8R8G8B8 modes the
    // valid indices are 0 to 2, so index 1 is the second mode and index 3 below is the first that
    // is refused.
    ASSERT_EQ(root->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1024u);
    EXPECT_EQ(root->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 3, &mode), D3DERR_INVALIDCALL);
    ASSERT_EQ(root->GetAdapterDisplayMode(2, &mode), D3D_OK);
    EXPECT_EQ(mode.RefreshRate, 75u);
    RECT monitor;
    ASSERT_TRUE(d3d9::MonitorRectOf(root->GetAdapterMonitor(1), &monitor));
    EXPECT_EQ(monitor.left, 1920);
    EXPECT_EQ(root->GetAdapterMonitor(3), nullptr);
    // The temporary structure lives until the end of the whole expression, so the pointer stays
    // valid during the call. Ordinal 3 is one past the last head and must be refused here, just as
    // it has no monitor above.
    EXPECT_EQ(root->GetDeviceCaps(3, D3DDEVTYPE_HAL, &*std::make_unique<D3DCAPS9>()), D3DERR_INVALIDCALL);
    EXPECT_EQ(root->Release(), 0u);
}

TEST_F(AdapterDescription, ChecksAnswerFromTheDescription) {
    IDirect3D9* root = Direct3DCreate9(D3D_SDK_VERSION);
    struct FormatCase {
        uint32_t ordinal;
        uint32_t usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        HRESULT expected;
    };
    // The first two rows ask the same question of different cards and expect different answers, so
    // the check has to use the ordinal it is given. The last two ask whether a render target can
    // also be blended into: A8R8G8B8 can, R32F cannot.
    const FormatCase formats[] = {
        {0, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F, D3D_OK},
        {2, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F, D3DERR_NOTAVAILABLE},
        {2, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, D3D_OK},
        {0, 0, D3DRTYPE_TEXTURE, D3DFMT_UYVY, D3DERR_NOTAVAILABLE},
        {0, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
        {0, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D32, D3DERR_NOTAVAILABLE},
        {0, D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8, D3D_OK},
        {0, D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_SURFACE, D3DFMT_R32F,
         D3DERR_NOTAVAILABLE},
    };
    for (const FormatCase& c : formats)
        EXPECT_EQ(root->CheckDeviceFormat(c.ordinal, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format),
                  c.expected)
            << "ordinal " << c.ordinal << " format " << c.format << " usage " << c.usage;
    // The last argument is the windowed flag. A full-screen A8R8G8B8 back buffer goes with an
    // X8R8G8B8 display but not with an R5G6B5 one, and a device type other than HAL is not
    // available at all.
    EXPECT_EQ(root->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 0), D3D_OK);
    EXPECT_EQ(root->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_A8R8G8B8, 0), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(root->CheckDeviceType(0, D3DDEVTYPE_SW, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 1), D3DERR_NOTAVAILABLE);
    uint32_t levels = 0;
    // On success the call also reports how many quality levels there are: 3 for four samples on
    // the first card. No multisampling is available even on the card that has no four-sample mode,
    // and it counts as one level.
    EXPECT_EQ(root->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 1, D3DMULTISAMPLE_4_SAMPLES, &levels),
              D3D_OK);
    EXPECT_EQ(levels, 3u);
    EXPECT_EQ(root->CheckDeviceMultiSampleType(2, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 1, D3DMULTISAMPLE_4_SAMPLES, &levels),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(root->CheckDeviceMultiSampleType(2, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 1, D3DMULTISAMPLE_NONE, &levels),
              D3D_OK);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(root->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D16), D3D_OK);
    EXPECT_EQ(root->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D15S1),
              D3DERR_NOTAVAILABLE);
    root->Release();
}

TEST_F(AdapterDescription, GroupDevicesHaveOneSwapChainPerHead) {
    IDirect3D9* root = Direct3DCreate9(D3D_SDK_VERSION);
    // A group device reads one set of parameters for each head of the card, so the array needs as
    // many entries as the group has heads, here two. All of them must be full screen, in a size
    // that the head offers as a mode.
    D3DPRESENT_PARAMETERS heads[2] = {Windowed(100, 50), Windowed(60, 30)};
    heads[0].Windowed = heads[1].Windowed = 0; // full screen in modes the heads have
    heads[0].BackBufferWidth = heads[1].BackBufferWidth = 1024;
    heads[0].BackBufferHeight = heads[1].BackBufferHeight = 768;
    IDirect3DDevice9* device = nullptr;
    const uint32_t flags = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_ADAPTERGROUP_DEVICE;
    ASSERT_EQ(root->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, flags, heads, &device), D3D_OK);
    EXPECT_EQ(device->GetNumberOfSwapChains(), 2u);
    IDirect3DSwapChain9* second = nullptr;
    ASSERT_EQ(device->GetSwapChain(1, &second), D3D_OK);
    // The chain is released before the device so that no reference of the caller is left when the
    // device's own count is checked for 0.
    second->Release();
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(root->CreateDevice(1, D3DDEVTYPE_HAL, nullptr, flags, heads, &device), D3DERR_INVALIDCALL)
        << "only the master head makes a group device";
    D3DPRESENT_PARAMETERS odd = Windowed(0, 0);
    odd.Windowed = 0;
    // A window may have any size, but a full-screen back buffer must match a listed mode. 1024x768
    // above is one, 1000x700 is not.
    odd.BackBufferWidth = 1000;
    odd.BackBufferHeight = 700;
    EXPECT_EQ(root->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &odd, &device),
              D3DERR_INVALIDCALL)
        << "no such full-screen mode";
    EXPECT_EQ(root->Release(), 0u);
}

} // namespace

namespace {

// A surface of another device: it answers the interface, holds 8x8 A8R8G8B8 pixels behind LockRect
// and gives no raw access.
class ForeignSurface : public IDirect3DSurface9 {
public:
    HRESULT QueryInterface(const D3DGUID&, void** object) override {
        *object = nullptr;
        // No interface is granted, whatever identifier is asked for, so code that recognises the
        // device's own objects by a query finds nothing here.
        return E_NOINTERFACE_RESULT;
    }
    uint32_t AddRef() override { return ++refs; }
    // The count is only kept so that the test can read it. The object lives on the stack and must
    // not delete itself when the count falls.
    uint32_t Release() override { return --refs; }
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        *device = nullptr;
        return D3DERR_INVALIDCALL;
    }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetContainer(const D3DGUID&, void** container) override {
        *container = nullptr;
        return E_NOINTERFACE_RESULT;
    }
    HRESULT GetDesc(D3DSURFACE_DESC* description) override {
        *description = {};
        description->Format = D3DFMT_A8R8G8B8;
        description->Type = D3DRTYPE_SURFACE;
        // The surface claims to be usable both as a render target and as a depth-stencil surface.
        // A refusal by SetRenderTarget or SetDepthStencilSurface therefore cannot come from its
        // usage, only from its being another device's object.
        description->Usage = D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL;
        description->Pool = D3DPOOL_DEFAULT;
        description->Width = description->Height = 8;
        return D3D_OK;
    }
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT*, uint32_t) override {
        // 8 pixels of 4 bytes give 32 bytes a row. The rectangle is ignored and the lock always
        // succeeds, so a caller that goes through the interface could really write here, and the
        // test would see it in the pixels.
        locked->Pitch = 32;
        locked->pBits = pixels;
        return D3D_OK;
    }
    HRESULT UnlockRect() override { return D3D_OK; }

    uint32_t refs = 1;
    uint32_t pixels[64] = {};
};

} // namespace

// Objects of another device reach the device, D3DX and the control hooks through the interfaces: they
// are refused with an error, never read as the software device's own classes.
TEST_F(SoftDevice, ObjectsOfAnotherDeviceAreRefusedNotMisread) {
    ForeignSurface foreign;
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(device->SetRenderTarget(0, &foreign), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetDepthStencilSurface(&foreign), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->StretchRect(&foreign, nullptr, back, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->ColorFill(&foreign, nullptr, 0xFFFFFFFF), D3DERR_INVALIDCALL);
    // The source is a 2x2 image of opaque red, with 8 bytes a row. Its pixels are not zero, so a
    // single one written into the zeroed foreign surface would show in the check below.
    const uint32_t red[4] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
    const RECT two = {0, 0, 2, 2};
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(&foreign, nullptr, nullptr, red, D3DFMT_A8R8G8B8, 8, nullptr, &two,
                                        D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(back, nullptr, nullptr, &foreign, nullptr, nullptr, D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    EXPECT_FALSE(d3d9::SaveSurfacePng(&foreign, "unused.png"));
    // The two checks cover what a return code cannot: that nothing was written before the refusal,
    // and that each reference taken while looking at the object was given back on the error path.
    EXPECT_EQ(foreign.pixels[0], 0u) << "written as if it were the device's own";
    EXPECT_EQ(foreign.refs, 1u) << "references taken and not given back";
    // The device's own objects still work through the same paths.
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(back, nullptr, nullptr, red, D3DFMT_A8R8G8B8, 8, nullptr, &two,
                                        D3DX_FILTER_NONE, 0),
              D3D_OK);
    D3DRelease(back);
}
