// Component layouts of the Direct3D formats, display-mode texts and the shader-model ids.
#include "Q3D/FormatDesc.h"

#include "foundation/core/Exception.h"
#include "foundation/core/Languages.h"
#include "foundation/core/NullArgs.h"
#include "foundation/text/NumberText.h"
#include "platform/d3d9/D3D9Types.h"

#include <iterator>

namespace {

enum : uint32_t {
    kDisplay = Q3D_FORMAT_DISPLAY,
    kColor = Q3D_FORMAT_COLOR,
    kDepth = Q3D_FORMAT_DEPTHSTENCIL,
    kIndex = Q3D_FORMAT_INDEX,
    kFloat = Q3D_FORMAT_FLOAT,
};

struct FormatEntry {
    D3DFORMAT format;
    // X A R G B P L U V W Q Y D S
    uint8_t bits[14];
    uint8_t total;
    uint8_t elements;
    uint32_t flags;
};

constexpr FormatEntry kFormats[] = {
    {D3DFMT_R8G8B8, {0, 0, 8, 8, 8}, 24, 1, kColor},
    {D3DFMT_A8R8G8B8, {0, 8, 8, 8, 8}, 32, 1, kColor | kDisplay},
    {D3DFMT_X8R8G8B8, {8, 0, 8, 8, 8}, 32, 1, kColor | kDisplay},
    {D3DFMT_R5G6B5, {0, 0, 5, 6, 5}, 16, 1, kColor | kDisplay},
    {D3DFMT_X1R5G5B5, {1, 0, 5, 5, 5}, 16, 1, kColor | kDisplay},
    {D3DFMT_A1R5G5B5, {0, 1, 5, 5, 5}, 16, 1, kColor | kDisplay},
    {D3DFMT_A4R4G4B4, {0, 4, 4, 4, 4}, 16, 1, kColor},
    {D3DFMT_R3G3B2, {0, 0, 3, 3, 2}, 8, 1, kColor},
    {D3DFMT_A8, {0, 8}, 8, 1, kColor},
    {D3DFMT_A8R3G3B2, {0, 8, 3, 3, 2}, 16, 1, kColor},
    {D3DFMT_X4R4G4B4, {4, 0, 4, 4, 4}, 16, 1, kColor},
    {D3DFMT_A2B10G10R10, {0, 2, 10, 10, 10}, 32, 1, kColor},
    {D3DFMT_A8B8G8R8, {0, 8, 8, 8, 8}, 32, 1, kColor},
    {D3DFMT_X8B8G8R8, {8, 0, 8, 8, 8}, 32, 1, kColor},
    {D3DFMT_G16R16, {0, 0, 16, 16}, 32, 1, kColor},
    {D3DFMT_A2R10G10B10, {0, 2, 10, 10, 10}, 32, 1, kColor | kDisplay},
    {D3DFMT_A16B16G16R16, {0, 16, 16, 16, 16}, 64, 1, kColor},
    {D3DFMT_A8P8, {0, 8, 0, 0, 0, 8}, 16, 1, kColor},
    {D3DFMT_P8, {0, 0, 0, 0, 0, 8}, 8, 1, kColor},
    {D3DFMT_L8, {0, 0, 0, 0, 0, 0, 8}, 8, 1, kColor},
    {D3DFMT_A8L8, {0, 8, 0, 0, 0, 0, 8}, 16, 1, kColor},
    {D3DFMT_A4L4, {0, 4, 0, 0, 0, 0, 4}, 8, 1, kColor},
    {D3DFMT_V8U8, {0, 0, 0, 0, 0, 0, 0, 8, 8}, 16, 1, kColor},
    {D3DFMT_L6V5U5, {0, 0, 0, 0, 0, 0, 6, 5, 5}, 16, 1, kColor},
    {D3DFMT_X8L8V8U8, {8, 0, 0, 0, 0, 0, 8, 8, 8}, 32, 1, kColor},
    {D3DFMT_Q8W8V8U8, {0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8}, 32, 1, kColor},
    {D3DFMT_V16U16, {0, 0, 0, 0, 0, 0, 0, 16, 16}, 32, 1, kColor},
    {D3DFMT_A2W10V10U10, {0, 2, 0, 0, 0, 0, 0, 10, 10, 10}, 32, 1, kColor},
    {D3DFMT_D16_LOCKABLE, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}, 16, 1, kDepth},
    {D3DFMT_D32, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32}, 32, 1, kDepth},
    {D3DFMT_D15S1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15, 1}, 16, 1, kDepth},
    {D3DFMT_D24S8, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 8}, 32, 1, kDepth},
    {D3DFMT_D24X8, {8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24}, 32, 1, kDepth},
    {D3DFMT_D24X4S4, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 4}, 32, 1, kDepth},
    {D3DFMT_D16, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}, 16, 1, kDepth},
    {D3DFMT_L16, {0, 0, 0, 0, 0, 0, 16}, 16, 1, kColor},
    {D3DFMT_D32F_LOCKABLE, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32}, 32, 1, kDepth | kFloat},
    {D3DFMT_D24FS8, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 8}, 32, 1, kDepth | kFloat},
    {D3DFMT_D32_LOCKABLE, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32}, 32, 1, kDepth},
    {D3DFMT_S8_LOCKABLE, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8}, 8, 1, kDepth},
    {D3DFMT_VERTEXDATA, {}, 0, 1, 0},
    {D3DFMT_INDEX16, {}, 16, 1, kIndex},
    {D3DFMT_INDEX32, {}, 32, 1, kIndex},
    {D3DFMT_Q16W16V16U16, {0, 0, 0, 0, 0, 0, 0, 16, 16, 16, 16}, 64, 1, kColor},
    {D3DFMT_R16F, {0, 0, 16}, 16, 1, kColor | kFloat},
    {D3DFMT_G16R16F, {0, 0, 16, 16}, 32, 1, kColor | kFloat},
    {D3DFMT_A16B16G16R16F, {0, 16, 16, 16, 16}, 64, 1, kColor | kFloat},
    {D3DFMT_R32F, {0, 0, 32}, 32, 1, kColor | kFloat},
    {D3DFMT_G32R32F, {0, 0, 32, 32}, 64, 1, kColor | kFloat},
    {D3DFMT_A32B32G32R32F, {0, 32, 32, 32, 32}, 128, 1, kColor | kFloat},
    {D3DFMT_CxV8U8, {0, 0, 0, 0, 0, 0, 0, 8, 8}, 16, 1, kColor},
    {D3DFMT_A1, {0, 1}, 1, 1, kColor},
    {D3DFMT_BINARYBUFFER, {}, 0, 1, 0},
    {D3DFMT_DXT1, {0, 0, 1, 2, 1}, 4, 1, kColor},
    {D3DFMT_DXT2, {0, 4, 1, 2, 1}, 8, 1, kColor},
    {D3DFMT_DXT3, {0, 4, 1, 2, 1}, 8, 1, kColor},
    {D3DFMT_DXT4, {0, 4, 1, 2, 1}, 8, 1, kColor},
    {D3DFMT_DXT5, {0, 4, 1, 2, 1}, 8, 1, kColor},
    {D3DFMT_UYVY, {0, 0, 0, 0, 0, 0, 0, 4, 4, 0, 0, 8}, 16, 1, kColor},
    {D3DFMT_YUY2, {0, 0, 0, 0, 0, 0, 0, 4, 4, 0, 0, 8}, 16, 1, kColor},
    {D3DFMT_R8G8_B8G8, {0, 0, 4, 8, 4}, 16, 1, kColor},
    {D3DFMT_G8R8_G8B8, {0, 0, 4, 8, 4}, 16, 1, kColor},
    {D3DFMT_MULTI2_ARGB8, {0, 8, 8, 8, 8}, 32, 2, kColor},
};

