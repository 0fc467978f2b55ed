// The shader-effect base and the tool effects of the 3D layer.
#include "Q3D/Q3DFX.h"

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DEffectSources.h"
#include "Q3D/Q3DTextures.h"
#include "Q3D/Q3DToolPrograms.h"

#include <memory>
#include <string>

namespace {

// Turns a failed HRESULT into an exception through D3DThrow, with the call's text as its message;
// success codes pass without a trace.
void Q3DFXCheck(HRESULT result, const char16_t* call) {
    if (D3DFailed(result))
        D3DThrow(result, StrW(call));
}

// Matches SColorVertex: three floats of position at offset 0 and the packed colour at 12, which
// gives the 16-byte stride. A change to the struct needs the same change here.
constexpr D3DVERTEXELEMENT9 kColorElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
    D3DDECL_END,
};

// Matches SGUIVertex byte for byte. TEXCOORD0 is the text flag, 1 the control coordinates and 2
// the atlas coordinates; the four batch values go out as separate one-float sets 3 to 6 at offsets
// 32 to 44, and the fade at 48 ends the 52-byte vertex.
constexpr D3DVERTEXELEMENT9 kGUIElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 8, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
    {0, 12, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
    {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 2},
    {0, 32, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 3},
    {0, 36, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 4},
    {0, 40, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 5},
    {0, 44, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 6},
    {0, 48, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 0},
    D3DDECL_END,
};

// Matches SLineVertex: the end selector travels as a one-float POSITION, the along and across
// offsets as TEXCOORD0, and the line number at offset 12 as TEXCOORD1.
constexpr D3DVERTEXELEMENT9 kQ3DFXLineElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 4, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 12, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END,
};

// A declaration that the constructor's later steps may still throw past.
struct DeclarationGuard {
    CQ3DDevice* device;
    // A reference to the effect's own member, so the guard clears the very pointer it has deleted.
    SQ3DVertexDeclaration*& declaration;
    // Cleared once CreateEffect has returned; from then on the effect's destructor deletes the
    // declaration. That destructor does not run when the constructor throws, which is why the
    // guard is needed.
    bool armed = true;
    ~DeclarationGuard() {
        if (armed) {
            device->DeleteVertexDeclaration(declaration);
            declaration = nullptr;
        }
    }
};

} // namespace

// --- CFX ---

void CFX::CreateEffect(const uint8_t* stored, const GUID& identifier, int32_t count, double timeStamp) {
    // Runs from the concrete class's constructor, so the virtual calls below already reach that
    // class's overrides. If a step throws, the finished CFX base is still destroyed, and ~CFX
    // gives back an entry that was already stored.
    Q3DRegisterToolPrograms();
    auto source = std::make_unique<SEffectSource>();
    source->identifier = identifier;
    source->timeStamp = timeStamp;
    source->source.SetSize(count);
    // The XOR key grows by one per byte and wraps from 255 to 0, so its sequence repeats every 256
    // bytes. Stored sources must be scrambled with the same start and step.
    uint8_t key = kQ3DEffectScrambleStart;
    for (int32_t i = 0; i < count; ++i, ++key)
        source->source.data[i] = stored[i] ^ key;
    // The order matters: the macros must be listed before CreateCompiler builds from them, while
    // literals are fixed on the compiler and so can only follow it.
    AddDefines(*source);
    source->CreateCompiler();
    SetLiterals(*source);
    entry = device->effectManager->CreateEffect(D3DXSHADER_PREFER_FLOW_CONTROL, *source);
    // Comes after the entry is stored, because the handle lookups go through entry->effect.
    GetHandles();
}

// A null entry means creation never got that far. Otherwise the entry leaves the manager's list
// before it is freed, so that ResetAll and LoseAll cannot reach a deleted effect. The manager must
// still exist at this point.
CFX::~CFX() {
    if (!entry)
        return;
    entry->manager->effects.Remove(entry);
    delete entry->effect;
    delete entry;
    entry = nullptr;
}

// Usable from GetHandles onwards: the entry is dereferenced without a check.
D3DXHANDLE CFX::Parameter(const char* name) {
    return entry->effect->GetParameterByName(StrW(name));
}

