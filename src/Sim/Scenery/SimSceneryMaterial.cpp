// Loading and releasing the scenery materials' textures in their fixed orders.
#include "Sim/Scenery/SimSceneryMaterial.h"

#include "Sim/Frame/SimLinks.h"

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DTextures.h"

namespace {

// Loads the textures of the scenery materials through the device's texture manager and gives them
// back. Constructors only store the paths and derive the flags from them; LoadTextures fills the
// texture slots later and needs the manager pointer set by then. ReleaseTextures empties the slots
// again, and each destructor calls it when a manager was set. Without a device, loading does
// nothing and releasing only clears the slots.
int32_t FlagsOf(const StrW& diffuse, const StrW& normal) {
    // Both paths set give 3, the diffuse path alone 1, the normal path alone 2, neither 0. Only
    // the paths count, so the flags say nothing about whether a texture is loaded.
    return (diffuse.length > 0 ? kSceneryMaterialDiffuse : 0) | (normal.length > 0 ? kSceneryMaterialNormal : 0);
}

// An empty path leaves the texture as it was; without a device (a design that does not draw) nothing
// is loaded.
void Load(CQ3DTextureManager* textures, const StrW& path, CQ3DTexture** slot) {
    // The slot is overwritten without releasing what it held, so a second load without a release
    // between them would lose the first texture.
    if (textures && path.length > 0)
        *slot = textures->LoadTexture(path, D3DFMT_UNKNOWN, 3, 0, true);
}

void Release(CQ3DTextureManager* textures, CQ3DTexture** slot) {
    // The slot is cleared below even without a texture manager, so no stale pointer stays behind.
    if (textures)
        textures->ReleaseTexture(*slot);
    *slot = nullptr;
}

CQ3DTextureManager* TexturesOf(CSimManager* manager) {
    CQ3DDevice* device = manager->GetDevice();
    return device ? device->GetTextureManager() : nullptr;
}

} // namespace

CSimSceneryBaseMaterial::CSimSceneryBaseMaterial(const StrW& name, float glossiness, float specularLevel,
                                                 const StrW& normal, const StrW& diffuse)
    : CSimSceneryMaterial(name), Glossiness(glossiness), SpecularLevel(specularLevel), normalPath(normal),
      diffusePath(diffuse), flags(FlagsOf(diffuse, normal)) {}

CSimSceneryBaseMaterial::~CSimSceneryBaseMaterial() {
    // A null manager means that nothing was ever loaded. The qualified call names this class's own
    // version, the one a destructor would reach anyway.
    if (manager)
        CSimSceneryBaseMaterial::ReleaseTextures();
}

void CSimSceneryBaseMaterial::LoadTextures() {
    // The manager is used without a test here, unlike in ReleaseTextures, so it must be set before
    // the first load.
    CQ3DTextureManager* textures = TexturesOf(manager);
    Load(textures, normalPath, &normalTexture);
    Load(textures, diffusePath, &diffuseTexture);
}

void CSimSceneryBaseMaterial::ReleaseTextures() {
    if (!manager)
        return;
    CQ3DTextureManager* textures = TexturesOf(manager);
    Release(textures, &normalTexture);
    Release(textures, &diffuseTexture);
}

// Diffuse comes before normal here, while the base material's constructor takes normal first. Both
// are plain strings, so the compiler does not notice swapped arguments.
CSimSceneryDetailMaterial1D::CSimSceneryDetailMaterial1D(const StrW& name, float detailSize, int32_t fadePixelSize,
                                                         float glossiness, float specularLevel, const StrW& diffuse,
                                                         const StrW& normal)
    : CSimSceneryDetailMaterial(name, detailSize, fadePixelSize), Glossiness(glossiness),
      flags(FlagsOf(diffuse, normal)), SpecularLevel(specularLevel), normalPath(normal), diffusePath(diffuse) {}

CSimSceneryDetailMaterial1D::~CSimSceneryDetailMaterial1D() {
    if (manager)
        CSimSceneryDetailMaterial1D::ReleaseTextures();
}

void CSimSceneryDetailMaterial1D::LoadTextures() {
    CQ3DTextureManager* textures = TexturesOf(manager);
    // Normal map first, then diffuse, as in the base material; the release below keeps this same
    // order.
    Load(textures, normalPath, &normalTexture);
    Load(textures, diffusePath, &diffuseTexture);
}

void CSimSceneryDetailMaterial1D::ReleaseTextures() {
    if (!manager)
        return;
    CQ3DTextureManager* textures = TexturesOf(manager);
    Release(textures, &normalTexture);
    Release(textures, &diffuseTexture);
}

// Each axis gets its own flags word from its own pair of paths: a Y axis with only a diffuse path
// gives flags[1] = 1, whatever X and Z have.
CSimSceneryDetailMaterial3D::CSimSceneryDetailMaterial3D(const StrW& name, float detailSize, int32_t fadePixelSize,
                                                         const SFloat3& glossiness, const SFloat3& specularLevel,
                                                         const StrW& diffuseX, const StrW& diffuseY,
                                                         const StrW& diffuseZ, const StrW& normalX,
                                                         const StrW& normalY, const StrW& normalZ)
    : CSimSceneryDetailMaterial(name, detailSize, fadePixelSize), Glossiness(glossiness),
      flags{FlagsOf(diffuseX, normalX), FlagsOf(diffuseY, normalY), FlagsOf(diffuseZ, normalZ)},
      SpecularLevel(specularLevel), normalPaths{normalX, normalY, normalZ},
      diffusePaths{diffuseX, diffuseY, diffuseZ} {}

CSimSceneryDetailMaterial3D::~CSimSceneryDetailMaterial3D() {
    if (manager)
        CSimSceneryDetailMaterial3D::ReleaseTextures();
}

void CSimSceneryDetailMaterial3D::LoadTextures() {
    CQ3DTextureManager* textures = TexturesOf(manager);
    // All three normal maps are loaded before the first diffuse texture, so the order is normal X,
    // Y, Z, then diffuse X, Y, Z.
    for (int axis = 0; axis < 3; ++axis)
        Load(textures, normalPaths[axis], &normalTextures[axis]);
    for (int axis = 0; axis < 3; ++axis)
        Load(textures, diffusePaths[axis], &diffuseTextures[axis]);
}

void CSimSceneryDetailMaterial3D::ReleaseTextures() {
    if (!manager)
        return;
    CQ3DTextureManager* textures = TexturesOf(manager);
    // The exact reverse of the load order: diffuse Z, Y, X, then normal Z, Y, X. The other two
    // materials release in load order instead.
    for (int axis = 2; axis >= 0; --axis)
        Release(textures, &diffuseTextures[axis]);
    for (int axis = 2; axis >= 0; --axis)
        Release(textures, &normalTextures[axis]);
}
