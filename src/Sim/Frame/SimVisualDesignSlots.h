// The design mesh operations as every visual answers them: nothing to do and empty results. The
// design mesh visual overrides them; the others keep these, so that a design mesh visual is a
// CSimVisual with one CObject and hosts reach it through ISimDsgnMeshVisual.
#pragma once

#include "korvanel/SimDsgnMesh.hpp"

class CSimVisualDesignSlots : public ISimDsgnMeshVisual {
public:
    ISimDsgnMeshLOD* AddLOD() override { return nullptr; }
    ISimDsgnMeshMaterial* AddMaterial() override { return nullptr; }
    void Assign(ISimDsgnMeshVisual* /*other*/) override {}
    void CalcNormals() override {}
    void CalcTangents() override {}
    void CalcTangentFrames() override {}
    void ReplaceMaterial(int32_t /*newMaterial*/, int32_t /*oldMaterial*/) override {}
    void Clear() override {}
    void RemoveLOD(int32_t /*index*/) override {}
    void RemoveMaterial(int32_t /*index*/) override {}
    void SwapLODs(int32_t /*i*/, int32_t /*j*/) override {}
    void InvertFaceOrientation() override {}
    int32_t GetTotalFaceCount(int32_t /*level*/) override { return 0; }
    int32_t GetMaterialFaceCount(int32_t /*material*/) override { return 0; }
    void GetTextureFileNames(CStrWList<void>& /*list*/) override {}
    ISimDsgnMeshLOD* GetLOD(int32_t /*index*/) override { return nullptr; }
    ISimDsgnMeshMaterial* GetMaterial(int32_t /*index*/) override { return nullptr; }
    int32_t GetMaterialCount() override { return 0; }
    int32_t GetTransparencyType() override { return 0; }
    ISimDsgnMeshLOD* InsertLOD(int32_t /*index*/) override { return nullptr; }
    void FlipFaceWinding() override {}
    void Merge(ISimDsgnMeshVisual* /*other*/) override {}
    void Optimize(int32_t /*flags*/, SMeshOptimizeStats* /*stats*/) override {}
    void RemoveLODObject(ISimDsgnMeshLOD* /*level*/) override {}
    void RemoveMaterialObject(ISimDsgnMeshMaterial* /*material*/) override {}
    void SaveMVMESH(const StrW& /*fileName*/, int32_t* error) override { Refuse(error); }
    void SaveMESH(const StrW& /*fileName*/, int32_t* error) override { Refuse(error); }
    void Scale(const SDouble3& /*factors*/) override {}
    void SetFileName(const StrW& /*name*/) override {}
    void SetTransparencyType(int32_t /*type*/) override {}
    void Rotate(const SDouble4x4* /*m*/, bool /*vectors*/) override {}
    void Transform(const SDouble4x4* /*m*/, bool /*vectors*/) override {}
    void Translate(const SFloat3& /*offset*/) override {}
    bool FindMaterial(const StrW& /*name*/, int32_t* index) override {
        if (index)
            *index = -1;
        return false;
    }
    void SortLODs() override {}
    void RemoveUnusedMaterials() override {}
    void MergeEqualMaterials() override {}
    void UpdateSimMesh() override {}

private:
    static constexpr int32_t kNotADesignMesh = 0xc; // the invalid-parameter code
    static void Refuse(int32_t* error) {
        if (error)
            *error = kNotADesignMesh;
    }
};