D3DXHANDLE CFX::Technique(const char* name) { return entry->effect->GetTechniqueByName(StrW(name)); }

void CFX::SelectTechnique(D3DXHANDLE technique) {
    Q3DFXCheck(Effect()->SetTechnique(technique), u": ID3DXEffect::SetTechnique(...)");
}

void CFX::SetFloat(D3DXHANDLE parameter, float value) {
    Q3DFXCheck(Effect()->SetFloat(parameter, value), u": ID3DXBaseEffect::SetFloat(...)");
}

// Parameters and the technique must be set before this call, since changes made inside an open
// pass need a CommitChanges to take effect. Each successful call needs one EndDraw; after a throw
// nothing is left open.
void CFX::BeginDraw(SQ3DVertexDeclaration* declaration) {
    Q3DFXCheck(device->Direct3DDevice()->SetVertexDeclaration(declaration->declaration->declaration),
               u": IDirect3DDevice9::SetVertexDeclaration(...)");
    // Begin reports the pass count here, but only pass 0 is ever drawn.
    uint32_t passes = 0;
    Q3DFXCheck(Effect()->Begin(&passes, D3DXFX_DONOTSAVESTATE),
               u": ID3DXEffect::Begin(..., D3DXFX_DONOTSAVESTATE)");
    const HRESULT result = Effect()->BeginPass(0);
    if (D3DFailed(result)) {
        // Balances the Begin that succeeded, so the effect can be begun again after the exception.
        Effect()->End();
        D3DThrow(result, StrW(u": ID3DXEffect::BeginPass(0)"));
    }
}

// Closes in the reverse order of BeginDraw. Both results are ignored, so it does not throw over a
// draw error that the caller still has to report.
void CFX::EndDraw() {
    Effect()->EndPass();
    Effect()->End();
}

// --- Design tools ---

CFXDesignTools::CFXDesignTools(CQ3DDevice* device) : CFX(device) {
    declaration = device->CreateVertexDeclaration(kColorElements);
    DeclarationGuard guard{device, declaration};
    CreateEffect(kQ3DEffectDesignTools, kQ3DEffectDesignToolsId, int32_t(sizeof kQ3DEffectDesignTools),
                 kQ3DEffectDesignToolsStamp);
    guard.armed = false;
}

CFXDesignTools::~CFXDesignTools() { device->DeleteVertexDeclaration(declaration); }

void CFXDesignTools::GetHandles() {
    matrixObjToPrj = Parameter("gMatrixObjToPrj");
    // D3DX accepts a technique's name in place of its handle, so no handle is kept for the single
    // technique.
    Q3DFXCheck(Effect()->SetTechnique("RenderDesignTools"),
               u": ID3DXEffect::SetTechnique(\"RenderDesignTools\")");
}

// --- Graph ---

CFXGraph::CFXGraph(CQ3DDevice* device) : CFX(device) {
    declaration = device->CreateVertexDeclaration(kColorElements);
    DeclarationGuard guard{device, declaration};
    CreateEffect(kQ3DEffectGraph, kQ3DEffectGraphId, int32_t(sizeof kQ3DEffectGraph), kQ3DEffectGraphStamp);
    guard.armed = false;
}

CFXGraph::~CFXGraph() { device->DeleteVertexDeclaration(declaration); }

void CFXGraph::GetHandles() {
    heightFactor = Parameter("gHeightFactor");
    widthFactor = Parameter("gWidthFactor");
    SelectTechnique(Technique("RenderGraph"));
}

// Scales pixels to clip space, which is 2 units wide and high: 1280 pixels give 2 / 1280 =
// 0.0015625 per pixel. The height factor is negative because window y runs down and clip y runs
// up. Both sizes must be nonzero.
void CFXGraph::SetWindowSize(int32_t pixelsWide, int32_t pixelsHigh) {
    SetFloat(widthFactor, float(2.0 / pixelsWide));
    SetFloat(heightFactor, float(-2.0 / pixelsHigh));
}

// --- GUI ---

