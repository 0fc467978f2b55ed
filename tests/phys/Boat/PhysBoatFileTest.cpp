// The boat physics file: a round trip of every section through the reference boat, the text form
// against a reviewed fixture, the header and version rules, sections the tree lacks, and bad values.
#include "phys/Boat/PhysBoatFile.h"

#include "phys/Boat/PhysBoatDesignAdapter.h"
#include "phys/Boat/PhysBoatFileText.h"

#include "support/FullReferenceBoat.h"
#include "support/StartedLibrary.h"
#include "support/TempFolder.h"

#include "foundation/core/ErrorCodes.h"
#include "korvanel/KDQFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

namespace {

using physfile::PhysicsDesign;

// Fixture that moves boat files between memory and disk. Each test gets its own TempFolder, so
// file names may repeat between tests. WriteText and ReadText are inverses for ASCII content, and
// LoadText chains WriteText with PhysBoatLoad so that a test can feed the loader a hand-edited
// file.
class PhysBoatFileTest : public StartedLibrary {
protected:
    // Binary mode keeps every byte as stored, which the byte-for-byte comparisons need. A file
    // that can't be opened gives an empty string, so two missing files would compare equal;
    // callers assert that the save succeeded first.
    std::string ReadBytes(const std::string& name) {
        std::ifstream in(folder.Path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The container's text form: UTF-16 with its mark, lines ending in CR LF (ASCII content here).
    void WriteText(const std::string& name, const std::string& text) {
        // The two bytes are the little-endian UTF-16 mark, so the loop below puts the character's
        // byte first and its zero high byte second.
        std::string bytes = "\xFF\xFE";
        for (const char ch : text) {
            // The explicit length 2 keeps the zero byte: built from the bare literal, the string
            // would end at the zero and shift every later byte pair by one. "A\n" becomes 41 00 0D
            // 00 0A 00.
            if (ch == '\n')
                bytes += std::string("\r\0", 2);
            bytes += ch;
            bytes += '\0';
        }
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a caller opens it for loading.
        std::ofstream(folder.Path(name), std::ios::binary) << bytes;
    }
    std::string ReadText(const std::string& name) {
        const std::string bytes = ReadBytes(name);
        std::string text;
        // Starts at 2 to step over the mark and takes the low byte of each pair, dropping CR so
        // that lines end in a plain newline. An empty file fails the condition at once and gives
        // empty text.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            if (bytes[i] != '\r')
                text += bytes[i];
        return text;
    }
    // The reviewed text with one line replaced.
    static std::string Edited(const std::string& from, const std::string& to) {
        std::string text = kPhysBoatFileText;
        // Only the first match is replaced, so the search text must be specific enough to hit the
        // intended section. A search text that is not found fails the test and returns the fixture
        // unchanged.
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    }
    int32_t LoadText(const std::string& text, CPhysBoat* boat) {
        WriteText("edited.txt", text);
        // Starts at -1 so that a load that never stored its result cannot pass for success, which
        // is 0.
        int32_t error = -1;
        PhysBoatLoad(folder.W("edited.txt"), boat, &error);
        return error;
    }
    TempFolder folder;
};

// Distinct values for every value the file carries, set into the reference boat's physics.
void FillReferenceValues(CPhysBoat* p) {
    // Appears in the file as CtrlRudderSensDsgn: what is saved is the controller's input.
    p->RudderController->SetInput(0.8f);
    p->State0z = 0.25f;
    p->State0Rx = 0.01f;
    p->State0Ry = -0.02f;
    p->RightMomentFactor = 1.5f;
    p->massRecord.AddPointMass(40, {0.5f, 0, 0.3f});
    p->massRecord.AddPointMass(-5, {-1, 0.2f, 0.1f}); // negative masses stay as read
    p->Anchor->EFactor = 1.1f;
    p->Anchor->MatE = 4e8f;
    p->Anchor->MatName = StrW(u"Nylon");
    p->Anchor->MatStrainMax = 0.2f;
    p->Anchor->MatStressMax = 9e7f;
    // The casts are unchecked and rely on the reference boat carrying a simple engine with a
    // simple screw, the types its file sections name.
    auto* engine = static_cast<CPhysSimpleEngine*>(p->SimpleScrewUnit->Engine);
    engine->VRMax = 300;
    engine->VRMin = 60;
    static_cast<CPhysSimpleScrew*>(engine->Propeller)->FMax = 900;
    CPhysHull* hull = p->Hulls[0];
    hull->ACStatic = {0.1f, 0, 0.6f};
    hull->HCStatic = {-0.1f, 0, 0.1f};
    hull->CdAero = {0.6f, 0.9f, 1.2f};
    hull->WaveState.Cw = 0.35f;
    CPhysHydroFoil* keel = hull->Keels[0];
    keel->massRecord.AddPointMass(120, {0, 0, -0.5f});
    keel->ARCorrection = 1.8f;
    keel->Cd0 = 0.007f;
    keel->Cl90 = 0.14f;
    // The keel's plane lies in the hull's frame: a reference back to the enclosing section.
    const refboat::Mesh plate = refboat::BoxMesh({-0.2f, -0.01f, -0.6f}, {0.2f, 0.01f, 0});
    // Because the frame is the hull's own, the file names the section: ClippingPlaneFrame becomes
    // CPhysHull1. The rudder gets no plane here, and its entry in the fixture is 0.
    const SHydroClipPlane plane = {hull->drivenFrame, {0, 0, 0.05f}, {0, 0, 1}};
    // The box has 8 vertices and 12 triangles, hence the float3[8] and uint32[36] in the keel
    // section of the fixture.
    keel->SetHydroMesh(plate.vertices.data(), int32_t(plate.vertices.size()), plate.indices.data(),
                       int32_t(plate.indices.size()), &plane);
    // The point mass goes to the rudder itself, the lift and drag values to its foil. The file
    // puts both into one CPhysRudder section, which therefore holds two MassPointCount entries, 1
    // and 0.
    CPhysRudder* rudder = hull->Rudders[0];
    rudder->massRecord.AddPointMass(3, {-1.9f, 0, -0.2f});
    rudder->Foil->ARCorrection = 1.6f;
    rudder->Foil->Cd0 = 0.006f;
    rudder->Foil->Cl90 = 0.11f;
    CPhysMast* mast = p->Mast;
    // Foot radii, top radii, mass, then drag coefficient; the file lists the same values in
    // another order, with Cd first.
    mast->SetDimensions({0.1f, 0.08f}, {0.05f, 0.04f}, 30, 1.1f);
    p->BoomBracket->InertiaAddZ = 0.7f;
    // Length, start radii Y and Z, end radii Y and Z, mass, drag coefficient. The poles below take
    // the same order without a length.
    p->BoomBracket->Boom->SetDimensions(3.5f, 0.05f, 0.08f, 0.04f, 0.06f, 12, 0.9f);
    auto* mainsail = static_cast<CPhysSailBase*>(p->BoomBracket->Mainsail);
    mainsail->SetMass(6);
    mainsail->SetAero(1.3f, 0.011f, 0.16f);
    p->SpinnakerPole->SetDimensions(0.03f, 0.035f, 0.02f, 0.025f, 4, 1.05f);
    p->SpinnakerPole->SetInertiaAddZ(0.3f);
    CPhysSailBase* spinnaker = p->SpinnakerPole->Spinnaker;
    spinnaker->SetAero(1.2f, 0.013f, 0.17f);
    spinnaker->SetMass(3);
    spinnaker->SetInertiaAddZ(0.45f);
    p->Jib->SetMass(4);
    p->Jib->SetInertiaAddZ(0.4f);
    p->Jib->SetAero(1.1f, 0.012f, 0.15f);
    p->GennakerPole->SetDimensions(0.04f, 0.045f, 0.02f, 0.022f, 5, 0.95f);
    p->Gennaker->SetAero(1.25f, 0.014f, 0.18f);
    p->Gennaker->SetMass(3.5f);
    p->Gennaker->SetInertiaAddZ(0.5f);
    CSimMainsailTuner* tuner = p->MainsailTuner;
    tuner->SetF_Backstay_MastBending(0.11f);
    tuner->SetF_BoomMy_BoomRy(0.12f);
    tuner->SetF_BoomRy_MastBending(0.13f);
    tuner->SetF_BoomRy_TwistAbs(0.14f);
    tuner->SetF_Cunningham_CurvatureTop(0.15f);
    tuner->SetF_Downhaul_BoomRy(0.16f);
    tuner->SetF_MastBending_CurvatureTop(0.17f);
    float k = 0;
    // The values depend on the position in Sheets(), so reordering that list changes the fixture.
    // The mainsheet is fifth: k = 5 gives EFactor 1.5, MatE 3.5e8, a pull of 550 and a sensitivity
    // of 1. Steps in k also make two swapped sheets show up.
    for (CPhysSheet* sheet : PhysicsDesign(p).Sheets()) {
        k += 1;
        sheet->SetMaterial(1 + k / 10, 3e8f + k * 1e7f, StrW(u"Dyneema"), 0.1f + k / 100, 8e7f + k * 1e6f);
        sheet->SetMaxPullForce(500 + k * 10);
        sheet->SetSensFactor(0.5f + k / 10);
    }
    // The mass encodes group and member: the first group gets 70, 71 and 72, the single member of
    // the second gets 80. Activity factors restart in each group, so only the mass tells the two
    // first members apart.
    for (int32_t g = 0; g < p->Crew->Groups.count; ++g)
        for (int32_t m = 0; m < p->Crew->Groups[g]->Members.count; ++m) {
            CPhysCrewMember* member = p->Crew->Groups[g]->Members[m];
            member->ActivityFactor = 0.5f + float(m) / 10;
            member->SetMass(70 + float(g * 10 + m));
        }
    p->Traveler->Controller->SetInput(0.65f);
}

// Saves through the same adapter the library code sees, and starts the code at -1 for the same
// reason as LoadText.
int32_t SaveFrom(CPhysBoat* boat, const StrW& path) {
    PhysicsDesign design(boat);
    int32_t error = -1;
    PhysBoatSave(path, &design, &error);
    return error;
}

// Equal bytes alone would not notice a value that saving and loading both skip, or both attach to
// the wrong object. The table therefore looks at the loaded objects themselves, against the
// numbers set by FillReferenceValues.
TEST_F(PhysBoatFileTest, ReferenceBoatRoundTripsByteForByteWithEveryValueInItsObject) {
    refboat::FullBoat original;
    FillReferenceValues(original.Phys());
    ASSERT_EQ(SaveFrom(original.Phys(), folder.W("first.mvshpphys")), 0);

    // A fresh boat with its own defaults, so that a matching value can only have come from the
    // file.
    refboat::FullBoat loaded;
    int32_t error = -1;
    PhysBoatLoad(folder.W("first.mvshpphys"), loaded.Phys(), &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(SaveFrom(loaded.Phys(), folder.W("second.mvshpphys")), 0);
    EXPECT_EQ(ReadBytes("first.mvshpphys"), ReadBytes("second.mvshpphys"));

    CPhysBoat* p = loaded.Phys();
    CPhysHull* hull = p->Hulls[0];
    const struct {
        const char* what;
        float actual, expected;
    } values[] = {
        {"rudder sensitivity", p->RudderController->input, 0.8f},
        {"righting factor", p->RightMomentFactor, 1.5f},
        {"boat point mass", p->massRecord.GetPointMass(1)->mass, -5},
        {"anchor E factor", p->Anchor->EFactor, 1.1f},
        {"hull Cw", hull->WaveState.Cw, 0.35f},
        {"hull CdAero z", hull->CdAero.z, 1.2f},
        {"keel Cl90", hull->Keels[0]->Cl90, 0.14f},
        {"keel plane height", hull->Keels[0]->ClipPlane.position.z, 0.05f},
        {"rudder point mass", hull->Rudders[0]->massRecord.GetPointMass(0)->mass, 3},
        {"rudder foil Cd0", hull->Rudders[0]->Foil->Cd0, 0.006f},
        {"engine VRMin", static_cast<CPhysEngine*>(p->SimpleScrewUnit->Engine)->VRMin, 60},
        {"mast top radius y", p->Mast->RadiusTop.y, 0.04f},
        {"boom length", p->BoomBracket->Boom->Length, 3.5f},
        {"mainsail mass", static_cast<CPhysSailBase*>(p->BoomBracket->Mainsail)->Mass, 6},
        {"spinnaker pole end radius z", p->SpinnakerPole->RadiusEndZ, 0.025f},
        {"spinnaker added inertia", p->SpinnakerPole->Spinnaker->InertiaAddZ, 0.45f},
        {"jib Cd0", p->Jib->Cd0, 0.012f},
        {"gennaker pole mass", p->GennakerPole->Mass, 5},
        {"gennaker ARCorrection", p->Gennaker->ARCorrection, 1.25f},
        {"tuner last factor", p->MainsailTuner->GetF_MastBending_CurvatureTop(), 0.17f},
        {"main sheet pull", p->Mainsheet->MaxPullForce, 550},
        {"spinnaker sheet S sensitivity", p->SpinnakerSheetS->HaulController->input, 1.2f},
        {"last crew member mass", p->Crew->Groups[1]->Members[0]->Mass, 80},
        {"traveler sensitivity", p->Traveler->Controller->input, 0.65f},
    };
    // The comparison allows for rounding, because some values were computed, such as 0.5f + 7 / 10
    // for the seventh sheet, and need not equal the literal 1.2f bit for bit.
    for (const auto& v : values)
        EXPECT_FLOAT_EQ(v.actual, v.expected) << v.what;
    EXPECT_EQ(ToUtf8(p->Mainsheet->MatName), "Dyneema");
    // The saved reference must resolve to the hull of the boat being loaded, not to the frame of
    // the boat that was saved.
    EXPECT_EQ(hull->Keels[0]->ClipPlane.frame, hull->drivenFrame);
}

TEST_F(PhysBoatFileTest, TextFormMatchesTheReviewedFixtureLineByLineAndLoadsLikeBinary) {
    refboat::FullBoat original;
    FillReferenceValues(original.Phys());
    ASSERT_EQ(SaveFrom(original.Phys(), folder.W("boat.mvshpphys")), 0);
    const StrW text = folder.W("boat.txt");
    int32_t error = -1;
    const StrW source = folder.W("boat.mvshpphys");
    KDQFileConvert(&text, 2, nullptr, 0, &source, nullptr, 0, &error);
    ASSERT_EQ(error, 0);
    std::istringstream got(ReadText("boat.txt")), want(kPhysBoatFileText);
    std::string a, b;
    // The fixture drives the loop: a differing line is reported and the walk goes on, while a
    // missing line ends the test. Surplus lines in the converted file are caught after the loop.
    for (int line = 1; std::getline(want, b); ++line) {
        ASSERT_TRUE(std::getline(got, a)) << "missing from line " << line << ": " << b;
        EXPECT_EQ(a, b) << "line " << line;
    }
    EXPECT_FALSE(std::getline(got, a)) << "more than the fixture: " << a;

    refboat::FullBoat loaded;
    // The other direction: the fixture is loaded as text, saved as binary and must equal the file
    // saved from the original boat. This works because the printed digits identify each float
    // exactly.
    EXPECT_EQ(LoadText(kPhysBoatFileText, loaded.Phys()), 0);
    ASSERT_EQ(SaveFrom(loaded.Phys(), folder.W("again.mvshpphys")), 0);
    EXPECT_EQ(ReadBytes("again.mvshpphys"), ReadBytes("boat.mvshpphys"));
}

TEST_F(PhysBoatFileTest, HeaderAndVersionRules) {
    const struct {
        const char* from;
        const char* to;
        int32_t error;
    } cases[] = {
        {"\"Mervale KDQ PhyB\"", "\"Mervale KDQ Float\"", 0x10020},
        {"1.0.0.6", "1.0.0.7", 0x10022},
        {"1.0.0.6", "1.0.0.5", 0x10021},
    };
    for (const auto& c : cases) {
        refboat::FullBoat boat;
        EXPECT_EQ(LoadText(Edited(c.from, c.to), boat.Phys()), c.error) << c.to;
        // The file holds 1.5 and a new boat 1.0, so an unchanged 1.0 shows that the refusal came
        // before the boat values were applied.
        EXPECT_EQ(boat.Phys()->RightMomentFactor, 1.0f) << "nothing read: " << c.to;
    }
}

TEST_F(PhysBoatFileTest, BadValuesAndMeshesAreRefused) {
    // The hull has 8 vertices, so 7 is the highest valid index and 8 is one too many. The keel
    // case drops one index and lowers the count to match, leaving 35, which is 11 triangles and 2
    // left over; the list itself stays well formed. The hull's key ends in "Hull:", so the second
    // edit skips it and lands on the keel, ahead of the rudder.
    const struct {
        const char* what;
        const char* from;
        const char* to;
    } cases[] = {
        {"hull index outside the vertices", "HydroMeshIndicesHull: uint32[36] = 0, 2, 1,",
         "HydroMeshIndicesHull: uint32[36] = 0, 2, 8,"},
        {"keel index count not whole triangles", "HydroMeshIndices: uint32[36] = 0, 2, 1, ",
         "HydroMeshIndices: uint32[35] = 0, 2, "},
    };
    for (const auto& c : cases) {
        refboat::FullBoat boat;
        const int32_t keelVertices = boat.Phys()->Hulls[0]->Keels[0]->Hydro.GetVertexCount();
        EXPECT_EQ(LoadText(Edited(c.from, c.to), boat.Phys()), kErrorInvalidData) << c.what;
        EXPECT_EQ(boat.Phys()->Hulls[0]->Keels[0]->Hydro.GetVertexCount(), keelVertices) << "nothing applied";
    }
    // A value that is not finite, written as the binary form carries it.
    refboat::FullBoat source;
    FillReferenceValues(source.Phys());
    // State0Ry comes after State0z in the file. A loader that stored values as it read them would
    // leave 0.25 in State0z, which the last check rules out. Saving accepts the value; the refusal
    // belongs to loading.
    source.Phys()->State0Ry = std::numeric_limits<float>::quiet_NaN();
    ASSERT_EQ(SaveFrom(source.Phys(), folder.W("nan.mvshpphys")), 0);
    refboat::FullBoat boat;
    int32_t error = -1;
    PhysBoatLoad(folder.W("nan.mvshpphys"), boat.Phys(), &error);
    EXPECT_EQ(error, kErrorInvalidData);
    EXPECT_EQ(boat.Phys()->State0z, 0.0f) << "the boat values are applied together";
}

// Loading is not all or nothing across sections. The file order is gennaker pole, gennaker, tuner:
// the pole's mass of 5 stays in the boat, the gennaker stops the load, and the tuner keeps the
// default of a newly built boat.
TEST_F(PhysBoatFileTest, AGennakerSectionForATreeWithoutOneFailsThereWithCode60) {
    refboat::FullBoat boat({false, false});
    ASSERT_EQ(boat.Phys()->Gennaker, nullptr);
    EXPECT_EQ(LoadText(kPhysBoatFileText, boat.Phys()), 60);
    EXPECT_FLOAT_EQ(boat.Phys()->GennakerPole->Mass, 5) << "sections before it are applied";
    EXPECT_EQ(boat.Phys()->MainsailTuner->GetF_Backstay_MastBending(), refboat::FullBoat().Phys()->MainsailTuner->GetF_Backstay_MastBending())
        << "nothing after it";
}

TEST_F(PhysBoatFileTest, HullOnlyBoatWritesHullsAndAnEmptyCrew) {
    refboat::ReferenceBoat boat;
    ASSERT_EQ(SaveFrom(boat.phys.get(), folder.W("hull.mvshpphys")), 0);
    const StrW text = folder.W("hull.txt"), source = folder.W("hull.mvshpphys");
    int32_t error = -1;
    KDQFileConvert(&text, 2, nullptr, 0, &source, nullptr, 0, &error);
    ASSERT_EQ(error, 0);
    const std::string t = ReadText("hull.txt");
    // None of these names may occur anywhere in the text. The boat's own CtrlRudderSensDsgn does
    // not contain CtrlSensDsgn, so the traveler's key can be searched for safely.
    for (const char* absent : {"CPhysAnchor", "CPhysMast", "CPhysJib", "CPhysMainsheet", "CPhysCrewMemberGroup",
                               "CPhysTraveler", "CtrlSensDsgn"})
        EXPECT_EQ(t.find(absent), std::string::npos) << absent;
    // CPhysCrew is also the start of CPhysCrewMemberGroup; since that name was just shown to be
    // absent, a match here means the crew section itself.
    for (const char* present : {"CPhysHull", "CPhysCrew", "CPhysFixedKeel", "CPhysRudder"})
        EXPECT_NE(t.find(present), std::string::npos) << present;
    refboat::ReferenceBoat again;
    PhysBoatLoad(source, again.phys.get(), &error);
    EXPECT_EQ(error, 0);
}

TEST_F(PhysBoatFileTest, AKeelOfAnotherKindFailsWithCode60) {
    refboat::FullBoat boat;
    // The leading colon makes the edit change the type and leave the object's name,
    // CPhysFixedKeel1, alone. The type has to be the exact one in the tree: the more general
    // CPhysKeel is refused like CPhysCantingKeel.
    EXPECT_EQ(LoadText(Edited(": CPhysFixedKeel {", ": CPhysCantingKeel {"), boat.Phys()), 60);
    refboat::FullBoat other;
    EXPECT_EQ(LoadText(Edited(": CPhysFixedKeel {", ": CPhysKeel {"), other.Phys()), 60);
}

TEST_F(PhysBoatFileTest, ABoatWithoutMassFailsTheLoad) {
    // Declared before the physics, which keeps a pointer to it, so it is destroyed after it.
    CSimBoat sim(nullptr, StrW(), StrW(), nullptr, RECT{});
    CPhysBoat boat(&sim);
    EXPECT_EQ(LoadText(kPhysBoatEmptyText, &boat), kErrorInvalidData);
    ASSERT_EQ(boat.massRecord.GetPointMassCount(), 1);
    // A single negative mass is no error, as the -5 beside 40 in the reference boat shows; here it
    // is the boat's only mass. The point stays in the boat after the refusal.
    EXPECT_EQ(boat.massRecord.GetPointMass(0)->mass, -1.0f) << "read as it is, then refused as a whole";
}

TEST_F(PhysBoatFileTest, AFailedSaveKeepsTheOldFile) {
    refboat::FullBoat boat;
    std::ofstream(folder.Path("kept.mvshpphys"), std::ios::binary) << "old";
    // Behaves like the normal adapter except for a missing anchor and a clipping plane whose frame
    // belongs to no section.
    struct Failing : PhysicsDesign {
        using PhysicsDesign::PhysicsDesign;
        PhysDesignPart GetPart(PhysDesignPart parent, EPhysDesignPart which) override {
            // A reference to a frame that has no section cannot be written.
            return which == EPhysDesignPart::Anchor ? nullptr : PhysicsDesign::GetPart(parent, which);
        }
        // The design's own address serves as a frame that is not null and matches no section. A
        // null frame would not do, since it is written as 0, as in the rudder section.
        void GetClipping(PhysDesignPart, SPhysDesignClipping* clipping) override {
            *clipping = {reinterpret_cast<PhysDesignPart>(this), {0, 0, 0}, {0, 0, 1}};
        }
    } design(boat.Phys());
    int32_t error = -1;
    PhysBoatSave(folder.W("kept.mvshpphys"), &design, &error);
    EXPECT_EQ(error, 61);
    // The old bytes must survive a save that fails, so the target may be replaced only by a
    // complete file.
    EXPECT_EQ(ReadBytes("kept.mvshpphys"), "old");
}

} // namespace
