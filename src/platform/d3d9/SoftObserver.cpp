// The raster observer: the device's targets, states and textures put into the observer's record.
#include "platform/d3d9/SoftObserver.h"

namespace d3d9 {

// Builds a RasterEvent on the stack for a draw, clear, fill or copy and passes it to the
// registered callback within the same call. The Observe functions fill the event through the Put
// helpers and finish in Hand, which does nothing when no callback is set. Events carry plain
// pointers to surfaces, textures and the caller's vertices, with no reference taken here.
// ObserveEffectPass leaves a program and its stage mask in globals that later draws read, so it
// has to run before the draws it describes.
std::atomic<RasterObserver> gRasterObserver{nullptr};

namespace {

void* gObserverContext = nullptr;
// The pixel program of the last effect pass and the stages it binds.
const IDirect3DPixelShader9* gPassShader = nullptr;
uint32_t gPassStages = 0;

// The stages a draw's pixel program reads: the effect pass's, stage 0 for the fixed pipeline,
// every bound stage for a program set some other way.
uint32_t SampledStages(const PipelineState& s) {
    if (!s.pixelShader)
        return 1;
    // The program is not null here, so a null gPassShader matches nothing and the draw falls
    // through to every stage.
    if (static_cast<const IDirect3DPixelShader9*>(s.pixelShader) == gPassShader)
        return gPassStages;
    return ~0u;
}

// The object that owns a surface's pixels: its texture, else the surface itself.
const void* OwnerOf(SoftSurface* surface) {
    if (!surface)
        return nullptr;
    // An owner counts only when it is a texture; a surface owned by anything else is reported by
    // its own address.
    if (surface->owner && dynamic_cast<IDirect3DBaseTexture9*>(surface->owner))
        return static_cast<const void*>(surface->owner);
    // Converted to the IUnknownD3D base before void, because an object with several bases can have
    // a different address for each; PutTexture converts the same way.
    return static_cast<const void*>(static_cast<IUnknownD3D*>(surface));
}

void PutRect(int32_t out[4], const RECT& r) {
    out[0] = r.left;
    out[1] = r.top;
    out[2] = r.right;
    out[3] = r.bottom;
}

// A null surface gives a null target and leaves the sizes at the event's defaults.
void PutTarget(SoftSurface* surface, RasterEvent& e) {
    e.target = OwnerOf(surface);
    if (surface) {
        e.targetWidth = surface->desc.Width;
        e.targetHeight = surface->desc.Height;
    }
}

void PutTargets(SoftDevice& device, bool depthUsed, RasterEvent& e) {
    PutTarget(device.renderTarget, e);
    if (depthUsed && device.depthStencil) {
        e.depth = OwnerOf(device.depthStencil);
        e.depthWidth = device.depthStencil->desc.Width;
        e.depthHeight = device.depthStencil->desc.Height;
    }
}

// The size is the top level's. A texture of no known kind, or one without levels, keeps the
// default size but still reports its pointer, level count and filters.
void PutTexture(const PipelineState& s, uint32_t stage, RasterEvent::Texture& out) {
    IDirect3DBaseTexture9* texture = s.textures[stage];
    if (!texture)
        return;
    out.texture = static_cast<const void*>(static_cast<IUnknownD3D*>(texture));
    out.levels = texture->GetLevelCount();
    if (auto* plain = dynamic_cast<SoftTexture*>(texture); plain && !plain->levels.empty()) {
        out.width = plain->levels[0]->desc.Width;
        out.height = plain->levels[0]->desc.Height;
    } else if (auto* cube = dynamic_cast<SoftCubeTexture*>(texture); cube && !cube->faces.empty()) {
        out.cube = true;
        out.width = out.height = cube->faces[0]->desc.Width;
    } else if (auto* volume = dynamic_cast<SoftVolumeTexture*>(texture); volume && !volume->levels.empty()) {
        out.width = volume->levels[0].width;
        out.height = volume->levels[0].height;
    }
    out.minFilter = s.samplerStates[stage][D3DSAMP_MINFILTER];
    out.magFilter = s.samplerStates[stage][D3DSAMP_MAGFILTER];
    out.mipFilter = s.samplerStates[stage][D3DSAMP_MIPFILTER];
}

void Hand(const RasterEvent& e) {
    // Loaded once, so the pointer tested is the pointer called even if it is replaced in between.
    if (RasterObserver observer = gRasterObserver.load(std::memory_order_relaxed))
        observer(gObserverContext, e);
}

} // namespace

void SetRasterObserver(RasterObserver observer, void* context) {
    // Null goes in first and the new callback last, with the context changed between them; a null
    // observer turns observation off.
    gRasterObserver.store(nullptr);
    gObserverContext = context;
    gRasterObserver.store(observer);
}

void ObserveEffectPass(const IDirect3DPixelShader9* shader, uint32_t stages) {
    gPassShader = shader;
    gPassStages = stages;
}

void ObserveDraw(SoftDevice& device, bool depthUsed, const int32_t bounds[4], uint32_t varyings,
                 const std::vector<float>& vertices, uint32_t lines, uint32_t points) {
    const PipelineState& s = device.state;
    RasterEvent e;
    e.kind = RasterEvent::kDraw;
    PutTargets(device, depthUsed, e);
    for (int k = 0; k < 4; ++k)
        e.rect[k] = bounds[k];
    const D3DVIEWPORT9& vp = s.viewport;
    const float viewport[6] = {float(vp.X), float(vp.Y), float(vp.Width), float(vp.Height), vp.MinZ, vp.MaxZ};
    for (int k = 0; k < 6; ++k)
        e.viewport[k] = viewport[k];
    const auto& r = s.renderStates;
    e.depthTest = depthUsed && r[D3DRS_ZENABLE] != 0;
    // Depth is written only where the test is on, as in the rasterizer, so ZWRITEENABLE alone
    // reports no write.
    e.depthWrite = e.depthTest && r[D3DRS_ZWRITEENABLE] != 0;
    e.depthFunc = r[D3DRS_ZFUNC];
    e.blend = r[D3DRS_ALPHABLENDENABLE] != 0;
    e.sourceBlend = r[D3DRS_SRCBLEND];
    e.destBlend = r[D3DRS_DESTBLEND];
    e.alphaTest = r[D3DRS_ALPHATESTENABLE] != 0;
    e.colorWrite = r[D3DRS_COLORWRITEENABLE];
    const uint32_t sampled = SampledStages(s);
    for (uint32_t stage = 0; stage < uint32_t(kD3DSamplerCount); ++stage)
        if (s.textures[stage] && (sampled >> stage & 1)) {
            PutTexture(s, stage, e.textures[stage]);
            // One past the highest sampled stage, not a count of textures: stages 0 and 3 give 4,
            // with entries 1 and 2 left at their defaults.
            e.textureCount = stage + 1;
        }
    e.varyings = varyings;
    // Borrowed from the caller's vector, so a callback that keeps the vertices must copy them.
    e.vertices = vertices.data();
    // A vertex is four position floats plus four per varying: with 2 varyings a triangle takes 3 *
    // 4 * 3 = 36 floats, so 72 floats make 2 triangles.
    e.triangles = uint32_t(vertices.size() / (size_t(3) * 4 * (1 + varyings)));
    e.lines = lines;
    e.points = points;
    Hand(e);
}

void ObserveClear(SoftDevice& device, const RECT& rect, uint32_t flags, uint32_t color, float z) {
    RasterEvent e;
    e.kind = RasterEvent::kClear;
    // Clearing either depth or stencil reports the depth surface, as both live in it.
    PutTargets(device, (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0, e);
    PutRect(e.rect, rect);
    e.clearFlags = flags;
    e.clearColor = color;
    e.clearZ = z;
    Hand(e);
}

void ObserveFill(SoftSurface* surface, const RECT& rect, uint32_t color) {
    RasterEvent e;
    // A fill is reported as a clear of the colour target alone, with no depth surface.
    e.kind = RasterEvent::kClear;
    PutTarget(surface, e);
    PutRect(e.rect, rect);
    e.clearFlags = D3DCLEAR_TARGET;
    e.clearColor = color;
    Hand(e);
}

void ObserveCopy(SoftSurface* source, const RECT& sourceRect, SoftSurface* dest, const RECT& destRect, bool linear) {
    RasterEvent e;
    e.kind = RasterEvent::kCopy;
    PutTarget(dest, e);
    PutRect(e.rect, destRect);
    e.source = OwnerOf(source);
    // The source must not be null, as its size is read without a test.
    e.sourceWidth = source->desc.Width;
    e.sourceHeight = source->desc.Height;
    PutRect(e.sourceRect, sourceRect);
    e.linear = linear;
    Hand(e);
}

} // namespace d3d9
