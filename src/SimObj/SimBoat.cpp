// The boat's construction, factories, start, update, stop and motion record.
#include "SimObj/SimBoat.h"

#include "Sim/Phys/SimWindShadow.h"

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DTextures.h"
#include "bitmap/Bmp32.h"

#include "foundation/maths/Vectors.h"

#include <cmath>

namespace {

// m: the reference distances of the one-shot source and of the two looped ones.
constexpr float kOneShotDistance = 15;
// The horn uses this distance as well as the plain looped source, because the constructor passes
// it for both sounds that it makes with the looped flag set.
constexpr float kLoopedDistance = 30;

// Passes on the null of a frame that makes no sound, so each of the three sound members may be
// null and must be tested before use.
CSimSound* MakeSound(CSimFrame* frame, bool looped, float minDistance) {
    CSimSound* sound = frame->AddSound(looped, 1);
    if (sound)
        sound->SetMinDistance(minDistance);
    return sound;
}

} // namespace

// The crew is declared before the labels, so CSimCrew's constructor receives a boat whose label
// texts and label layout do not exist yet; it may keep the pointer but must not read them.
CSimBoat::CSimBoat(CSimManager* manager, const StrW& firstLabelText, const StrW& secondLabelText, const CBmp32* picture,
                   const RECT& pictureRect)
    : CSimCGFrame(GUID{}, GUID{}, manager), crew(new CSimCrew(this)), firstLabel(firstLabelText),
      secondLabel(secondLabelText) {
    oneShotSound = MakeSound(this, false, kOneShotDistance);
    hornSound = MakeSound(this, true, kLoopedDistance);
    loopedSound = MakeSound(this, true, kLoopedDistance);
    CreateLabelTexture(picture, pictureRect);
}

CSimBoat::~CSimBoat() {
    // A label texture exists only if the manager had a device when it was made, so the chain needs
    // no null tests here; that device must still be alive.
    if (labelTexture)
        GetManager()->GetDevice()->GetTextureManager()->ReleaseTexture(labelTexture);
    delete crew;
}

void CSimBoat::CreateLabelTexture(const CBmp32* picture, const RECT& pictureRect) {
    CQ3DDevice* device = GetManager() ? GetManager()->GetDevice() : nullptr;
    CQ3DTextureManager* textures = device ? device->GetTextureManager() : nullptr;
    CBmp32 bitmap(1, 1, false);
    // The build comes first in the condition so that labelLayout is filled even without a device;
    // only then does a missing texture manager end the work. The reduction falls back to 1 in that
    // case.
    if (!SimLabelBitmapBuild(bitmap, firstLabel, secondLabel, picture, pictureRect,
                             textures ? textures->textureReduction : 1, labelLayout) ||
        !textures)
        return;
    labelTexture = textures->CreateTexture(uint32_t(labelLayout.width), uint32_t(labelLayout.height),
                                           D3DFMT_A8R8G8B8, kQ3DTextureMipChain, kQ3DTextureStatic);
    if (!labelTexture)
        return;
    labelTexture->LoadFromBitmap(&bitmap, 0);
    labelTexture->GenerateMipmaps();
}

namespace {

// Label types 0, 1 and 2 show the second text, the first text and the picture; others the first.
int32_t LabelSlot(int32_t labelType) {
    return labelType == 0 ? kLabelSecondText : (labelType == 2 ? kLabelPicture : kLabelFirstText);
}

} // namespace

// The reference points into the boat's own layout and lives as long as the boat. LabelSlot turns
// every type into a valid slot, so type 7 reads the first text's entry instead of running past the
// array.
const SFloat4& CSimBoat::GetLabelRect(int32_t labelType) const { return labelLayout.rects[LabelSlot(labelType)]; }
float CSimBoat::GetLabelAspect(int32_t labelType) const { return labelLayout.ratios[LabelSlot(labelType)]; }

template <typename Part, typename... Args>
Part* CSimBoat::Store(Part*& member, Args&&... args) {
    // The member is overwritten even when creation fails, so it then holds null and not the
    // earlier part.
    return member = SimAttachNew<Part>(this, GetManager(), std::forward<Args>(args)...);
}

// The row X(Rail, CSimRail, rail) becomes CreateRail(guid), which returns Store(rail, guid). The
// second expansion differs only in passing the boat ahead of the GUID.
#define SIM_BOAT_FACTORY(Name, Class, member) \
    Class* CSimBoat::Create##Name(const GUID& guid) { return Store(member, guid); }