const FormatEntry& FindFormat(int32_t format) {
    for (const FormatEntry& entry : kFormats)
        if (entry.format == format)
            return entry;
    throw CException(StrW(u"Q3DGetFormatDesc: unknown case ") + IntToStr(format));
}

struct ShaderModel {
    const char16_t* text;
    uint32_t vertexShader;
    uint32_t pixelShader;
};

// Index = id - 1.
constexpr ShaderModel kShaderModels[] = {
    {u"Shader Model 1.1", D3DVSVersion(1, 1), D3DPSVersion(1, 1)},
    {u"Shader Model 1.2", D3DVSVersion(1, 1), D3DPSVersion(1, 2)},
    {u"Shader Model 1.3", D3DVSVersion(1, 1), D3DPSVersion(1, 3)},
    {u"Shader Model 1.4", D3DVSVersion(1, 1), D3DPSVersion(1, 4)},
    {u"Shader Model 2.0", D3DVSVersion(2, 0), D3DPSVersion(2, 0)},
    {u"Shader Model 3.0", D3DVSVersion(3, 0), D3DPSVersion(3, 0)},
};
static_assert(std::size(kShaderModels) == kShaderModel30);

// Language order: English, Dutch, German, French, Spanish, Italian, Danish, Swedish.
constexpr LangText kBits = {{u"bits", u"bits", u"Bits", u"bits", u"", u"bits", u"", u""}};
constexpr LangText kNoShaderModel = {{u"No Shader Model", u"Geen Shader Model", u"Kein Shader Model",
                                      u"Pas de Shader Model", u"", u"Nessun modello Shader", u"", u""}};

} // namespace

