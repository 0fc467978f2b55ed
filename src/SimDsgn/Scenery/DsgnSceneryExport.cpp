// The scenery package: every file it links gathered into its folders, then the scenery file.
#include "SimDsgn/Scenery/DsgnScenery.h"

#include "SimDsgn/Scenery/DsgnSceneryMaterial.h"
#include "SimDsgn/Scenery/DsgnSceneryMesh.h"
#include "SimDsgn/Scenery/DsgnSceneryObject.h"
#include "SimDsgn/Scenery/SimScenerySave.h"

#include "Sim/Scenery/SceneryTileFile.h"
#include "Sim/Scenery/SimSceneryMaterial.h"

#include "foundation/containers/StrWList.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/io/Directories.h"
#include "foundation/text/TextHelpers.h"
#include "kdqfile/KDQConvert.h"

#include <vector>

namespace {

struct SPackageCopy {
    StrW source;
    StrW target;
};

// The copies in the order they run; a target named twice is copied once. Links are flat, so two
// different sources of one bare name in a folder could not both reach the package.
class CPackageCopyPlan {
public:
    explicit CPackageCopyPlan(const StrW& folder) : folder(folder) {}

    bool Add(const char16_t* subFolder, const StrW& source, int32_t* error) {
        if (source.length == 0)
            return true;
        const StrW target = folder + subFolder + PathGetFileName(source);
        for (const SPackageCopy& copy : copies)
            if (copy.target == target) {
                if (copy.source == source)
                    return true;
                *error = kErrorFileExists;
                return false;
            }
        copies.push_back({source, target});
        return true;
    }

    bool Run(int32_t* error) const {
        for (const SPackageCopy& copy : copies)
            if (!SceneryPackageCopyFile(copy.source, copy.target, error))
                return false;
        return true;
    }

    StrW folder;
    std::vector<SPackageCopy> copies;
};

// The run-time material's textures: the normal maps, then the diffuse maps.
bool PlanMaterialCopies(CPackageCopyPlan& plan, CDsgnSceneryDetailMaterial& material, int32_t* error) {
    if (material.DetailType != kDetailTypeOneAxis && material.DetailType != kDetailTypeThreeAxes) {
        *error = kErrorInvalidData;
        return false;
    }
    if (const auto* m = dynamic_cast<const CSimSceneryDetailMaterial3D*>(material.simMaterial);
        m && material.DetailType == kDetailTypeThreeAxes) {
        for (const StrW* paths : {m->normalPaths, m->diffusePaths})
            for (int a = 0; a < 3; ++a)
                if (!plan.Add(kSceneryPackageMaterials, paths[a], error))
                    return false;
    }
    if (const auto* m = dynamic_cast<const CSimSceneryDetailMaterial1D*>(material.simMaterial);
        m && material.DetailType == kDetailTypeOneAxis)
        return plan.Add(kSceneryPackageMaterials, m->normalPath, error) &&
               plan.Add(kSceneryPackageMaterials, m->diffusePath, error);
    return true;
}

// The object's file, every file it links (last first) and its physics file.
bool PlanObjectCopies(CPackageCopyPlan& plan, CDsgnSceneryObject& object, int32_t* error) {
    const StrW& file = object.FileName;
    if (file.length == 0)
        return true;
    if (!plan.Add(kSceneryPackageObjects, file, error))
        return false;
    CStrWList<void> dependencies;
    int32_t ignored = 0;
    KDQFileGetDependenciesRecursive(&file, nullptr, 0, &dependencies, &ignored);
    for (int32_t k = dependencies.count - 1; k >= 0; --k)
        if (!plan.Add(kSceneryPackageObjects, dependencies.Name(k), error))
            return false;
    const char16_t* physics = object.Type == 0 ? u".mvfltphys" : object.Type == 2 ? u".mvwndphys" : nullptr;
    return !physics || plan.Add(kSceneryPackageObjects, PathChangeExt(file, StrW(physics)), error);
}

} // namespace

void CDsgnScenery::ExportSimScenery(const StrW* fileName, bool asText, int32_t* error) {
    int32_t spare = 0;
    if (!error)
        error = &spare;
    *error = 0;
    if (!fileName) {
        *error = kErrorInvalidParameter;
        return;
    }
    // Everything is planned before a folder is made or a byte copied.
    CPackageCopyPlan plan(PathGetDir(*fileName));
    if (!plan.Add(kSceneryPackageEnvironment, TreesTexture, error))
        return;
    for (int32_t k = terrainMesh->detailMaterials.count - 1; k >= 0; --k)
        if (!PlanMaterialCopies(plan, *terrainMesh->detailMaterials[k], error))
            return;
    for (int32_t k = objects.count - 1; k >= 0; --k)
        if (!PlanObjectCopies(plan, *objects[k], error))
            return;
    for (const char16_t* subFolder :
         {kSceneryPackageMaterials, kSceneryPackageObjects, kSceneryPackageEnvironment}) {
        const StrW path = plan.folder + subFolder;
        files::DirCreate(&path, error);
        if (*error != 0)
            return;
    }
    if (plan.Run(error))
        SimScenerySave(this, *fileName, asText, error);
}
