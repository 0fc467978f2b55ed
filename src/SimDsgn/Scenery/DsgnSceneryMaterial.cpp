// Building the design materials' textures and run-time materials, and their dependencies.
#include "SimDsgn/Scenery/DsgnSceneryMaterial.h"

#include "SimDsgn/Scenery/DsgnSceneryMesh.h"
#include "SimDsgn/Scenery/TerrainTexturePacking.h"

#include "Sim/Frame/SimLinks.h"
#include "Sim/Scenery/SimSceneryMaterial.h"

#include "Q3D/Q3DDevice.h"
#include "foundation/containers/StrWList.h"
#include "foundation/core/Exception.h"
#include "foundation/core/NullArgs.h"
#include "foundation/io/Files.h"
#include "foundation/text/TextHelpers.h"

namespace {

// Turns the source texture paths of the terrain's base and detail materials into packed texture
// files in the owner's work folder, and creates the run-time materials that use them. Both
// BuildTextures methods go the same way: delete the old run-time material, work out which files
// are needed, pack those that are missing or forced, create the new material, load it through the
// owner's manager and let the owner rebuild its buffers. Leaving early means simMaterial stays
// null. GetDependencies lists the source paths and, once a material is built, the packed files
// too.
constexpr int32_t kErrorInvalidPath = 20;
// Indexed like the path arrays: 0 is X, 1 is Y, 2 is Z. The letter becomes part of the packed
// file's name.
const char16_t* const kAxisLetters[3] = {u"X", u"Y", u"Z"};

// Null without a manager or device: such a terrain (one only asked for heights) packs nothing.
CQ3DTextureManager* DesignTexturesOf(CDsgnSceneryMesh* owner) {
    CQ3DDevice* device = owner->manager ? owner->manager->GetDevice() : nullptr;
    return device ? device->GetTextureManager() : nullptr;
}

// The order of the tests matters: a texture that is not needed has no file name, and then the disk
// is not asked. Without force an existing file is taken as it is; its content is not compared with
// the sources.
bool NeedsPacking(bool needed, bool force, const StrW& file) { return needed && (force || !files::FileExists(file)); }

// Packing wants the device's textures.
bool CanPack(CDsgnSceneryMesh* owner, int32_t* error) {
    // Asked only once a file really has to be packed, so a terrain without a device can still
    // build its materials from files that already exist.
    if (DesignTexturesOf(owner))
        return true;
    *error = D3DERR_NOTAVAILABLE;
    return false;
}

void AddIfNotEmpty(CStrWList<void>* list, const StrW& name) {
    if (name.length > 0)
        list->Add(name, nullptr);
}

// The run-time material takes the owner's manager and loads its textures there.
void LoadWithOwner(CSimSceneryMaterial* material, CDsgnSceneryMesh* owner) {
    // Textures held under another manager have to be released while the material still points to
    // that manager, so this comes before the assignment. Without a device the material gets the
    // manager but loads nothing.
    if (material->manager && material->manager != owner->manager)
        material->ReleaseTextures();
    material->manager = owner->manager;
    if (DesignTexturesOf(owner))
        material->LoadTextures();
}

} // namespace

// Tells whether a name can serve as one part of a file name. Separators, a colon and an embedded
// zero character are refused wherever they stand, since they would change which path is meant. A
// name made only of dots, such as "..", is refused too, while "a..b" passes. An empty name also
// passes, because dotsOnly then starts as false and the loop does not run.
bool DsgnSceneryNameIsFileSafe(const StrW& name) {
    bool dotsOnly = name.length > 0;
    for (int32_t k = 0; k < name.length; ++k) {
        const char16_t c = name.chars[k];
        if (c == u'\\' || c == u'/' || c == u':' || c == 0)
            return false;
        dotsOnly = dotsOnly && c == u'.';
    }
    return !dotsOnly;
}

// The design material owns its run-time counterpart; deleting null does nothing when none was
// built.
CDsgnSceneryBaseMaterial::~CDsgnSceneryBaseMaterial() { delete simMaterial; }

void CDsgnSceneryBaseMaterial::BuildTextures(bool force, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    // Deleted and nulled before any step that can fail, so an early return leaves no pointer to
    // freed memory.
    delete simMaterial;
    simMaterial = nullptr;
    if (!owner)
        return;
    const StrW folder = PathAddBackslash(owner->workFolder);
    const bool diffuseNeeded = TextureDiffPath.length > 0;
    // Bump and specular go into one packed file, so either source is enough to need it. With only
    // a specular path Base_nm.dds is still made, and PackNormalTexture gets an empty bump path.
    const bool normalNeeded = TextureBumpPath.length > 0 || TextureSpecPath.length > 0;
    const StrW diffuseFile = diffuseNeeded ? folder + u"Base_dm.dds" : StrW();
    const StrW normalFile = normalNeeded ? folder + u"Base_nm.dds" : StrW();
    if (NeedsPacking(diffuseNeeded, force, diffuseFile)) {
        if (!CanPack(owner, error))
            return;
        PackDiffuseTexture(DesignTexturesOf(owner), TextureDiffPath, diffuseFile, error);
        if (*error != 0)
            return;
    }
    if (NeedsPacking(normalNeeded, force, normalFile)) {
        if (!CanPack(owner, error))
            return;
        PackNormalTexture(DesignTexturesOf(owner), TextureBumpPath, TextureSpecPath, normalFile, error);
        if (*error != 0)
            return;
    }
    // Created even when neither texture is needed; the file paths are then empty.
    simMaterial = new CSimSceneryBaseMaterial(StrW(u"Base"), Glossiness, SpecularLevel, normalFile, diffuseFile);
    LoadWithOwner(simMaterial, owner);
    // Comes last, so that the rebuild finds the new material in simMaterial and not null.
    owner->RebuildBuffers();
}

