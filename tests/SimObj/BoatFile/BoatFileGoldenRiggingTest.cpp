// The golden boat's spars, sliding gear, crew, cylinders and rigging read back from the binary and the
// text form: names and GUIDs, which rest matrices apply, limits after their setters, rope points and
// references, sheet indexes with their sound points, and the cylinders in the writer's order.
#include "SimObj/BoatFile/BoatFileGoldenBoat.h"

#include "SimObj/Parts/SimCrew.h"
#include "SimObj/Parts/SimDualBackstay.h"
#include "SimObj/Rig/SimMastVisual.h"
#include "SimObj/Ropes/SimRopeSound.h"
#include "SimObj/Ropes/SimRopeVisual.h"
#include "SimObj/Sails/SimSailVisual.h"

namespace {

// False for a null frame as well as for a wrong name, so an ASSERT_TRUE on it also guards the
// member accesses that follow. Under EXPECT_TRUE the test goes on after a miss.
bool Named(const CSimFrame* frame, const char16_t* name) { return frame && frame->name.EqualsChars(name); }

using BoatFileGoldenRigging = BoatFileGoldenFixture;

// One body checks both forms, so a value that only one reader gets right fails under that form's
// trace. Most numbers are fractions that binary floats hold exactly, such as 0.75 or 12.5, so
// EXPECT_EQ needs no tolerance.
TEST_F(BoatFileGoldenRigging, SparsCrewCylindersAndRopesReadBackFromBothForms) {
    const std::vector<std::string> lines = GoldenLines();
    // The binary form comes first, and a failed ASSERT in the body leaves the whole test, so a
    // broken binary load also keeps the text form from being tried.
    for (const bool asText : {false, true}) {
        SCOPED_TRACE(asText ? "text form" : "binary form");
        std::unique_ptr<CSimBoat> boat = NewSimBoat();
        ASSERT_EQ(asText ? LoadLines(lines, boat.get()) : Load("golden.mvshp", boat.get()), 0);
        // GUIDs are compared with the design boat that was written, not with literals, so they
        // follow any change to the golden design.
        CDsgnMast* designMast = design->GetMast();

        CSimMast* mast = boat->mast;
        ASSERT_TRUE(Named(mast, u"Mast"));
        EXPECT_TRUE(GUIDEquals(mast->guid, *designMast->CDsgnFrame::GetGUID()));
        // m[3][2] is the third value of the matrix's fourth row. A part left at its own matrix
        // shows 0 there, so 0.75 here, and 0 on the sheets below, tell an applied rest matrix from
        // an ignored one.
        EXPECT_EQ(mast->matrix.m[3][2], 0.75) << "the mast takes its rest matrix";
        EXPECT_EQ(mast->length, 12.5f);
        EXPECT_TRUE(mast->visual->name.EqualsChars(u"Mast look"));
        CSimBoomBracket* bracket = mast->boomBracket;
        ASSERT_TRUE(Named(bracket, u"Bracket"));
        EXPECT_EQ(bracket->rz.max, 1.25f);
        EXPECT_EQ(bracket->rz.min, -1.25f);
        ASSERT_TRUE(Named(bracket->boom, u"Boom"));
        EXPECT_TRUE(GUIDEquals(bracket->boom->guid, *designMast->GetBoomBracket()->GetBoom()->CDsgnFrame::GetGUID()));
        // The two limits differ in size as well as in sign, so swapping them or mirroring one of
        // them would show.
        EXPECT_EQ(bracket->boom->ry.max, 0.5f);
        EXPECT_EQ(bracket->boom->ry.min, -0.25f);
        ASSERT_TRUE(Named(mast->gaff, u"Gaff"));
        EXPECT_EQ(mast->gaff->ry0, 0.75f);
        ASSERT_TRUE(Named(mast->sprit, u"Sprit"));
        EXPECT_EQ(mast->sprit->gaffPos.x, 1.5f);
        EXPECT_EQ(mast->sprit->mastDistance, 0.5f);
        EXPECT_TRUE(Named(mast->vane, u"Vane"));
        CSimSpinnakerPole* pole = mast->spinnakerPole;
        ASSERT_TRUE(Named(pole, u"Spinnaker pole"));
        EXPECT_TRUE(GUIDEquals(pole->gybeFrame->guid, designMast->GetSpinnakerPole()->GybeFrameGUID()));
        EXPECT_EQ(pole->rz.min, -1.5f);
        EXPECT_EQ(pole->length, 3.5f);
        EXPECT_EQ(pole->ry0, 0.25f);

        ASSERT_TRUE(Named(boat->gennakerPole, u"Bowsprit"));
        EXPECT_EQ(boat->gennakerPole->posDelta.x, 1.5f);
        EXPECT_EQ(boat->gennakerPole->posRel0, 0.25f);
        EXPECT_EQ(boat->gennakerPole->length, 2.5f);
        ASSERT_TRUE(Named(boat->traveler, u"Traveler"));
        EXPECT_EQ(boat->traveler->blockHeightMax, 0.25f);
        EXPECT_EQ(boat->traveler->loopLen, 1.5f);
        EXPECT_EQ(boat->traveler->pTiller2.y, -0.25f);
        EXPECT_EQ(boat->traveler->faceCount, 6);
        EXPECT_TRUE(boat->traveler->visual->name.EqualsChars(u"Traveler look"));
        ASSERT_TRUE(Named(boat->rail, u"Rail"));
        EXPECT_TRUE(GUIDEquals(boat->rail->guid, *design->GetRail()->CDsgnFrame::GetGUID()));
        EXPECT_EQ(boat->rail->posRel, 0.75f);
        ASSERT_TRUE(Named(boat->selfTackingJibCar, u"Jib car"));
        EXPECT_EQ(boat->selfTackingJibCar->jibAngleMax, 0.5f);

        ASSERT_EQ(boat->crew->groups.count, 2);
        // A group without members still takes its place in the list, so group indexes stay those
        // of the file.
        EXPECT_EQ(boat->crew->groups[1]->members.count, 0);
        ASSERT_EQ(boat->crew->groups[0]->members.count, 2);
        CSimCrewMember* helm = boat->crew->groups[0]->members[0];
        CSimCrewMember* trimmer = boat->crew->groups[0]->members[1];
        EXPECT_TRUE(Named(helm, u"Helm"));
        EXPECT_EQ(helm->TrapezeFrame, nullptr);
        EXPECT_EQ(helm->XRel0, 0.25f);
        EXPECT_TRUE(Named(trimmer, u"Trimmer"));
        EXPECT_EQ(trimmer->TrapezeFrame, mast) << "the trapeze names a part read before the crew";
        EXPECT_EQ(trimmer->TrapezeStartPosYMax, 1.25f) << "a trapeze member keeps the file's start bounds";

        // Written last first per frame: C, B, A; each hangs below the hull and aims at its rudder.
        CSimHull* hull = boat->hulls[0];
        // Picked out by type because the hull's child list also holds other parts. The filter
        // keeps the child order, so index 0 is the cylinder that was attached first.
        std::vector<CSimCylinder*> cylinders;
        for (int32_t i = 0; i < hull->children.count; ++i)
            if (auto* cylinder = dynamic_cast<CSimCylinder*>(hull->children[i]))
                cylinders.push_back(cylinder);
        ASSERT_EQ(cylinders.size(), 3u);
        EXPECT_TRUE(Named(cylinders[0], u"Ram C"));
        EXPECT_TRUE(Named(cylinders[2], u"Ram A"));
        EXPECT_EQ(cylinders[1]->rotationMode, 1);
        EXPECT_EQ(cylinders[0]->attachFrame, hull->rudders[0]);
        EXPECT_EQ(cylinders[0]->attachPoint.z, 0.5f);

        CSimDualBackstay* runners = boat->dualBackstay;
        ASSERT_TRUE(Named(runners, u"Runners"));
        EXPECT_EQ(runners->Side(1)->legs.count, 2);
        EXPECT_EQ(runners->ropeFaceCount, 5);

        // Eight sheets of several kinds go through the same checks by way of CSimSheet; what is
        // particular to one sheet is checked outside the loop.
        const CSimSheet* sheets[] = {boat->foreSheetP,     boat->foreSheetS, boat->selfTackingJibSheet,
                                     boat->gennakerSheetP, boat->gennakerSheetS, boat->mainSheet,
                                     boat->spinnakerSheetP, boat->spinnakerSheetS};
        for (const CSimSheet* sheet : sheets) {
            ASSERT_NE(sheet, nullptr);
            // Fatal, because the lines below index points 0 to 2.
            ASSERT_EQ(sheet->PointCount(), 3);
            EXPECT_EQ(sheet->points[0].frame, boat.get()) << "a point on the boat names the boat's object";
            EXPECT_EQ(sheet->points[1].frame, hull);
            EXPECT_EQ(sheet->points[2].frame, mast);
            EXPECT_TRUE(sheet->points[2].fixed);
            // Hand and pulley sit on different points, 0 and 1, so the sound's index of 1 can only
            // have followed the pulley.
            EXPECT_EQ(sheet->handIndex, 0);
            EXPECT_EQ(sheet->pulleyIndex, 1);
            ASSERT_EQ(sheet->ropeSounds.count, 1);
            EXPECT_EQ(sheet->ropeSounds[0]->pointIndex, 1) << "the rope sound sits on the pulley";
            EXPECT_EQ(sheet->matrix.m[3][2], 0) << "a sheet's Matrix0 is not applied";
        }
        EXPECT_TRUE(Named(boat->mainSheet, u"Main sheet"));

        ASSERT_TRUE(Named(boat->backstay, u"Backstay"));
        EXPECT_EQ(boat->backstay->matrix.m[3][2], 0.25) << "the backstay takes its rest matrix";
        ASSERT_TRUE(Named(boat->jibStay, u"Forestay"));
        EXPECT_EQ(boat->jibStay->matrix.m[3][2], 0) << "the jib stay keeps its own";
        EXPECT_EQ(boat->jibStay->points[0].segments, 8);
        EXPECT_EQ(boat->jibStay->length, 13);
        // Both plain ropes must be present: the second has no points at all and still counts as a
        // rope.
        ASSERT_EQ(boat->ropes.count, 2);
        CSimRope* vang = boat->ropes[0];
        EXPECT_TRUE(Named(vang, u"Vang"));
        EXPECT_EQ(vang->matrix.m[3][2], 0);
        // The boom lies two levels down, mast to bracket to boom, so nested parts have to be known
        // by their object names before the ropes are read.
        EXPECT_EQ(vang->points[0].frame, bracket->boom) << "a point names a part nested in the mast";
        EXPECT_EQ(vang->points[1].fixedLength, 1.5f);
        EXPECT_EQ(boat->ropes[1]->PointCount(), 0);

        ASSERT_TRUE(Named(boat->jib, u"Jib"));
        EXPECT_EQ(boat->jib->jibStay, boat->jibStay) << "the jib stands on the stay read after it";
        EXPECT_EQ(boat->jib->posZ0, 0.25f);
        EXPECT_EQ(boat->jib->battens[1].count, 2);
        EXPECT_EQ(boat->jib->visual->translucency, 0.25f);
        // The main sail belongs to the boom bracket and the spinnaker to its pole, so both are
        // reached through the mast and not from the boat.
        CSimMainsail* main = bracket->mainsail;
        ASSERT_TRUE(Named(main, u"Main"));
        EXPECT_EQ(main->twistAbsMax, 0.375f);
        EXPECT_FALSE(main->canReef);
        EXPECT_EQ(main->shroudPosCount, 3);
        EXPECT_EQ(main->shroudPos[1].y, 0.25f);
        ASSERT_EQ(main->battens[0].count, 3);
        // The first batten is full and the last is not, which shows that the flag is read per
        // batten and not once for the list.
        EXPECT_TRUE(main->battens[0][0].FullBatten);
        EXPECT_FALSE(main->battens[0][2].FullBatten);
        ASSERT_TRUE(Named(boat->gennaker, u"Gennaker"));
        EXPECT_EQ(boat->gennaker->boatOrigin0.x, 4);
        EXPECT_TRUE(boat->gennaker->visual->name.EqualsChars(u"Cloth"));
        CSimSpinnaker* kite = pole->spinnaker;
        ASSERT_TRUE(Named(kite, u"Kite"));
        EXPECT_TRUE(kite->sheetAttached);
        EXPECT_EQ(kite->sheetAttach[0].y, 0.5f);
        EXPECT_EQ(kite->boatReefPos.x, 3);
    }
}

} // namespace
