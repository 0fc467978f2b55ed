// Adapters, heads and display formats: verdicts, back-buffer choice, multisampling, depth formats,
// memory totals and the closest display mode.
#include "Q3D/Q3DAdapter.h"

#include "Q3D/FormatDesc.h"
#include "Q3D/Q3DRoot.h"

#include "foundation/core/Exception.h"
#include "foundation/text/NumberText.h"
#include "platform/d3d9/D3D9Adapters.h"

#include <cstdlib>
#include <iterator>

namespace {

// Asks Direct3D 9 what an adapter and its heads can do and keeps the answers. The CQ3DAdapter
// constructor checks the caps against the needs of the root; each CQ3DAdapterHead then reads its
// memory totals, finds a back-buffer format for the display formats and keeps the modes whose
// format passed. CQ3DAdapterFormat later answers questions about render targets, depth and
// multisampling for one display format. Formats reach the Direct3D object through their head and
// heads through their adapter, so those must outlive them.
constexpr uint32_t kUnknownMemory = 0xFFFFFFFF;

// Back-buffer candidates of each display format, in the order they are tried.
struct BackBufferCandidates {
    D3DFORMAT display;
    D3DFORMAT candidates[6];
};
// The first candidate the device accepts is used, so the order is the preference. Rows start with
// the display format itself, except R8G8B8, which starts with X8R8G8B8. A display format that
// reaches FindBackBufferFormat without a row here makes it throw, so an addition to
// kQ3DDisplayFormats needs a row too.
constexpr BackBufferCandidates kBackBufferTable[] = {
    {D3DFMT_X8R8G8B8,
     {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A2R10G10B10, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5}},
    {D3DFMT_R5G6B5,
     {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A2R10G10B10, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5}},
    {D3DFMT_X1R5G5B5,
     {D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A2R10G10B10}},
    {D3DFMT_A2R10G10B10,
     {D3DFMT_A2R10G10B10, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5}},
    {D3DFMT_R8G8B8,
     {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A2R10G10B10, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5}},
};

// Tried from first to last, so D32 wins over D24S8 where both pass, although it has no stencil
// bits.
constexpr D3DFORMAT kDepthCandidates[] = {D3DFMT_D32,   D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D24X8,
                                          D3DFMT_D24FS8, D3DFMT_D16,  D3DFMT_D15S1};
static_assert(std::size(kDepthCandidates) == 7);

// Language order: English, Dutch, German, French, Spanish, Italian, Danish, Swedish.
constexpr LangText kHeadWord = {{u"head", u"uitgang", u"Ausgang", u"t\u00eate", u"", u"head", u"", u""}};

bool Ok(HRESULT result) { return !D3DFailed(result); }

uint32_t FormatBits(D3DFORMAT format) {
    SFormatDesc description;
    Q3DGetFormatDesc(&description, format);
    return description.totalBits;
}

// A request may carry a format without a description (defaults left at D3DFMT_UNKNOWN, a stored
// name of a non-display format): it then takes the order of the other bit counts instead of throwing.
uint32_t RequestedFormatBits(int32_t format) {
    try {
        return FormatBits(D3DFORMAT(format));
    } catch (const CException&) {
        return 0;
    }
}

// Subtracts in 64 bits: 800 offered against 1024 requested is 224, where unsigned 32-bit
// arithmetic would wrap to over four thousand million.
uint32_t Distance(uint32_t offered, int64_t requested) {
    return uint32_t(std::llabs(int64_t(offered) - requested));
}

} // namespace

// ---- CQ3DAdapterFormat ----

CQ3DAdapterFormat::CQ3DAdapterFormat(D3DFORMAT displayFormat, CQ3DAdapterHead* head, D3DFORMAT backBufferFormat,
                                     bool windowed)
    : displayFormat(displayFormat), head(head), backBufferFormat(backBufferFormat), windowed(windowed) {}

IDirect3D9* CQ3DAdapterFormat::D3D() const { return head->adapter->direct3D->d3d; }
uint32_t CQ3DAdapterFormat::Ordinal() const { return head->ordinal; }
D3DDEVTYPE CQ3DAdapterFormat::DeviceType() const { return head->adapter->deviceType; }