void CDsgnSceneryBaseMaterial::GetDependencies(CStrWList<void>* list) const {
    AddIfNotEmpty(list, TextureBumpPath);
    AddIfNotEmpty(list, TextureDiffPath);
    AddIfNotEmpty(list, TextureSpecPath);
    if (simMaterial) {
        AddIfNotEmpty(list, simMaterial->normalPath);
        AddIfNotEmpty(list, simMaterial->diffusePath);
    }
}

// Copies settings only. Assign takes over neither owner nor simMaterial, so the two materials do
// not delete the same run-time object, and the copy needs an owner and its own BuildTextures call.
CDsgnSceneryDetailMaterial::CDsgnSceneryDetailMaterial(const CDsgnSceneryDetailMaterial& other)
    : IDsgnSceneryDetailMaterial() {
    Assign(other);
}

CDsgnSceneryDetailMaterial::~CDsgnSceneryDetailMaterial() { delete simMaterial; }

void CDsgnSceneryDetailMaterial::Assign(const IDsgnSceneryDetailMaterial& source) {
    // Only the engine implements the interface.
    const auto* engine = dynamic_cast<const CDsgnSceneryDetailMaterial*>(&source);
    // The cast also gives null for a source of another class, which is then ignored without an
    // error.
    if (!engine || engine == this)
        return;
    const CDsgnSceneryDetailMaterial& other = *engine;
    SetDetailSize(other.DetailSize);
    SetDetailType(other.DetailType);
    SetGlossiness(other.Glossiness);
    SetName(other.Name);
    SetSpecularLevel(other.SpecularLevel);
    SetFadePixelSize(other.FadePixelSize);
    SetTextureBumpPathX(other.TextureBumpPath[0]);
    SetTextureBumpPathY(other.TextureBumpPath[1]);
    SetTextureBumpPathZ(other.TextureBumpPath[2]);
    SetTextureDiffPathX(other.TextureDiffPath[0]);
    SetTextureDiffPathY(other.TextureDiffPath[1]);
    SetTextureDiffPathZ(other.TextureDiffPath[2]);
    SetTextureSpecPathX(other.TextureSpecPath[0]);
    SetTextureSpecPathY(other.TextureSpecPath[1]);
    SetTextureSpecPathZ(other.TextureSpecPath[2]);
}

// Visibility needs no texture work, only new buffers; without an owner the value is just stored.
void CDsgnSceneryDetailMaterial::SetVisible(bool value) {
    Visible = value;
    if (owner)
        owner->RebuildBuffers();
}