void Q3DGetFormatDesc(SFormatDesc* description, int32_t format) {
    if (AnyNull(description))
        return;
    const FormatEntry& entry = FindFormat(format);
    uint8_t* bits[14] = {&description->x, &description->a, &description->r, &description->g, &description->b,
                         &description->p, &description->l, &description->u, &description->v, &description->w,
                         &description->q, &description->y, &description->d, &description->s};
    for (int i = 0; i < 14; ++i)
        *bits[i] = entry.bits[i];
    description->totalBits = entry.total;
    description->elementCount = entry.elements;
    description->classFlags = entry.flags;
}

StrW DisplayModeToStr(const SDisplayMode& mode) {
    SFormatDesc description;
    Q3DGetFormatDesc(&description, mode.format);
    StrW text = UIntToStr(mode.width);
    text += u'x';
    text += UIntToStr(mode.height);
    text += u", ";
    text += UIntToStr(uint32_t(description.r) + description.g + description.b);
    text += u' ';
    text += LangTextToStrCurrent(kBits);
    return text;
}

int32_t Q3DShaderModelFromVersions(uint32_t vertexShaderVersion, uint32_t pixelShaderVersion) {
    if (vertexShaderVersion == D3DVSVersion(1, 1)) {
        for (int32_t id = kShaderModel11; id <= kShaderModel14; ++id)
            if (pixelShaderVersion == kShaderModels[id - 1].pixelShader)
                return id;
        return kShaderModelNone;
    }
    if (vertexShaderVersion == D3DVSVersion(2, 0))
        return kShaderModel20;
    if (vertexShaderVersion == D3DVSVersion(3, 0))
        return kShaderModel30;
    return kShaderModelNone;
}

void Q3DShaderModelToVersions(uint32_t* vertexShaderVersion, uint32_t* pixelShaderVersion, int32_t id) {
    if (AnyNull(vertexShaderVersion, pixelShaderVersion))
        return;
    if (id < kShaderModel11 || id > kShaderModel30)
        throw CException(StrW(u"Q3DShaderModelToVersions: unknown case ") + IntToStr(id));
    *vertexShaderVersion = kShaderModels[id - 1].vertexShader;
    *pixelShaderVersion = kShaderModels[id - 1].pixelShader;
}

StrW ShaderModelToStr(int32_t id) {
    if (id >= kShaderModel11 && id <= kShaderModel30)
        return StrW(kShaderModels[id - 1].text);
    return LangTextToStrCurrent(kNoShaderModel);
}