// pairs must have room for kMultisampleTypeCount entries. They come out in ascending type order,
// which ChooseMultisample relies on. Direct3D reports a number of quality levels, while the pair
// holds the highest usable one: 4 levels mean qualities 0 to 3.
void CQ3DAdapterFormat::EnumMultisampleTypes(SMultisamplePair* pairs, int32_t* count, D3DFORMAT surfaceFormat) const {
    *count = 0;
    for (int32_t type = 0; type < kMultisampleTypeCount; ++type) {
        uint32_t levels = 0;
        if (Ok(D3D()->CheckDeviceMultiSampleType(Ordinal(), DeviceType(), surfaceFormat, windowed,
                                                            D3DMULTISAMPLE_TYPE(type), &levels)))
            pairs[(*count)++] = {D3DMULTISAMPLE_TYPE(type), levels - 1};
    }
}

void CQ3DAdapterFormat::ChooseMultisample(D3DMULTISAMPLE_TYPE* type, uint32_t* quality,
                                          D3DMULTISAMPLE_TYPE requestedType, uint32_t requestedQuality,
                                          D3DFORMAT surfaceFormat) const {
    SMultisamplePair pairs[kMultisampleTypeCount];
    int32_t count = 0;
    EnumMultisampleTypes(pairs, &count, surfaceFormat);
    if (count == 0) {
        *type = D3DMULTISAMPLE_NONE;
        *quality = 0;
        return;
    }
    int32_t chosen = 0;
    // Takes the highest supported type that doesn't exceed the request. With types 0, 2 and 4
    // supported, a request for 3 gives 2 and a request for 8 gives 4. If even the first entry is
    // above the request, that entry is used.
    while (chosen + 1 < count && pairs[chosen + 1].type <= requestedType)
        ++chosen;
    *type = pairs[chosen].type;
    *quality = pairs[chosen].highestQuality < requestedQuality ? pairs[chosen].highestQuality : requestedQuality;
}

// Returns the first candidate that the device can render to under this display format. Bit 1 of
// flags also demands blending after the pixel shader, and bit 2 asks for a texture instead of a
// plain surface. Without a match, format keeps its old value.
bool CQ3DAdapterFormat::FindRenderTargetFormat(D3DFORMAT* format, const D3DFORMAT* candidates, int32_t count,
                                               uint32_t flags) const {
    const uint32_t usage = D3DUSAGE_RENDERTARGET | ((flags & 1) ? D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING : 0);
    const D3DRESOURCETYPE resource = (flags & 2) ? D3DRTYPE_TEXTURE : D3DRTYPE_SURFACE;
    for (int32_t i = 0; i < count; ++i)
        if (Ok(D3D()->CheckDeviceFormat(Ordinal(), DeviceType(), displayFormat, usage, resource,
                                                   candidates[i]))) {
            *format = candidates[i];
            return true;
        }
    return false;
}

bool CQ3DAdapterFormat::FindDepthStencilFormat(D3DFORMAT* depthFormat, D3DFORMAT renderTargetFormat,
                                               D3DMULTISAMPLE_TYPE multisample) const {
    IDirect3D9* d3d = D3D();
    // A candidate must pass three tests: usable as a depth surface with this display format,
    // compatible with the render target, and available with the requested multisample type. The
    // last call passes null because the number of quality levels isn't needed. depthFormat is
    // written only on success.
    for (D3DFORMAT candidate : kDepthCandidates) {
        if (D3DFailed(d3d->CheckDeviceFormat(Ordinal(), DeviceType(), displayFormat, D3DUSAGE_DEPTHSTENCIL,
                                             D3DRTYPE_SURFACE, candidate)))
            continue;
        if (D3DFailed(d3d->CheckDepthStencilMatch(Ordinal(), DeviceType(), displayFormat, renderTargetFormat,
                                                  candidate)))
            continue;
        if (D3DFailed(d3d->CheckDeviceMultiSampleType(Ordinal(), DeviceType(), candidate, windowed, multisample,
                                                      nullptr)))
            continue;
        *depthFormat = candidate;
        return true;
    }
    return false;
}

// ---- CQ3DAdapterHead ----

CQ3DAdapterHead::CQ3DAdapterHead(CQ3DAdapter* adapter, uint32_t ordinal, const StrW& deviceName,
                                 uint32_t indexInGroup, const CItemArray<SDisplayMode>& rootModes)
    : adapter(adapter), ordinal(ordinal), indexInGroup(indexInGroup), deviceName(deviceName) {
    fullscreenFormats.ownsItems = true;
    QueryVideoMemory();
    // Must come before the loop over the root's modes, which keeps just those whose format is
    // among the fullscreen formats found here.
    BuildFormats();
    for (int32_t i = 0; i < rootModes.count; ++i) {
        const SDisplayMode& mode = rootModes.data[i];
        for (int32_t f = 0; f < fullscreenFormats.count; ++f)
            if (fullscreenFormats.items[f]->displayFormat == mode.format) {
                // Kept modes stay in the root's order, on which FindClosestMode depends for ties
                // and for its fallback format.
                modes.Add(mode);
                break;
            }
    }
}