void CDsgnSceneryDetailMaterial::BuildTextures(bool force, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    delete simMaterial;
    simMaterial = nullptr;
    if (!owner)
        return;
    // A one-axis material uses only index 2, Z. If it has diffuse paths on X and Z, only
    // diffuseNeeded[2] becomes true and the X path is left unpacked.
    const bool threeAxes = DetailType == kDetailTypeThreeAxes;
    bool diffuseNeeded[3], normalNeeded[3];
    for (int a = 0; a < 3; ++a) {
        const bool axisUsed = threeAxes || a == 2;
        diffuseNeeded[a] = axisUsed && TextureDiffPath[a].length > 0;
        normalNeeded[a] = axisUsed && (TextureBumpPath[a].length > 0 || TextureSpecPath[a].length > 0);
    }
    // With no texture needed, no file name is built from Name, so the name is not checked either.
    const bool anyNeeded = diffuseNeeded[0] || diffuseNeeded[1] || diffuseNeeded[2] || normalNeeded[0] ||
                           normalNeeded[1] || normalNeeded[2];
    // The name becomes part of a path in the work folder.
    if (anyNeeded && !DsgnSceneryNameIsFileSafe(Name)) {
        *error = kErrorInvalidPath;
        return;
    }
    // For a material named Rock the Z files become RockZ_dm.dds and RockZ_nm.dds in this folder.
    const StrW folder = PathAddBackslash(owner->workFolder);
    StrW diffuseFile[3], normalFile[3];
    for (int a = 0; a < 3; ++a) {
        if (diffuseNeeded[a])
            diffuseFile[a] = folder + Name + kAxisLetters[a] + u"_dm.dds";
        if (normalNeeded[a])
            normalFile[a] = folder + Name + kAxisLetters[a] + u"_nm.dds";
    }
    // Axes with the same sources share one file: a later axis takes the earlier one's name.
    bool diffusePacked[3] = {diffuseNeeded[0], diffuseNeeded[1], diffuseNeeded[2]};
    // Needed and packed are kept apart: an axis that shares a file still needs it and keeps a file
    // name, but its packed flag is cleared so the file is written once.
    bool normalPacked[3] = {normalNeeded[0], normalNeeded[1], normalNeeded[2]};
    const auto sameNormal = [&](int a, int b) {
        return TextureBumpPath[a] == TextureBumpPath[b] && TextureSpecPath[a] == TextureSpecPath[b];
    };
    // When X is needed, Y and Z are compared with X alone; they are compared with each other only
    // when X is not needed. If Rock has the same path on X and Z and another on Y, diffuseFile[2]
    // becomes the RockX_dm.dds path and two files are packed. If only Y and Z agree, all three are
    // packed.
    if (diffuseNeeded[0]) {
        for (int a = 1; a < 3; ++a)
            if (diffuseNeeded[a] && TextureDiffPath[a] == TextureDiffPath[0])
                diffusePacked[a] = false, diffuseFile[a] = diffuseFile[0];
    } else if (diffuseNeeded[1] && diffuseNeeded[2] && TextureDiffPath[2] == TextureDiffPath[1]) {
        diffusePacked[2] = false, diffuseFile[2] = diffuseFile[1];
    }
    // The same scheme for the normal files, except that bump and specular paths must both agree,
    // since both go into the file.
    if (normalNeeded[0]) {
        for (int a = 1; a < 3; ++a)
            if (normalNeeded[a] && sameNormal(a, 0))
                normalPacked[a] = false, normalFile[a] = normalFile[0];
    } else if (normalNeeded[1] && normalNeeded[2] && sameNormal(2, 1)) {
        normalPacked[2] = false, normalFile[2] = normalFile[1];
    }
    // File names and sharing are settled before the first pack. A failure returns at once, and
    // files finished until then are not removed here.
    for (int a = 0; a < 3; ++a) {
        if (NeedsPacking(diffusePacked[a], force, diffuseFile[a])) {
            if (!CanPack(owner, error))
                return;
            PackDiffuseTexture(DesignTexturesOf(owner), TextureDiffPath[a], diffuseFile[a], error);
            if (*error != 0)
                return;
        }
    }
    for (int a = 0; a < 3; ++a) {
        if (NeedsPacking(normalPacked[a], force, normalFile[a])) {
            if (!CanPack(owner, error))
                return;
            PackNormalTexture(DesignTexturesOf(owner), TextureBumpPath[a], TextureSpecPath[a], normalFile[a], error);
            if (*error != 0)
                return;
        }
    }
    // One axis takes just the z components and the Z files, in line with the axes chosen above. A
    // type that is neither of the two ends in the exception, with simMaterial still null.
    if (DetailType == kDetailTypeOneAxis)
        simMaterial = new CSimSceneryDetailMaterial1D(Name, DetailSize, FadePixelSize, Glossiness.z, SpecularLevel.z,
                                                      diffuseFile[2], normalFile[2]);
    else if (threeAxes)
        simMaterial = new CSimSceneryDetailMaterial3D(Name, DetailSize, FadePixelSize, Glossiness, SpecularLevel,
                                                      diffuseFile[0], diffuseFile[1], diffuseFile[2], normalFile[0],
                                                      normalFile[1], normalFile[2]);
    else
        throw CException(u"Type not implemented yet!");
    LoadWithOwner(simMaterial, owner);
    owner->RebuildBuffers();
}

void CDsgnSceneryDetailMaterial::GetDependencies(CStrWList<void>* list) const {
    // Sources are listed for all three axes whatever the detail type, so X and Y paths that a
    // one-axis material does not pack appear too.
    for (const StrW* paths : {TextureBumpPath, TextureDiffPath, TextureSpecPath})
        for (int a = 0; a < 3; ++a)
            AddIfNotEmpty(list, paths[a]);
    // The two run-time classes keep their paths in different members, hence the casts. Both give
    // null when nothing has been built, and then only source paths are listed.
    if (auto* one = dynamic_cast<const CSimSceneryDetailMaterial1D*>(simMaterial)) {
        AddIfNotEmpty(list, one->diffusePath);
        AddIfNotEmpty(list, one->normalPath);
    } else if (auto* three = dynamic_cast<const CSimSceneryDetailMaterial3D*>(simMaterial)) {
        for (const StrW& path : three->diffusePaths)
            AddIfNotEmpty(list, path);
        for (const StrW& path : three->normalPaths)
            AddIfNotEmpty(list, path);
    }
}