CFXGUI::CFXGUI(CQ3DDevice* device) : CFX(device) {
    declaration = device->CreateVertexDeclaration(kGUIElements);
    DeclarationGuard guard{device, declaration};
    CreateEffect(kQ3DEffectGUI, kQ3DEffectGUIId, int32_t(sizeof kQ3DEffectGUI), kQ3DEffectGUIStamp);
    guard.armed = false;
}

CFXGUI::~CFXGUI() { device->DeleteVertexDeclaration(declaration); }

void CFXGUI::GetHandles() {
    ctrlTexture = Parameter("gCtrlTexture");
    textTexture = Parameter("gTextTexture");
    heightFactor = Parameter("gHeightFactor");
    widthFactor = Parameter("gWidthFactor");
    fadeFactor = Parameter("gFadeFactor");
    renderGUI = Technique("RenderGUI");
    renderText = Technique("RenderText");
    // Starts with the technique that belongs to a null controlTexture; SetControlTexture relies on
    // the two agreeing.
    SelectTechnique(renderText);
}

void CFXGUI::SetWindowSize(int32_t pixelsWide, int32_t pixelsHigh) {
    SetFloat(widthFactor, float(2.0 / pixelsWide));
    SetFloat(heightFactor, float(-2.0 / pixelsHigh));
}

void CFXGUI::SetControlTexture(CQ3DTexture* texture) {
    if (!texture) {
        // Without a texture before and now, technique and parameter are already right.
        if (!controlTexture)
            return;
        SelectTechnique(renderText);
        Q3DEffectSetTexture(nullptr, ctrlTexture, entry);
        controlTexture = nullptr;
        return;
    }
    // Going from one texture to another keeps the technique and only rebinds the parameter.
    if (!controlTexture)
        SelectTechnique(renderGUI);
    Q3DEffectSetTexture(texture, ctrlTexture, entry);
    controlTexture = texture;
}

void CFXGUI::DrawTriangles(int32_t triangles) {
    BeginDraw(declaration);
    // Each quad has four vertices and two triangles, hence two vertices per triangle: 3 quads are
    // 6 triangles over 12 vertices. The count must therefore cover whole quads, starting at the
    // first one in the buffer.
    const HRESULT result = device->Direct3DDevice()->DrawIndexedPrimitive(
        D3DPT_TRIANGLELIST, 0, 0, uint32_t(2 * triangles), 0, uint32_t(triangles));
    // The pass is closed before the result is examined, so a failed draw does not leave the effect
    // open.
    EndDraw();
    if (D3DFailed(result))
        D3DThrow(result, StrW(u": IDirect3DDevice9::DrawIndexedPrimitive(D3DPT_TRIANGLELIST, ...)"));
}

// --- Line ---

CFXLine::CFXLine(CQ3DDevice* device) : CFX(device) {
    declaration = device->CreateVertexDeclaration(kQ3DFXLineElements);
    DeclarationGuard guard{device, declaration};
    CreateEffect(kQ3DEffectLine, kQ3DEffectLineId, int32_t(sizeof kQ3DEffectLine), kQ3DEffectLineStamp);
    guard.armed = false;
}

CFXLine::~CFXLine() { device->DeleteVertexDeclaration(declaration); }

void CFXLine::GetHandles() {
    heightFactor = Parameter("gHeightFactor");
    widthFactor = Parameter("gWidthFactor");
    color = Parameter("gColor");
    D3DXHANDLE all = Parameter("gLines");
    // Looks up each array element's handle once, so that a single line's value can be set without
    // sending the whole array.
    for (int32_t i = 0; i < kQ3DLineSlots; ++i)
        lines[i] = Effect()->GetParameterElement(all, uint32_t(i));
    radius = Parameter("gRadius");
    width = Parameter("gWidth");
    renderLine = Technique("RenderLine");
    SelectTechnique(renderLine);
}

void CFXLine::SetWindowSize(int32_t pixelsWide, int32_t pixelsHigh) {
    SetFloat(widthFactor, float(2.0 / pixelsWide));
    SetFloat(heightFactor, float(-2.0 / pixelsHigh));
}
