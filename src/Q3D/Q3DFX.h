// CFX, the base of the engine's shader effects (one compiled effect through the device's compile
// cache, its handles and vertex declaration), and the 3D layer's four tool effects.
#pragma once

#include "Q3D/Q3DEffects.h"

#include "dxwrap/D3DWrappers.h"

#include <cstdint>

class CQ3DDevice;
class CQ3DTexture;
struct SQ3DVertexDeclaration;

// No virtual destructor: every owner deletes an effect through its concrete class.
class CFX : public D3DHeapRecord {
public:
    CFX(const CFX&) = delete;
    CFX& operator=(const CFX&) = delete;

    virtual void SetLiterals(SEffectSource&) {}
    virtual void AddDefines(SEffectSource&) {}
    virtual void GetHandles() {}

    // Called last by each effect constructor: unscrambles the stored source, lets the class add its
    // macros and literals, gets the compiled effect through the cache and fetches the handles.
    void CreateEffect(const uint8_t* stored, const GUID& identifier, int32_t count, double timeStamp);
    ID3DXEffect* Effect() const { return entry ? entry->effect->Get() : nullptr; }
    // The declaration, Begin (no state saving), pass 0; EndDraw closes them.
    void BeginDraw(SQ3DVertexDeclaration* declaration);
    void EndDraw();

    SEffectEntry* entry = nullptr; // null until CreateEffect returns
    CQ3DDevice* device;

protected:
    explicit CFX(CQ3DDevice* device) : device(device) {}
    // Takes the entry off the device's list and deletes its effect and the entry.
    ~CFX();

    D3DXHANDLE Parameter(const char* name);
    D3DXHANDLE Technique(const char* name);
    void SelectTechnique(D3DXHANDLE technique);
    void SetFloat(D3DXHANDLE parameter, float value);
};

class CFXDesignTools final : public CFX {
public:
    explicit CFXDesignTools(CQ3DDevice* device);
    ~CFXDesignTools();
    void GetHandles() override;

    D3DXHANDLE matrixObjToPrj = nullptr;
    SQ3DVertexDeclaration* declaration = nullptr; // owned
};

class CFXGraph final : public CFX {
public:
    explicit CFXGraph(CQ3DDevice* device);
    ~CFXGraph();
    void GetHandles() override;
    void SetWindowSize(int32_t width, int32_t height);

    D3DXHANDLE heightFactor = nullptr, widthFactor = nullptr;
    SQ3DVertexDeclaration* declaration = nullptr; // owned
};

class CFXGUI final : public CFX {
public:
    explicit CFXGUI(CQ3DDevice* device);
    ~CFXGUI();
    void GetHandles() override;
    void SetWindowSize(int32_t width, int32_t height);
    // "RenderGUI" with a texture, "RenderText" without; the technique changes only with the kind.
    void SetControlTexture(CQ3DTexture* texture);
    // One indexed draw of n triangles from the streams the GUI batch set.
    void DrawTriangles(int32_t triangles);

    CQ3DTexture* controlTexture = nullptr; // not owned; null when none
    D3DXHANDLE heightFactor = nullptr, widthFactor = nullptr, fadeFactor = nullptr;
    D3DXHANDLE ctrlTexture = nullptr, textTexture = nullptr;
    D3DXHANDLE renderGUI = nullptr, renderText = nullptr;
    SQ3DVertexDeclaration* declaration = nullptr; // owned
};

inline constexpr int32_t kQ3DLineSlots = 200;

class CFXLine final : public CFX {
public:
    explicit CFXLine(CQ3DDevice* device);
    ~CFXLine();
    void GetHandles() override;
    void SetWindowSize(int32_t width, int32_t height);

    D3DXHANDLE heightFactor = nullptr, widthFactor = nullptr, color = nullptr;
    D3DXHANDLE lines[kQ3DLineSlots] = {};
    D3DXHANDLE radius = nullptr, width = nullptr;
    D3DXHANDLE renderLine = nullptr;
    SQ3DVertexDeclaration* declaration = nullptr; // owned
};

// The vertex of the GUI batch (the CFXGUI declaration), 52 bytes.
struct SGUIVertex {
    float x, y;        // window pixels, x right, y down
    uint32_t color;    // D3DCOLOR
    float text;        // 1 for text quads, 0 for control quads
    float ctrlU, ctrlV;   // control texture coordinates; (0, 0) for text
    float atlasU, atlasV; // glyph atlas coordinates
    float batch[4];    // the batch values, set by the batch
    float fade;        // set by the batch
};
static_assert(sizeof(SGUIVertex) == 52);

// The vertex of the design tools and the graph: a position and a colour, 16 bytes.
struct SColorVertex {
    float x, y, z;
    uint32_t color;
};
static_assert(sizeof(SColorVertex) == 16);

// The line mesh's vertex, 16 bytes.
struct SLineVertex {
    float end;           // 0 at the start point, 1 at the end point
    float along, across; // offsets in units of the line width
    float line;          // 0 to 199: the "gLines" element
};
static_assert(sizeof(SLineVertex) == 16);