// The fullscreen formats belong to their list; the windowed one is a plain pointer and stays null
// when the head has no windowed mode.
CQ3DAdapterHead::~CQ3DAdapterHead() { delete windowedFormat; }

// The system's video-memory query for the head's monitor; every total stays unknown when it has none.
void CQ3DAdapterHead::QueryVideoMemory() {
    // Set before the query, so both early exits leave the totals marked as unknown rather than as
    // zero.
    videoMemory = localVideoMemory = nonLocalVideoMemory = textureMemory = kUnknownMemory;
    HMONITOR monitor = adapter->direct3D->d3d->GetAdapterMonitor(ordinal);
    uint32_t totals[4];
    if (!monitor || !d3d9::VideoMemoryOf(monitor, totals))
        return;
    videoMemory = totals[0];
    localVideoMemory = totals[1];
    nonLocalVideoMemory = totals[2];
    textureMemory = totals[3];
}

bool CQ3DAdapterHead::FindBackBufferFormat(D3DFORMAT displayFormat, bool windowed, D3DFORMAT* backBuffer) const {
    // Direct3D 9 offers this display format in fullscreen only, so the table row for it serves
    // just the fullscreen case.
    if (windowed && displayFormat == D3DFMT_A2R10G10B10)
        return false;
    const BackBufferCandidates* row = nullptr;
    for (const BackBufferCandidates& r : kBackBufferTable)
        if (r.display == displayFormat)
            row = &r;
    // A missing row is a gap in the table and throws; a device that accepts none of the candidates
    // is an ordinary outcome and returns false.
    if (!row)
        throw CException(StrW(u"CQ3DAdapterHead::FindBackBufferFormat: unknown case ") +
                         IntToStr(int32_t(displayFormat)));
    IDirect3D9* d3d = adapter->direct3D->d3d;
    for (D3DFORMAT candidate : row->candidates)
        if (Ok(d3d->CheckDeviceType(ordinal, adapter->deviceType, displayFormat, candidate, windowed))) {
            *backBuffer = candidate;
            return true;
        }
    return false;
}

void CQ3DAdapterHead::BuildFormats() {
    D3DFORMAT backBuffer;
    for (D3DFORMAT display : kQ3DDisplayFormats)
        if (FindBackBufferFormat(display, false, &backBuffer))
            fullscreenFormats.Append(new CQ3DAdapterFormat(display, this, backBuffer, false));
    D3DDISPLAYMODE desktop{};
    // The order of the conditions matters. If the desktop mode can't be read, its format is still
    // zero, and looking that up would throw instead of leaving the head without a windowed format.
    if (Ok(adapter->direct3D->d3d->GetAdapterDisplayMode(ordinal, &desktop)) &&
        desktop.Format != D3DFMT_A2R10G10B10 && FindBackBufferFormat(desktop.Format, true, &backBuffer))
        windowedFormat = new CQ3DAdapterFormat(desktop.Format, this, backBuffer, true);
    // A head lacking both kinds reports the missing windowed mode, since the fullscreen test is
    // reached only when a windowed format exists. The reason goes to the adapter, which all its
    // heads share.
    if (!windowedFormat)
        adapter->SetReason(kAdapterNoWindowedMode);
    else if (fullscreenFormats.count == 0)
        adapter->SetReason(kAdapterNoFullscreenMode);
}

// Searches the fullscreen formats only; null means that the head can't show this format.
CQ3DAdapterFormat* CQ3DAdapterHead::FindFormat(D3DFORMAT displayFormat) const {
    for (int32_t i = fullscreenFormats.count - 1; i >= 0; --i)
        if (fullscreenFormats.items[i]->displayFormat == displayFormat)
            return fullscreenFormats.items[i];
    return nullptr;
}

void CQ3DAdapterHead::GetName(StrW* text, Language language) const {
    *text = adapter->name;
    // The adapter's own name is enough for a single head. With several, the head at indexInGroup 1
    // gets ", head 2" in English. The result depends on the heads added so far, so names should be
    // read once the adapter is complete.
    if (adapter->heads.count == 1)
        return;
    *text += u", ";
    *text += LangTextChars(kHeadWord, language);
    *text += u' ';
    *text += UIntToStr(indexInGroup + 1);
}

