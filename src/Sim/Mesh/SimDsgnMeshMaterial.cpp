// The design mesh material: compare-then-store setters that mark the owner, and the texture reload.
#include "Sim/Mesh/SimDsgnMesh.h"

#include "foundation/core/HandleKind.h"

#include "Sim/Frame/SimLinks.h"

namespace {

// Guards the material's fields: a setter compares the new value with the stored one and, when they
// differ, stores it and marks the owning visual for a rebuild. The drawn mesh takes up the change
// when the visual next builds it, not at the call. The same comparisons decide whether two
// materials are equal, which the visual's merge step relies on. Texture reloading goes round the
// setters and acts on the drawn material directly.
bool SameFloat(float a, float b) { return a == b; } // NaN never equals: it always counts as a change
bool Same3(const SFloat3& a, const SFloat3& b) { return SameFloat(a.x, b.x) && SameFloat(a.y, b.y) && SameFloat(a.z, b.z); }
bool Same4(const SFloat4& a, const SFloat4& b) {
    return SameFloat(a.x, b.x) && SameFloat(a.y, b.y) && SameFloat(a.z, b.z) && SameFloat(a.w, b.w);
}
bool SameText(const StrW& a, const StrW& b) { return a.length == b.length && a.Equals(b); }

} // namespace

// The owner is used without a null test, so a material has to have one before a value is changed.
void CSimDsgnMeshMaterial::MarkOwner() { owner->MarkRebuild(); }

// Shared path of the name and the three texture file names. Setting the same text again costs no
// rebuild.
void CSimDsgnMeshMaterial::SetText(StrW& field, const StrW& value) {
    if (SameText(field, value))
        return;
    field = value;
    MarkOwner();
}

void CSimDsgnMeshMaterial::SetAmbient(const SFloat3& value) {
    if (Same3(ambient, value))
        return;
    ambient = value;
    MarkOwner();
}

void CSimDsgnMeshMaterial::SetDiffuse(const SFloat4& value) {
    if (Same4(diffuse, value))
        return;
    diffuse = value;
    MarkOwner();
}

// Alpha sits in the w part of the diffuse colour, and this leaves the red, green and blue parts
// alone.
void CSimDsgnMeshMaterial::SetDiffuseAlpha(float alpha) {
    if (SameFloat(diffuse.w, alpha))
        return;
    diffuse.w = alpha;
    MarkOwner();
}

// Keeps the stored alpha: (1, 1, 1, 0.5) set to (1, 0, 0) becomes (1, 0, 0, 0.5).
void CSimDsgnMeshMaterial::SetDiffuseColor(const SFloat3& rgb) {
    if (Same3({diffuse.x, diffuse.y, diffuse.z}, rgb))
        return;
    diffuse.x = rgb.x;
    diffuse.y = rgb.y;
    diffuse.z = rgb.z;
    MarkOwner();
}

void CSimDsgnMeshMaterial::SetEmissive(const SFloat3& value) {
    if (Same3(emissive, value))
        return;
    emissive = value;
    MarkOwner();
}

void CSimDsgnMeshMaterial::SetGlossiness(float value) {
    if (SameFloat(glossiness, value))
        return;
    glossiness = value;
    MarkOwner();
}

void CSimDsgnMeshMaterial::SetHeightFactor(float value) {
    if (SameFloat(heightFactor, value))
        return;
    heightFactor = value;
    MarkOwner();
}

void CSimDsgnMeshMaterial::SetSpecular(const SFloat3& value) {
    if (Same3(specular, value))
        return;
    specular = value;
    MarkOwner();
}

void CSimDsgnMeshMaterial::SetSpecularLevel(float value) {
    if (SameFloat(specularLevel, value))
        return;
    specularLevel = value;
    MarkOwner();
}

void CSimDsgnMeshMaterial::SetName(const StrW& value) { SetText(name, value); }
void CSimDsgnMeshMaterial::SetTextureBumpFileName(const StrW& value) { SetText(textureBumpFileName, value); }
void CSimDsgnMeshMaterial::SetTextureDiffuseFileName(const StrW& value) { SetText(textureDiffuseFileName, value); }
void CSimDsgnMeshMaterial::SetTextureLightFileName(const StrW& value) { SetText(textureLightFileName, value); }

void CSimDsgnMeshMaterial::Assign(const ISimDsgnMeshMaterial& otherInterface) {
    // Values are read before any setter runs: the other may be this material.
    const auto* given = HandleObjectOf<const CSimDsgnMeshMaterial>(&otherInterface);
    if (!given || given == this)
        return;
    const CSimDsgnMeshMaterial& other = *given;
    // Going through the setters means that fields already equal cause no mark, so assigning a
    // material with the same values leaves the owner unmarked.
    SetAmbient(other.ambient);
    SetDiffuse(other.diffuse);
    SetEmissive(other.emissive);
    SetGlossiness(other.glossiness);
    SetHeightFactor(other.heightFactor);
    SetName(other.name);
    SetSpecular(other.specular);
    SetSpecularLevel(other.specularLevel);
    SetTextureBumpFileName(other.textureBumpFileName);
    SetTextureDiffuseFileName(other.textureDiffuseFileName);
    SetTextureLightFileName(other.textureLightFileName);
}

// The name is left out, so two materials that differ in name alone are equal and can be merged. A
// NaN in a number makes a material unequal even to itself.
bool CSimDsgnMeshMaterial::IsEqual(const CSimDsgnMeshMaterial& a, const CSimDsgnMeshMaterial& b) {
    return Same3(a.ambient, b.ambient) && Same4(a.diffuse, b.diffuse) && Same3(a.emissive, b.emissive) &&
           SameFloat(a.glossiness, b.glossiness) && SameFloat(a.heightFactor, b.heightFactor) &&
           Same3(a.specular, b.specular) && SameFloat(a.specularLevel, b.specularLevel) &&
           SameText(a.textureBumpFileName, b.textureBumpFileName) &&
           SameText(a.textureDiffuseFileName, b.textureDiffuseFileName) &&
           SameText(a.textureLightFileName, b.textureLightFileName);
}

// An argument whose handle gives no material object counts as not equal.
bool CSimDsgnMeshMaterial::IsEqual(const ISimDsgnMeshMaterial& other) {
    const auto* given = HandleObjectOf<const CSimDsgnMeshMaterial>(&other);
    return given && IsEqual(*this, *given);
}

void CSimDsgnMeshMaterial::ReloadTextures() {
    // Before the first rebuild there is no drawn material to reload, and a material that left the
    // list has none.
    CSimMesh* mesh = owner->simMesh;
    int32_t position = -1;
    // Finds this material by address, not by value, as two entries may hold the same values. The
    // position carries over to the drawn mesh because BuildSimMaterials appends one drawn material
    // per design material, in list order.
    for (int32_t i = 0; i < owner->materials.count; ++i)
        if (owner->materials[i] == this) {
            position = i;
            break;
        }
    // The design list may have grown since the last build, so a position past the drawn list has
    // nothing to reload.
    if (!mesh || position < 0 || position >= mesh->materials.count || !owner->manager)
        return;
    CSimMeshMaterial* drawn = mesh->GetMaterial(position);
    // SetDevice releases the textures held on the old device before it loads them again.
    drawn->SetDevice(nullptr);
    drawn->SetDevice(owner->manager->GetDevice());
}
