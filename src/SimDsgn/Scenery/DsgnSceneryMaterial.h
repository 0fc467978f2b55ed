// The terrain's design materials: the base material over the whole ground and the detail materials
// blended in per vertex, with the packing of their textures into the work folder and the run-time
// materials the terrain effect draws with.
#pragma once

#include "Sim/Scenery/SceneryTileFile.h"

#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"
#include "korvanel/DsgnScenery.hpp"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

template <typename T>
class CStrWList;
class CDsgnSceneryMesh;
class CSimSceneryBaseMaterial;
class CSimSceneryDetailMaterial;

class CDsgnSceneryBaseMaterial : public IDsgnSceneryBaseMaterial, public ISceneryTileBaseMaterial {
public:
    CDsgnSceneryBaseMaterial() = default;
    ~CDsgnSceneryBaseMaterial() override;
    CDsgnSceneryBaseMaterial(const CDsgnSceneryBaseMaterial&) = delete;
    CDsgnSceneryBaseMaterial& operator=(const CDsgnSceneryBaseMaterial&) = delete;

    float GetGlossiness() override { return Glossiness; }
    float GetSpecularLevel() override { return SpecularLevel; }
    const StrW* GetTextureBumpPath() override { return &TextureBumpPath; }
    const StrW* GetTextureDiffPath() override { return &TextureDiffPath; }
    const StrW* GetTextureSpecPath() override { return &TextureSpecPath; }
    void SetGlossiness(float value) override { Glossiness = value; }
    void SetSpecularLevel(float value) override { SpecularLevel = value; }
    void SetTextureBumpPath(const StrW& value) override { TextureBumpPath = value; }
    void SetTextureDiffPath(const StrW& value) override { TextureDiffPath = value; }
    void SetTextureSpecPath(const StrW& value) override { TextureSpecPath = value; }
    // Packs "Base_dm.dds" and "Base_nm.dds" when missing (or always with force) and makes a new
    // run-time material; without owner only drops the old one. error: 0 or the packing's error, and
    // then no run-time material. An unreadable source throws the texture layer's exception.
    void BuildTextures(bool force, int32_t* error) override;

    // The source paths, then the generated file names of the run-time material.
    void GetDependencies(CStrWList<void>* list) const;
    CSimSceneryBaseMaterial* GetSimMaterial() override { return simMaterial; }

    float Glossiness = 0;
    CDsgnSceneryMesh* owner = nullptr;        // gives the work folder, manager and rebuild
    CSimSceneryBaseMaterial* simMaterial = nullptr; // owned; null when not built or its build failed
    float SpecularLevel = 0;
    StrW TextureBumpPath;
    StrW TextureDiffPath;
    StrW TextureSpecPath;
};

// DetailType values.
enum : int32_t { kDetailTypeOneAxis = 0, kDetailTypeThreeAxes = 1 };

class CDsgnSceneryDetailMaterial : public IDsgnSceneryDetailMaterial {
public:
    CDsgnSceneryDetailMaterial() = default;
    // Starts from the initial values and assigns the other's designer values: a copy has no owner
    // and is visible.
    CDsgnSceneryDetailMaterial(const CDsgnSceneryDetailMaterial& other);
    ~CDsgnSceneryDetailMaterial() override;
    CDsgnSceneryDetailMaterial& operator=(const CDsgnSceneryDetailMaterial&) = delete;

    // Through the setters: sizes, type, glossiness, name, specular levels and the nine paths.
    void Assign(const IDsgnSceneryDetailMaterial& other) override;
    float GetDetailSize() override { return DetailSize; }
    int32_t GetDetailType() override { return DetailType; }
    int32_t GetFadePixelSize() override { return FadePixelSize; }
    SFloat3 GetGlossiness() override { return Glossiness; }
    const StrW* GetName() override { return &Name; }
    bool IsVisible() override { return Visible; }
    SFloat3 GetSpecularLevel() override { return SpecularLevel; }
    const StrW* GetTextureBumpPathX() override { return &TextureBumpPath[0]; }
    const StrW* GetTextureBumpPathY() override { return &TextureBumpPath[1]; }
    const StrW* GetTextureBumpPathZ() override { return &TextureBumpPath[2]; }
    const StrW* GetTextureDiffPathX() override { return &TextureDiffPath[0]; }
    const StrW* GetTextureDiffPathY() override { return &TextureDiffPath[1]; }
    const StrW* GetTextureDiffPathZ() override { return &TextureDiffPath[2]; }
    const StrW* GetTextureSpecPathX() override { return &TextureSpecPath[0]; }
    const StrW* GetTextureSpecPathY() override { return &TextureSpecPath[1]; }
    const StrW* GetTextureSpecPathZ() override { return &TextureSpecPath[2]; }
    int32_t GetUseCount() override { return useCount; }
    void SetDetailSize(float value) override { DetailSize = value; }
    void SetDetailType(int32_t value) override { DetailType = value; }
    void SetFadePixelSize(int32_t value) override { FadePixelSize = value; }
    void SetGlossiness(const SFloat3& value) override { Glossiness = value; }
    void SetName(const StrW& value) override { Name = value; }
    // Stores, then rebuilds the owner's terrain buffers (a copy has no owner and skips it).
    void SetVisible(bool value) override;
    void SetSpecularLevel(const SFloat3& value) override { SpecularLevel = value; }
    void SetTextureBumpPathX(const StrW& value) override { TextureBumpPath[0] = value; }
    void SetTextureBumpPathY(const StrW& value) override { TextureBumpPath[1] = value; }
    void SetTextureBumpPathZ(const StrW& value) override { TextureBumpPath[2] = value; }
    void SetTextureDiffPathX(const StrW& value) override { TextureDiffPath[0] = value; }
    void SetTextureDiffPathY(const StrW& value) override { TextureDiffPath[1] = value; }
    void SetTextureDiffPathZ(const StrW& value) override { TextureDiffPath[2] = value; }
    void SetTextureSpecPathX(const StrW& value) override { TextureSpecPath[0] = value; }
    void SetTextureSpecPathY(const StrW& value) override { TextureSpecPath[1] = value; }
    void SetTextureSpecPathZ(const StrW& value) override { TextureSpecPath[2] = value; }
    // Packs Name + "X_dm.dds" ... "Z_nm.dds" as the type needs them, axes with equal sources sharing
    // one file, and makes a new run-time material. error: 0, the packing's error, or 20 when a file is
    // needed and the Name cannot be part of a file name (nothing written). Throws for a type other
    // than 0 or 1.
    void BuildTextures(bool force, int32_t* error) override;

    // The source paths, then the generated file names the run-time material uses (once per axis).
    void GetDependencies(CStrWList<void>* list) const;

    float DetailSize = 10.0f;
    int32_t DetailType = kDetailTypeOneAxis;
    int32_t FadePixelSize = 25;
    SFloat3 Glossiness{0, 0, 0};
    StrW Name;
    CDsgnSceneryMesh* owner = nullptr;
    CSimSceneryDetailMaterial* simMaterial = nullptr; // owned; one-axis or three-axis; null when none
    bool Visible = true;
    SFloat3 SpecularLevel{0, 0, 0};
    StrW TextureBumpPath[3]; // X, Y, Z in every triple
    StrW TextureDiffPath[3];
    StrW TextureSpecPath[3];
    int32_t useCount = 0;      // terrain vertices that carry this material, kept by the mesh
    int32_t workingNumber = 0; // set by the buffer builds
};

// Whether a detail Name can be part of a generated file name: no separator, no ':' and not dots only.
bool DsgnSceneryNameIsFileSafe(const StrW& name);