// Changes the request in place to an offered mode: first the format, then the size among modes of
// that format. A head without modes leaves the request as it is.
void CQ3DAdapterHead::FindClosestMode(SDisplayMode* mode) const {
    if (modes.count == 0)
        return;
    bool formatOffered = false;
    for (int32_t i = 0; i < modes.count && !formatOffered; ++i)
        formatOffered = modes.data[i].format == mode->format;
    // An unoffered format is replaced by one of the same bit count if possible, then by the next
    // in the order. A 32-bit request on a head with only 16 and 24 bits ends at 24. The search
    // runs from the end of the list, and the first mode's format is the last resort.
    if (!formatOffered) {
        const uint32_t bits = RequestedFormatBits(mode->format);
        static constexpr uint32_t kOrder24[] = {24, 32, 16};
        static constexpr uint32_t kOrder32[] = {32, 24, 16};
        static constexpr uint32_t kOrderOther[] = {16, 24, 32};
        const uint32_t* order = bits == 24 ? kOrder24 : bits == 32 ? kOrder32 : kOrderOther;
        bool found = false;
        for (int32_t k = 0; k < 3 && !found; ++k)
            for (int32_t i = modes.count - 1; i >= 0 && !found; --i)
                if (FormatBits(D3DFORMAT(modes.data[i].format)) == order[k]) {
                    mode->format = modes.data[i].format;
                    found = true;
                }
        if (!found)
            mode->format = modes.data[0].format;
    }
    // Walking down, a mode wins when it is no farther in width and no farther in height.
    uint32_t width = 9999999, height = 9999999;
    // The starting size is so far from ordinary requests that the first mode of the right format
    // replaces it.
    uint32_t dw = Distance(width, mode->width), dh = Distance(height, mode->height);
    for (int32_t i = modes.count - 1; i >= 0; --i) {
        const SDisplayMode& m = modes.data[i];
        if (m.format != mode->format)
            continue;
        const uint32_t w = Distance(m.width, mode->width), h = Distance(m.height, mode->height);
        // Both distances must hold at once, so a gain in width can't pay for a loss in height. For
        // 1000 x 700 and the modes 800 x 600, 1024 x 768, 1280 x 1024, the walk takes 1280 x 1024
        // (280, 324), then 1024 x 768 (24, 68), and rejects 800 x 600 because 200 exceeds 24. On
        // equal distances the mode earlier in the list wins.
        if (w <= dw && h <= dh) {
            width = m.width;
            height = m.height;
            dw = w;
            dh = h;
        }
    }
    mode->width = width;
    mode->height = height;
}

// The rectangle is all zeros when the head has no monitor.
RECT CQ3DAdapterHead::GetMonitorRect() const {
    RECT rect = {0, 0, 0, 0};
    HMONITOR monitor = adapter->direct3D->d3d->GetAdapterMonitor(ordinal);
    if (monitor)
        d3d9::MonitorRectOf(monitor, &rect);
    return rect;
}

// ---- CQ3DAdapter ----

CQ3DAdapter::CQ3DAdapter(SDirect3D* direct3D, D3DDEVTYPE deviceType, CQ3D* root, const StrW& name,
                         const D3DCAPS9& caps)
    : caps(caps), direct3D(direct3D), deviceType(deviceType), name(name), root(root),
      shaderModel(Q3DShaderModelFromVersions(caps.VertexShaderVersion, caps.PixelShaderVersion)) {
    heads.ownsItems = true;
    uint32_t vs = 0, ps = 0;
    Q3DShaderModelToVersions(&vs, &ps, root->shaderModel);
    // Both shader versions must reach those of the root's shader model. This test comes first, so
    // an adapter that also lacks separate alpha blending reports the shader versions.
    if (caps.VertexShaderVersion < vs || caps.PixelShaderVersion < ps)
        reasonUnsupported = kAdapterShaderVersions;
    else if (root->separateAlphaBlend && !(caps.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND))
        reasonUnsupported = kAdapterNoSeparateAlphaBlend;
}

// Keeps the heads sorted by indexInGroup, and a head with an equal index goes after those already
// there. Adding 1 to heads 0 and 2 finds position 1; the list grows to 0, 2, 1, shifts to 0, 2, 2
// and ends as 0, 1, 2. The list owns the head from then on.
void CQ3DAdapter::AddHead(CQ3DAdapterHead* head) {
    int32_t at = heads.count;
    while (at > 0 && heads.items[at - 1]->indexInGroup > head->indexInGroup)
        --at;
    heads.Append(head);
    // Runs downwards so that each pointer is copied before its slot is overwritten. The append
    // above only makes room, as its slot is rewritten here or by the final assignment.
    for (int32_t i = heads.count - 1; i > at; --i)
        heads.items[i] = heads.items[i - 1];
    heads.items[at] = head;
}
