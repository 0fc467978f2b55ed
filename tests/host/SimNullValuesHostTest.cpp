// A host that passes null for a value the scene, its frames and sea, the scenery or the floater and
// turbine designs read or fill: a setter keeps what it holds, a query answers its empty result and an
// output that is null is skipped while the others are still filled. Each row once crashed on the null.
#include "HostSupport.h"

#include "korvanel/DsgnFloater.hpp"
#include "korvanel/DsgnScenery.hpp"
#include "korvanel/Sim.hpp"
#include "korvanel/SimScenery.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Hands null to setters, queries and output parameters and checks that the objects keep their
// values. The main test fills one NullValueWorld with known values, then runs each row of a table
// over it; a row makes its null calls and returns whether the old values are still there. The rows
// share that world and run in table order, so a row that changes something has to put it back. Two
// more tests cover a scene created with a record left out and a frame clock updated without an
// output.
const KvGUID kNullValuesGuid = {0x5eed, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

// A null text counts as a mismatch, so a getter that lost its string fails the row instead of
// being read through. Characters are widened one by one, which suits the ASCII texts used here.
bool SameText(const StrW* text, const std::string& expected) {
    if (!text || text->length != int32_t(expected.size()))
        return false;
    for (size_t i = 0; i < expected.size(); ++i)
        if (text->chars[i] != char16_t(expected[i]))
            return false;
    return true;
}

// Compares raw memory, so values must match bit for bit with no tolerance: 0.0 and -0.0 differ. It
// suits only plain records without pointers to follow or padding that may vary.
template <typename T>
bool SameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The objects a null value can reach, each set to a known value first.
struct NullValueWorld {
    // These are plain pointers that own nothing. The test deletes the objects by their handles,
    // and the manager after the objects made with it.
    KvSimManager* manager = nullptr;
    ISimScene* scene = nullptr;
    ISimGlobalFrame* frame = nullptr; // a root of the scene
    ISimBaseScenery* sceneryBase = nullptr;
    ISceneryFileHeader* sceneryHeader = nullptr;
    IDsgnFloater* floater = nullptr;
    IDsgnFloaterFileHeader* floaterHeader = nullptr;
    // The nacelle, hub and blade are created one below the other under a turbine. Only the turbine
    // is deleted by the test, so these pointers must not be used after that.
    IDsgnNacelle* nacelle = nullptr;
    IDsgnHub* hub = nullptr;
    IDsgnBlade* blade = nullptr;
    StrW* name = nullptr;
};

// A row is a label, printed when it fails, and a plain function pointer. Its lambda therefore
// cannot capture anything and reaches the objects through the world it is passed.
struct NullValueRow {
    const char* name;
    // True when the object still holds what it was given before the nulls.
    bool (*call)(NullValueWorld& w);
};

const NullValueRow kNullValueRows[] = {
    {"ISimFrame setters",
     [](NullValueWorld& w) {
         // Copied by value, since the getter returns a pointer to the frame's own matrix, and
         // comparing that with itself later would prove nothing.
         const SDouble4x4 before = *w.frame->GetMatrix();
         w.frame->SetName(nullptr);
         w.frame->SetPosition(nullptr);
         w.frame->SetMatrix(nullptr);
         w.frame->SetGUID(nullptr);
         w.frame->AddChild(nullptr);
         // A null among the linked frames would be told of the next move.
         w.frame->AddLinkedFrame(nullptr);
         // A real move makes the frame tell its linked frames. It is then moved back to the
         // translation in row 3, {1, 2, 3} from the setup, so the whole matrix can be compared and
         // later rows find the frame where it was.
         const SDouble3 moved = {4, 5, 6};
         w.frame->SetPosition(&moved);
         const SDouble3 back = {before.m[3][0], before.m[3][1], before.m[3][2]};
         w.frame->SetPosition(&back);
         return SameText(w.frame->GetName(), "Kept") && SameBytes(*w.frame->GetMatrix(), before) &&
                w.frame->GetChildCount() == 0;
     }},
    {"ISimGlobalFrame setters",
     [](NullValueWorld& w) {
         // Both values are copied first. The two setters describe the same place, so a null given
         // to either must leave both unchanged.
         const SDouble3 geo = *w.frame->GetGeoPosition();
         const SDouble4x4 horToGlb = *w.frame->GetHorToGlbMatrix();
         w.frame->SetGeoPosition(nullptr);
         w.frame->SetHorToGlbMatrix(nullptr);
         return SameBytes(*w.frame->GetGeoPosition(), geo) &&
                SameBytes(*w.frame->GetHorToGlbMatrix(), horToGlb);
     }},
    {"ISimScene records",
     [](NullValueWorld& w) {
         const SDouble3 observer = w.scene->GetFixedSky()->geo;
         w.scene->SetFixedSky(nullptr);
         w.scene->SetWeather(nullptr);
         w.scene->AddFrame(nullptr);
         w.scene->RemoveFrame(nullptr);
         w.scene->AddCollisionFrame(nullptr);
         w.scene->RemoveCollisionFrame(nullptr);
         // A scene not started by a null frame time does not step.
         w.scene->Start(nullptr);
         SFrameTime frame = {};
         // A frame with a real time step: had the null start counted as a start, this update could
         // move the step record's time away from 0.
         frame.dt[0] = 0.02f;
         frame.ticks = 20000000;
         w.scene->Update(&frame);
         w.scene->Update(nullptr);
         return SameBytes(w.scene->GetFixedSky()->geo, observer) && w.scene->GetStepRecord()->time == 0;
     }},
    {"ISimScene outputs",
     [](NullValueWorld& w) {
         // A point 10 m above the surface on the global x axis, where latitude and longitude are
         // 0.
         const SDouble3 point = {6371007.181 + 10, 0, 0};
         // Neither property can be negative, so -1 still standing after the two calls with a null
         // point shows that nothing was written.
         float density = -1, viscosity = -1;
         w.scene->GetAirProperties(nullptr, &density, &viscosity);
         w.scene->GetWaterProperties(nullptr, &density, &viscosity);
         const bool untouched = density == -1 && viscosity == -1;
         // Each call now leaves out one output and must still fill the other: viscosity comes from
         // the air call and density from the water call, which is why density is checked against
         // 1000 kg/m3.
         w.scene->GetAirProperties(&point, nullptr, &viscosity);
         w.scene->GetWaterProperties(&point, &density, nullptr);
         SFloat3 wind = {7, 7, 7};
         float height = 7;
         const SFloat3 base = {5, 0, 0}, at = {0, 0, 10};
         SDouble4x4 horToGlb;
         SimMatrixCreateHorToGlb(&horToGlb, &point);
         // Each of these three calls lacks a different input. With any of them missing, both
         // outputs must keep their 7s.
         w.scene->GetWindAt(&wind, &height, nullptr, &horToGlb, &at, false);
         w.scene->GetWindAt(&wind, &height, &base, nullptr, &at, false);
         w.scene->GetWindAt(&wind, &height, &base, &horToGlb, nullptr, false);
         const bool windUntouched = wind.x == 7 && height == 7;
         // All the inputs are given here and one output is null. These two calls only have to
         // return; what they store is not checked.
         w.scene->GetWindAt(nullptr, &height, &base, &horToGlb, &at, false);
         w.scene->GetWindAt(&wind, nullptr, &base, &horToGlb, &at, false);
         return untouched && windUntouched && density > 1000 && viscosity > 0;
     }},
    {"ISimWaveEngine",
     [](NullValueWorld& w) {
         ISimWaveEngine* sea = w.scene->GetWaveEngine();
         // A copy, because GetSettings points at the live settings, which are read again below for
         // the comparison.
         const SWaveSettings settings = *sea->GetSettings();
         const double geo[2] = {0.9, 0.1};
         const float wind[2] = {8, 0};
         // Each call lacks one of the three pointers. The update must be dropped as a whole, not
         // applied in part.
         sea->SetConditions(nullptr, &settings, wind, 25);
         sea->SetConditions(geo, nullptr, wind, 25);
         sea->SetConditions(geo, &settings, nullptr, 25);
         const SDouble4x4* place = w.frame->GetHorToGlbMatrix();
         const SFloat3 point = {0, 0, 0};
         // Without a place or a point there is no water to look up, so flow and height answer 0.
         const SFloat3 flow = sea->GetFlowAt(nullptr, &point);
         const SFloat3 flowAt = sea->GetFlowAt(place, nullptr);
         const SWaveSettings& now = *sea->GetSettings();
         return now.mode == settings.mode && now.waterTemperature == settings.waterTemperature &&
                sea->GetWaterHeightAt(nullptr, nullptr, &point) == 0 &&
                sea->GetWaterHeightAt(nullptr, place, nullptr) == 0 && flow.x == 0 && flow.y == 0 &&
                flowAt.x == 0 && flowAt.y == 0;
     }},
    {"ISimBaseScenery",
     [](NullValueWorld& w) {
         ISimBaseScenery* s = w.sceneryBase;
         const SDouble3 origin = *s->GetOrigin();
         const SFloat3 colour = *s->GetWaterColor();
         s->SetOrigin(nullptr);
         s->SetName(nullptr);
         s->SetGUID(nullptr);
         s->SetTreesTexture(nullptr);
         s->SetWaterColor(nullptr);
         s->SetWaterLuminanceColor(nullptr);
         const SDouble2 at = {0.5, 0.25};
         // An entry needs both a name and a position. With either one null nothing is added, so
         // the count stays at the single entry from the setup.
         s->AddBoatStartPosition(nullptr, &at, 1);
         s->AddBoatStartPosition(w.name, nullptr, 1);
         // Had one of these calls gone through, entry 0 would turn to 2, and the 1.5 read back
         // below would fail.
         s->SetBoatStartPosition(nullptr, &at, 2, 0);
         s->SetBoatStartPosition(w.name, nullptr, 2, 0);
         float rz = 0;
         // Name and position are skipped as null outputs while the angle is still filled: rz goes
         // from 0 to the 1.5 given in the setup.
         s->GetBoatStartPosition(0, nullptr, nullptr, &rz);
         float height = 0;
         // A ground height query reports false when either the point or the output is null.
         return SameBytes(*s->GetOrigin(), origin) && SameBytes(*s->GetWaterColor(), colour) &&
                SameText(s->GetName(), "Kept") && s->GetBoatStartPositionCount() == 1 && rz == 1.5f &&
                !s->GetGroundHeight(nullptr, &height) && !s->GetGroundHeight(&origin, nullptr);
     }},
    {"ISceneryFileHeader",
     [](NullValueWorld& w) {
         ISceneryFileHeader* h = w.sceneryHeader;
         h->SetName(nullptr);
         h->SetGUID(nullptr);
         h->SetOrigin(nullptr);
         h->SetVersion(nullptr);
         h->SetFileVersion(nullptr);
         const SDouble2 at = {0.5, 0.25};
         h->AddBoatStartPosition(nullptr, &at, 1);
         h->AddBoatStartPosition(w.name, nullptr, 1);
         // A null output only has to be tolerated; the call with a real one below shows that the
         // version itself is still 0x01020000.
         h->GetVersion(nullptr);
         h->GetFileVersion(nullptr);
         float rz = 0;
         h->GetBoatStartPosition(0, nullptr, nullptr, &rz);
         uint32_t version = 0;
         h->GetVersion(&version);
         return SameText(h->GetName(), "Kept") && SameBytes(*h->GetGUID(), kNullValuesGuid) &&
                h->GetBoatStartPositionCount() == 1 && rz == 1.5f && version == 0x01020000;
     }},
    {"IDsgnFloater setters",
     [](NullValueWorld& w) {
         IDsgnFloater* f = w.floater;
         // Copies again, as these getters return pointers into the floater.
         const SFloat3 aeroCd = *f->GetAeroCd(), hydroCd = *f->GetHydroCd(), cg = *f->GetCG();
         const SFloat2 dr = *f->GetHydroDRFactor();
         const float mass = f->GetMass();
         f->SetAeroCd(nullptr);
         f->SetHydroCd(nullptr);
         f->SetHydroDRFactor(nullptr);
         // Mass, centre and moments are taken together or not at all: with one pointer null the
         // mass must stay at the setup's 10, not become 99.
         f->SetMassCGInertia(99, nullptr, &cg);
         f->SetMassCGInertia(99, &cg, nullptr);
         f->SetMatName(nullptr);
         f->SetPosFloater(nullptr);
         f->SetTextureFileName(nullptr);
         return SameBytes(*f->GetAeroCd(), aeroCd) && SameBytes(*f->GetHydroCd(), hydroCd) &&
                SameBytes(*f->GetHydroDRFactor(), dr) && f->GetMass() == mass &&
                SameText(f->GetMatName(), "Kept") && SameText(f->GetTextureFileName(), "Kept");
     }},
    {"IDsgnObjectFileHeader",
     [](NullValueWorld& w) {
         IDsgnFloaterFileHeader* h = w.floaterHeader;
         // This header takes its version by value, so only its GUID setter and the version outputs
         // can be given null.
         h->SetGUID(nullptr);
         h->GetVersion(nullptr);
         h->GetFileVersion(nullptr);
         uint32_t version = 0;
         h->GetVersion(&version);
         return SameBytes(*h->GetGUID(), kNullValuesGuid) && version == 7;
     }},
    {"The wind turbine's parts",
     [](NullValueWorld& w) {
         // The setup added one pitch pair, so a count of 1 shows that the null added no entry.
         w.nacelle->AddLookupPitch(nullptr);
         w.nacelle->AddLookupPower(nullptr);
         w.nacelle->AddLookupVRotor(nullptr);
         w.hub->SetBladeMeshFileName(nullptr);
         w.blade->SetSndTip(nullptr);
         // No mesh name was ever given to the hub, so the getter must answer an empty string, not
         // null.
         return w.nacelle->GetLookupPitchCount() == 1 && SameText(w.blade->GetSndTip(), "Kept") &&
                w.hub->GetBladeMeshFileName()->length == 0;
     }},
};

class HostSimNullValues : public HostStartedTest {
protected:
    void SetUp() override {
        // Set before the base SetUp, so the choice is in the environment by the time the library
        // is started.
        setenv("ALSOFT_DRIVERS", "null", 1); // no sound card is needed
        HostStartedTest::SetUp();
    }
};

TEST_F(HostSimNullValues, KeepWhatTheyHoldAndSkipNullOutputs) {
    NullValueWorld w;
    w.manager = SimManagerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w.manager, nullptr);
    w.name = HostStr("Kept");
    SRenderSettings render = {};
    SWaveSettings waves = {};
    // 15 degrees Celsius in kelvin. The wave engine row checks that this value outlives its null
    // calls.
    waves.waterTemperature = 288.15f;
    SWeatherSetting weather = {0, 0.0f};
    SWindSetting wind = {8.0f, 0.0f, {}};
    KvSimScene* sceneHandle =
        SimSceneCreate(w.manager, nullptr, nullptr, nullptr, &render, &waves, &weather, &wind);
    ASSERT_NE(sceneHandle, nullptr);
    w.scene = KvInterfaceOf<ISimScene>(sceneHandle);
    SFixedSky sky = {};
    sky.geo = {0.9, 0.1, 5};
    w.scene->SetFixedSky(&sky);
    w.frame = KvInterfaceOf<ISimGlobalFrame>(SimGlobalFrameCreate(nullptr, nullptr, w.manager, 1, 0));
    w.frame->SetName(w.name);
    const SDouble3 geo = {0.9, 0.1, 2};
    w.frame->SetGeoPosition(&geo);
    const SDouble3 position = {1, 2, 3};
    w.frame->SetPosition(&position);
    w.scene->AddFrame(w.frame);

    KvSimScenery* sceneryHandle = SimSceneryCreate(w.manager);
    ASSERT_NE(sceneryHandle, nullptr);
    w.sceneryBase = KvInterfaceOf<ISimBaseScenery>(sceneryHandle);
    w.sceneryBase->SetName(w.name);
    w.sceneryBase->SetOrigin(&geo);
    const SDouble2 start = {0.5, 0.25};
    // The 1.5 is what the scenery row reads back from entry 0; the file header below is given the
    // same entry for its own row.
    w.sceneryBase->AddBoatStartPosition(w.name, &start, 1.5f);

    KvSceneryFileHeader* sceneryHeaderHandle = SimSceneryFileHeaderCreate();
    w.sceneryHeader = KvInterfaceOf<ISceneryFileHeader>(sceneryHeaderHandle);
    w.sceneryHeader->SetName(w.name);
    w.sceneryHeader->SetGUID(&kNullValuesGuid);
    const uint32_t version = 0x01020000;
    w.sceneryHeader->SetVersion(&version);
    w.sceneryHeader->AddBoatStartPosition(w.name, &start, 1.5f);

    KvDsgnFloater* floaterHandle = DsgnFloaterCreate(w.manager);
    ASSERT_NE(floaterHandle, nullptr);
    w.floater = KvInterfaceOf<IDsgnFloater>(floaterHandle);
    const SFloat3 cd = {0.5f, 0.6f, 0.7f};
    w.floater->SetAeroCd(&cd);
    w.floater->SetHydroCd(&cd);
    w.floater->SetMatName(w.name);
    w.floater->SetTextureFileName(w.name);
    const SFloat3 cg = {0, 0, -0.2f}, moments = {2, 2, 2};
    // The mass of 10 is the value the floater row expects to keep.
    w.floater->SetMassCGInertia(10, &cg, &moments);

    KvDsgnFloaterFileHeader* floaterHeaderHandle = DsgnFloaterFileHeaderCreate();
    w.floaterHeader = KvInterfaceOf<IDsgnFloaterFileHeader>(floaterHeaderHandle);
    w.floaterHeader->SetGUID(&kNullValuesGuid);
    w.floaterHeader->SetVersion(7);

    KvDsgnWindTurbine* turbineHandle = DsgnWindTurbineCreate(w.manager);
    ASSERT_NE(turbineHandle, nullptr);
    w.nacelle = KvInterfaceOf<IDsgnWindTurbine>(turbineHandle)->CreateNacelle(nullptr);
    const SFloat2 pair = {5, 0.1f};
    // One pair only, so that an entry added by a null would show up as a count of 2.
    w.nacelle->AddLookupPitch(&pair);
    w.hub = w.nacelle->CreateHub(nullptr);
    w.blade = w.hub->AddBlade(nullptr);
    w.blade->SetSndTip(w.name);

    // EXPECT rather than ASSERT: a failing row is reported by its label and the remaining rows
    // still run.
    for (const NullValueRow& row : kNullValueRows)
        EXPECT_TRUE(row.call(w)) << row.name;

    // The scene and the designs go before the manager they were created with, and the shared name
    // goes last.
    ObjectDelete(reinterpret_cast<KvObject*>(turbineHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(floaterHeaderHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(floaterHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(sceneryHeaderHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(sceneryHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(sceneHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(w.manager));
    StrWDelete(w.name);
}

TEST_F(HostSimNullValues, ASceneNeedsEveryRecordAndAFiniteSea) {
    KvSimManager* manager = SimManagerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    const SRenderSettings render = {};
    SWaveSettings waves = {};
    waves.waterTemperature = 288.15f;
    const SWeatherSetting weather = {0, 0.0f};
    const SWindSetting wind = {8.0f, 0.0f, {}};
    // Each call leaves out just one record and passes good values for the rest, so the null result
    // can be blamed on that record. The three nulls after the manager are allowed: the test above
    // gets a scene with them.
    EXPECT_EQ(SimSceneCreate(manager, nullptr, nullptr, nullptr, nullptr, &waves, &weather, &wind), nullptr);
    EXPECT_EQ(SimSceneCreate(manager, nullptr, nullptr, nullptr, &render, nullptr, &weather, &wind), nullptr);
    EXPECT_EQ(SimSceneCreate(manager, nullptr, nullptr, nullptr, &render, &waves, nullptr, &wind), nullptr);
    EXPECT_EQ(SimSceneCreate(manager, nullptr, nullptr, nullptr, &render, &waves, &weather, nullptr),
              nullptr);
    // Nor is one made on a sea that is not a number.
    waves.currentSpeed = NAN;
    // Every record is present now, and the current speed is the only bad value.
    EXPECT_EQ(SimSceneCreate(manager, nullptr, nullptr, nullptr, &render, &waves, &weather, &wind), nullptr);
    ObjectDelete(reinterpret_cast<KvObject*>(manager));
}

TEST_F(HostSimNullValues, AFrameClockWithoutAnOutputStillMeasures) {
    KvFrameClock* handle = FrameClockCreate(0);
    IFrameClock* clock = KvInterfaceOf<IFrameClock>(handle);
    // With nowhere to copy the result, the clock must still take the time into its own record,
    // which is read next.
    clock->Update(nullptr);
    const uint64_t first = clock->GetFrameTime()->ticks;
    SFrameTime out = {};
    clock->Update(&out);
    EXPECT_NE(first, 0u);
    // The second reading may equal the first on a coarse timer but must not go back.
    EXPECT_GE(out.ticks, first);
    EXPECT_EQ(out.ticks, clock->GetFrameTime()->ticks);
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
}

} // namespace