SIM_BOAT_PLAIN_PARTS(SIM_BOAT_FACTORY)
#undef SIM_BOAT_FACTORY
#define SIM_BOAT_FACTORY(Name, Class, member) \
    Class* CSimBoat::Create##Name(const GUID& guid) { return Store(member, this, guid); }
SIM_BOAT_BOAT_PARTS(SIM_BOAT_FACTORY)
#undef SIM_BOAT_FACTORY

CSimHull* CSimBoat::CreateHull(const GUID& guid) {
    // A boat may have several hulls, so each call adds one. A failed creation is not appended,
    // which lets CalcExtents walk the list without null tests.
    CSimHull* hull = SimAttachNew<CSimHull>(this, GetManager(), this, guid);
    if (hull)
        hulls.Append(hull);
    return hull;
}

CSimRope* CSimBoat::CreateRope(const GUID& guid) {
    CSimRope* rope = SimAttachNew<CSimRope>(this, GetManager(), guid);
    if (rope)
        ropes.Append(rope);
    return rope;
}

CSimSelfTackingJibCar* CSimBoat::CreateSelfTackingJibCar(const GUID& guid, const StrW& fileName, int32_t* error) {
    *error = 0;
    // The car is given the jib as it stands now, so CreateJib has to run earlier for the car to
    // receive one.
    selfTackingJibCar = ObjectCreate<CSimSelfTackingJibCar>(GetManager(), guid, jib, fileName, error);
    // The car is attached only after this test, so a failed one can be deleted without being taken
    // out of the tree.
    if (selfTackingJibCar && *error != 0) {
        delete selfTackingJibCar;
        selfTackingJibCar = nullptr;
    }
    if (selfTackingJibCar)
        AddChild(selfTackingJibCar);
    return selfTackingJibCar;
}

void CSimBoat::DeleteRail() {
    if (!rail)
        return;
    // Detached before the delete so that the child list never holds a dangling pointer.
    RemoveChild(rail);
    delete rail;
    rail = nullptr;
}

void CSimBoat::RefreshWind() {
    // Without a scene, windAtBoat keeps its last value.
    if (scene)
        scene->GetHorizontalWindAt(GetGlobalPosition(), &windAtBoat);
}

void CSimBoat::StepUpdate(const SSimStep*) {
    // The order matters: UpdateWindShadow hands windAtBoat to the scene's wind query.
    RefreshWind();
    UpdateWindShadow();
}

void CSimBoat::Start(const SSimStep*) {
    RefreshWind();
    // The extents are computed even when no wind shadow follows, and from the hulls and mast
    // present now, so the parts must be created before Start.
    CalcExtents();
    if (!windShadowEnabled || !mast || !scene)
        return;
    CSimSail* sails[4] = {mast->boomBracket ? mast->boomBracket->mainsail : nullptr, jib, gennaker,
                          mast->spinnakerPole ? mast->spinnakerPole->spinnaker : nullptr};
    int32_t count = 0;
    float halfSizes = 0;
    for (CSimSail* sail : sails)
        if (sail) {
            ++count;
            halfSizes += sail->size / 2;
        }
    // Every fitted sail counts here, hoisted or not. Sizes 10 and 6 give (5 + 3) / 2 = 4, and a
    // mast of 20 m gives 15 * 20 = 300.
    if (count > 0)
        windShadow = scene->AddWindShadow(this, 15 * mast->length, halfSizes / float(count));
}

void CSimBoat::Stop() {
    if (windShadow && scene)
        scene->RemoveWindShadow(windShadow);
    // Cleared even without a scene; UpdateWindShadow and SetMotion then leave the shadow alone.
    windShadow = nullptr;
}

void CSimBoat::SetMotion(const float record[4]) {
    for (int i = 0; i < 4; ++i)
        motion[i] = record[i];
    if (!windShadow)
        return;
    VecTransform_f3_d4x4_d3({record[0], record[1], record[2]}, *GetGlobalMatrix(), windShadow->vortexCentre);
    windShadow->vortexCirculation = record[3];
    // The reach: where the swirl's speed w / (2 pi r) has fallen to 0.01 m/s.
    const float reach = record[3] * 100.0f / (2.0f * float(M_PI));
    // For w = 0.628 the reach is 62.8 / 6.283, about 10 m, and 100 is stored. Squaring also drops
    // the sign, so both directions of swirl reach equally far.
    windShadow->vortexReachSquared = reach * reach;
}
