// The golden boat: a design holding every part whose section the boat file reads and writes. The
// builder stands without the test framework, so that the benchmarks load the very boat the tests do.
#pragma once

#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Frame/DsgnCylinder.h"

#include <functional>
#include <string>
#include <vector>

// Fills an empty boat design with parts and gives them fixed, mostly differing values, so that a
// value lost or swapped in a save and load can be noticed. Build works from the boat outwards:
// fittings, drive and hulls first, then, if asked, spars, gear, crew and ropes, and the sails last
// because they hang on spars and a stay made earlier. Names go through one helper that also
// reports the part to onPart, so that callback must be set before Build. Failed loads and
// attachments are collected in faults instead of being thrown.
class CBoatFileGoldenBuilder {
public:
    // path(name): the engine path of a file of the boat's folder; "sailor.mvobj" and "car.mvobj" must
    // hold crew figures there before Build.
    CBoatFileGoldenBuilder(CDsgnBoat* design, std::function<StrW(const std::string&)> path)
        : design(design), path(std::move(path)) {}

    // Called with every part once it is named (the boat first).
    std::function<void(IDsgnFrame*)> onPart;
    // What went wrong while building, in order; empty when the boat is whole.
    std::vector<std::string> faults;

    // Every part; with rigging, the spars, gear, crew, cylinders, ropes and sails too.
    void Build(bool withRigging) {
        // The boat is named before a part is created, which is what puts it first for onPart.
        Name(design, u"Golden");
        const StrW horn = path("horn.wav");
        design->SetSndHorn(&horn);

        // The setters take addresses, so values passed to them need named locals here and below.
        CDsgnAnchor* anchor = design->CreateAnchor(nullptr);
        Name(anchor, u"Anchor");
        anchor->SetFaceCount(6);
        anchor->SetRadius(0.01f);
        const StrW texture = path("rope.dds");
        anchor->SetTextureFileName(&texture);
        anchor->SetTextureRepeat(2.5f);
        const SFloat3 posBoat = {4, 0, 0.5f};
        anchor->SetPosBoat(&posBoat);

        CDsgnSimpleScrewUnit* unit = design->CreateSimpleScrewUnit(nullptr);
        Name(unit, u"Drive");
        Place(unit, -2, 0, -0.5);
        const SFloat3 rMax = {0, 0.25f, 0.5f}, rMin = {0, -0.25f, -0.5f};
        unit->SetRMax(&rMax);
        unit->SetRMin(&rMin);
        Name(unit->CreateHydroFoil(nullptr), u"Drive foil");
        // The engine is fetched, not created: the screw unit brings it along, and the engine in
        // turn brings its screw.
        CDsgnSimpleEngine* engine = unit->GetEngine();
        Name(engine, u"Engine");
        const StrW sound = path("engine.wav");
        engine->SetSndEngine(&sound);
        Name(engine->GetScrew(), u"Screw");
        engine->GetScrew()->SetBladeCount(3);
        engine->GetScrew()->SetRadius(0.2f);

        // The hulls lie 1.5 either side of the centre line, port on positive y. Port carries the
        // full set of keels, boards and steering, while starboard stops after a rudder with
        // nothing set but its name, so both a filled and a plain hull occur.
        for (int32_t h = 0; h < 2; ++h) {
            CDsgnHull* hull = design->AddHull(nullptr);
            Name(hull, h == 0 ? u"Port hull" : u"Starboard hull");
            // The placing is relative to the boat: h = 0 gives y = 1.5 and h = 1 gives y = -1.5.
            Place(hull, 0, h == 0 ? 1.5 : -1.5, 0);
            hull->SetWaterline(-4, 4, -0.5f, 0.5f);
            if (h == 1) {
                CDsgnRudder* rudder = hull->CreateRudder(nullptr);
                Name(rudder, u"Bare rudder");
                continue;
            }
            CDsgnCantingKeel* canting = hull->CreateCantingKeel(nullptr);
            Name(canting, u"Canting");
            // Maximum, minimum and starting angle are three different numbers with the start
            // between the limits, here 0.1 within -0.6 to 0.6. The other keels, boards and the
            // rudder follow the same pattern.
            canting->SetRxMax(0.6f);
            canting->SetRxMin(-0.6f);
            canting->SetRx0(0.1f);
            Name(hull->CreateFixedKeel(nullptr), u"Fixed");
            CDsgnSwingKeel* swing = hull->CreateSwingKeel(nullptr);
            Name(swing, u"Swing");
            swing->SetRyMax(1.25f);
            swing->SetRyMin(0);
            swing->SetRy0(0.5f);
            CDsgnLeeboard* leeboard = hull->CreateLeeboard(nullptr);
            Name(leeboard, u"Leeboard");
            leeboard->SetPosRel0(0.75f);
            leeboard->SetRyMax(0.5f);
            leeboard->SetRyMin(-0.5f);
            leeboard->SetRy0(0.25f);
            CDsgnDaggerboard* dagger = hull->CreateDaggerboard(nullptr);
            Name(dagger, u"Dagger");
            const SFloat3 travel = {0, 0, -1.25f};
            dagger->SetPosDelta(&travel);
            dagger->SetPosRel0(0.5f);
            // This is the port hull's first rudder, which the rigging later looks up as
            // GetRudder(0) to attach the cylinders.
            CDsgnRudder* rudder = hull->CreateRudder(nullptr);
            Name(rudder, u"Rudder");
            Place(rudder, -3.5, 0, 0);
            rudder->SetRzMax(0.75f);
            rudder->SetRzMin(-0.75f);
            rudder->SetRz0(0.125f);
            // The foil and the tiller are created from the rudder, so they belong to it and not to
            // the hull.
            CDsgnRudderFoil* foil = rudder->CreateRudderFoil(nullptr);
            Name(foil, u"Rudder foil");
            foil->SetRyMax(0.25f);
            foil->SetRyMin(-0.125f);
            Name(rudder->CreateJoystick(nullptr), u"Tiller");
            CDsgnWheel* wheel = hull->CreateWheel(nullptr);
            Name(wheel, u"Wheel");
            const SFloat3 r0 = {0.5f, 0, 0}, wMax = {3, 0, 0}, wMin = {-3, 0, 0};
            wheel->SetRMax(&wMax);
            wheel->SetRMin(&wMin);
            wheel->SetR0(&r0);
        }

        CDsgnRudderCrossbar* crossbar = design->CreateRudderCrossbar(nullptr);
        Name(crossbar, u"Crossbar");
        // The x of -3.5 matches the port rudder's place, since the hulls themselves are not
        // shifted along x.
        const SFloat3 attach = {-3.5f, 0, 0.25f};
        crossbar->SetPosRudderAttach(&attach);
        Name(crossbar->CreateJoystick(nullptr), u"Crossbar stick");
        Name(design->CreateWaterBallast(nullptr), u"Ballast");
        Name(design->CreateAirPTSensor(nullptr), u"Air");
        Name(design->CreateCompass(nullptr), u"Compass");
        Name(design->CreateEchoSounder(nullptr), u"Sounder");
        Name(design->CreateGPS(nullptr), u"GPS");
        Name(design->CreateLog(nullptr), u"Log");
        Name(design->CreateWindsensor(nullptr), u"Wind");
        // Without rigging the boat ends here, with hulls, steering and instruments but no mast,
        // rope, crew or sail.
        if (withRigging)
            BuildGoldenRigging();
    }

private:
    void Name(IDsgnFrame* part, const char16_t* name) {
        const StrW text(name);
        // The name is set before the callback runs, so onPart can already read it from the part.
        part->SetName(&text);
        if (onPart)
            onPart(part);
    }
    static void Place(CDsgnFrame* part, double x, double y, double z) {
        // Translation stands in the last row. The whole matrix is replaced, so an earlier rotation
        // or scale of the part is lost.
        SDouble4x4 m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
        part->SetMatrix(m);
    }
    static SFloat3 F3(float x, float y, float z) { return {x, y, z}; }

    // A rope's look: faces, radius, length and its visual's name and texture repeat.
    static void Look(CDsgnRopeCore* rope, const char16_t* visualName, int32_t faces, float length) {
        // Only the face count and length vary between callers; radius and texture repeat are the
        // same for the ropes dressed here.
        rope->SetFaceCount(faces);
        rope->SetRadius(0.005f);
        rope->SetRopeLen(length);
        const StrW name(visualName);
        // The visual is named directly and not through Name, so onPart is not called for it.
        rope->GetVisual()->SetName(&name);
        rope->GetVisual()->SetTextureRepeat(2);
    }

    // The spars, sliding gear, crew, cylinders and rigging: every section but the sails.
    void BuildGoldenRigging() {
        // Index 0 is the port hull, the one Build added first and gave the full steering gear.
        CDsgnHull* hull = design->GetHull(0);
        CDsgnMast* mast = design->CreateMast(nullptr);
        Name(mast, u"Mast");
        Place(mast, 0.5, 0, 0.75);
        const SFloat3 bend = {0.25f, 0.5f, 0.125f};
        mast->SetBendParams0(&bend);
        // Foot and top radii differ, and so do the two numbers within each pair, so neither
        // swapped ends nor swapped axes would go unseen.
        const SFloat2 radiusFoot = {0.08f, 0.06f}, radiusTop = {0.04f, 0.03f};
        mast->SetParams(12.5f, &radiusFoot, &radiusTop, 40, 1);
        const StrW look(u"Mast look");
        mast->GetMastVisual()->SetName(&look);
        CDsgnBoomBracket* bracket = mast->CreateBoomBracket(nullptr, nullptr);
        Name(bracket, u"Bracket");
        Place(bracket, 0, 0, 1.5);
        bracket->SetRzMax(1.25f);
        bracket->SetRzMin(-1.25f);
        // The bracket comes with its boom, so the boom is fetched and named here instead of being
        // created.
        CDsgnBoom* boom = bracket->GetBoom();
        Name(boom, u"Boom");
        boom->SetRyMax(0.5f);
        boom->SetRyMin(-0.25f);
        boom->SetRy0(0.125f);
        CDsgnGaff* gaff = mast->CreateGaff(nullptr);
        Name(gaff, u"Gaff");
        gaff->SetRy0(0.75f);
        CDsgnSprit* sprit = mast->CreateSprit(nullptr);
        Name(sprit, u"Sprit");
        const SFloat3 gaffPos = {1.5f, 0, 0}, spritMast = {0, 0, 4};
        sprit->SetGaffDistance(0.25f);
        sprit->SetGaffPos(&gaffPos);
        sprit->SetMastDistance(0.5f);
        sprit->SetMastPos(&spritMast);
        Name(mast->CreateVane(nullptr), u"Vane");
        // The spinnaker pole belongs to the mast, while the gennaker pole below belongs to the
        // boat.
        CDsgnSpinnakerPole* spinnakerPole = mast->CreateSpinnakerPole(nullptr, nullptr);
        Name(spinnakerPole, u"Spinnaker pole");
        spinnakerPole->SetParams(3.5f, 0.03f, 0.03f, 0.02f, 0.02f, 5, 1);
        spinnakerPole->SetRzMax(1.5f);
        spinnakerPole->SetRzMin(-1.5f);
        spinnakerPole->SetRy0(0.25f);

        CDsgnGennakerPole* gennakerPole = design->CreateGennakerPole(nullptr);
        Name(gennakerPole, u"Bowsprit");
        const SFloat3 poleTravel = {1.5f, 0, 0};
        gennakerPole->SetPosDelta(&poleTravel);
        gennakerPole->SetPosRel0(0.25f);
        gennakerPole->SetParams(2.5f, 0.03f, 0.03f, 0.02f, 0.02f, 4, 1);

        CDsgnTraveler* traveler = design->CreateTraveler(nullptr);
        Name(traveler, u"Traveler");
        traveler->SetBlockHeights(0.05f, 0.25f);
        traveler->SetLoopLen(1.5f);
        // Port and starboard points mirror each other in y: 1 and -1 on deck, 0.25 and -0.25 at
        // the tillers. Only the sign separates the sides.
        const SFloat3 deckP = F3(-3, 1, 0.5f), deckS = F3(-3, -1, 0.5f), deckC = F3(-3, 0, 0.5f),
                      boomPoint = F3(-2.5f, 0, 1.5f), tiller1 = F3(-3.5f, 0.25f, 0.5f), tiller2 = F3(-3.5f, -0.25f, 0.5f);
        traveler->SetPDecks(&deckP, &deckS, &deckC);
        traveler->SetPBoom(&boomPoint);
        traveler->SetPTillers(&tiller1, &tiller2);
        Look(traveler, u"Traveler look", 6, 4.5f);

        CDsgnRail* rail = design->CreateRail(nullptr);
        Name(rail, u"Rail");
        const SFloat3 railTravel = {0, 2, 0};
        rail->SetPosDelta(&railTravel);
        rail->SetPosRel0(0.75f);

        // Starts as a failure and is shared by the loads and attachments below; each result is
        // checked before the next call overwrites it.
        int32_t error = -1;
        CDsgnSelfTackingJibCar* car = design->CreateSelfTackingJibCar(nullptr);
        Name(car, u"Jib car");
        const StrW carFile = path("car.mvobj");
        // Needs the figure file in the boat's folder. A failed load is noted as a fault and the
        // build goes on with the car as it is.
        car->SetFileName(&carFile, &error);
        Check(error == 0, "the jib car's frame-tree file did not load");
        car->SetMaxJibRz(0.5f);

        const StrW figure = path("sailor.mvobj");
        IDsgnCrewMemberGroup* crew = design->GetCrew()->AddGroup();
        for (int32_t i = 0; i < 2; ++i) {
            IDsgnCrewMember* member = crew->AddCrewMember(&figure, nullptr, &error);
            // Unlike the car, a member that did not load stops the rigging: the code below would
            // use the returned pointer. The cylinders, ropes and sails are then left out as well.
            if (!Check(error == 0, "a crew member's figure did not load"))
                return;
            Name(member, i == 0 ? u"Helm" : u"Trimmer");
            // The two members take different values where they can, such as 0 and 2 here, so
            // mixing them up would show.
            member->SetExtAnimation(i == 0 ? 0 : 2, 0.25f, 1.25f, 0.125f, 0.875f);
            member->SetTrapezeBracePosYMax(0.75f);
            member->SetTrapezeBracePosYMin(-0.75f);
            member->SetTrapezeFaceCount(4);
            // Only the trimmer's trapeze is tied to the mast. The helm's frame is left as created,
            // which covers both the set and the unset case.
            if (i == 1)
                member->SetTrapezeFrame(mast);
            const SFloat3 posBoat = {0, 1, 0.5f}, posMember = {0, 0, 1}, posFrame = {0, 0, 8};
            member->SetTrapezePosBoat(&posBoat);
            member->SetTrapezePosCrewMember(&posMember);
            member->SetTrapezePosFrame(&posFrame);
            member->SetTrapezeRadius(0.003f);
            member->SetTrapezeTextureRepeat(3);
            member->SetXDelta(0.5f);
            member->SetXRel0(i == 0 ? 0.25f : 1);
        }
        // A second group without members, so an empty group is part of the boat too.
        design->GetCrew()->AddGroup();

        // Three on the hull, aiming at its rudder; the file lists them last first.
        for (const char16_t* name : {u"Ram A", u"Ram B", u"Ram C"}) {
            // AddCylinder's result is turned into its frame and then cast with a check; a null
            // means the frame is of another type, and the rigging stops there.
            auto* cylinder = dynamic_cast<CDsgnCylinder*>(CDsgnFrame::FrameOf(hull->AddCylinder(nullptr)));
            if (!Check(cylinder != nullptr, "a hull's cylinder is no cylinder"))
                return;
            Name(cylinder, name);
            // Relies on the rudder Build made on this hull. A failed attachment is recorded, but
            // the cylinder still gets its remaining values.
            cylinder->SetAttachFrame(hull->GetRudder(0), &error);
            Check(error == 0, "a cylinder did not attach to the rudder");
            const SFloat3 at = {0, 0, 0.5f};
            cylinder->SetAttachPos(&at);
            // Character 4 is the letter after "Ram ", so Ram B alone gets 1 while A and C get 0.
            cylinder->SetRotation(name[4] == u'B' ? 1 : 0);
        }

        CDsgnDualBackstay* runners = design->CreateDualBackstay(nullptr);
        Name(runners, u"Runners");
        const SFloat3 portPos = {-4, 1, 0.5f}, starboardPos = {-4, -1, 0.5f}, high = {0, 0, 11}, low = {0, 0, 8};
        runners->SetBoatPosP(&portPos);
        runners->SetBoatPosS(&starboardPos);
        // Two positions are added, the higher one at 11 first and then 8, so their order can be
        // checked.
        runners->AddMastPosition(&high);
        runners->AddMastPosition(&low);
        runners->SetRopeFaceCount(5);
        runners->SetRopeRadius(0.004f);
        runners->SetRopeSegmentCount(12);
        runners->SetRopeTextureRepeat(6);

        // Eight sheets from the deck to the mast, each handled and run through its middle point.
        const SFloat3 deck = {-1, 0.5f, 0.5f}, block = {0, 0.5f, 0.5f}, head = {0, 0, 10};
        // A generic lambda because the sheets have different types; it needs only the point and
        // index calls they share.
        const auto sheet = [&](auto* part, const char16_t* name) {
            Name(part, name);
            Place(part, 0, 0, 0.25);
            // The three points hang on three different parents: boat, hull and mast. The third is
            // a fixed point and takes an extra length of 9.5.
            part->AddPoint(design, &deck, 2);
            part->AddPoint(hull, &block, 3);
            part->AddPointFixed(mast, &head, 4, 9.5f);
            // The indices count the points just added, 0 being the deck and 1 the block, so the
            // points have to be there first.
            part->SetHandIndex(0);
            part->SetPullyIndex(1);
            Look(part, name, 5, 11);
        };
        sheet(design->CreateForesheetP(nullptr), u"Fore sheet P");
        sheet(design->CreateForesheetS(nullptr), u"Fore sheet S");
        sheet(design->CreateSelfTackingJibSheet(nullptr), u"Jib sheet");
        sheet(design->CreateGennakerSheetP(nullptr), u"Gennaker sheet P");
        sheet(design->CreateGennakerSheetS(nullptr), u"Gennaker sheet S");
        sheet(design->CreateMainsheet(nullptr), u"Main sheet");
        sheet(design->CreateSpinnakerSheetP(nullptr), u"Spinnaker sheet P");
        sheet(design->CreateSpinnakerSheetS(nullptr), u"Spinnaker sheet S");

        const SFloat3 bow = {4, 0, 0.5f}, top = {0, 0, 12};
        // Kept in a variable because the jib is hung on this stay when the sails are built.
        CDsgnRope* jibStay = design->CreateJibStay(nullptr);
        Name(jibStay, u"Forestay");
        Place(jibStay, 0, 0, 0.25);
        jibStay->AddPoint(design, &bow, 8);
        jibStay->AddPoint(mast, &top, 1);
        Look(jibStay, u"Forestay look", 6, 13);
        CDsgnRope* backstay = design->CreateBackstay(nullptr);
        Name(backstay, u"Backstay");
        Place(backstay, 0, 0, 0.25);
        const SFloat3 transom = {-4, 0, 0.5f};
        backstay->AddPoint(design, &transom, 8);
        backstay->AddPoint(mast, &top, 1);
        Look(backstay, u"Backstay look", 6, 14);
        CDsgnRope* lazy = design->AddRope(nullptr);
        Name(lazy, u"Vang");
        Place(lazy, 0, 0, 0.25);
        lazy->AddPoint(boom, &boomPoint, 2);
        // Reuses the coordinates of `block`, this time on the mast instead of the hull.
        lazy->AddPointFixed(mast, &block, 2, 1.5f);
        Look(lazy, u"Vang look", 4, 2);
        // A rope with nothing but a name: no points and no look, so the values it starts with are
        // covered as well.
        Name(design->AddRope(nullptr), u"Spare");
        // Comes last, as the sails need the stay, the boom bracket and the spinnaker pole to
        // exist.
        BuildGoldenSails(mast, jibStay);
    }

    // Labels of the three kinds and alignments on every cloth; telltales on all but the spinnaker.
    template <typename Visual>
    static void Dress(Visual* visual, int32_t telltales) {
        int32_t error = -1;
        const StrW name(u"Cloth");
        visual->SetName(&name);
        visual->SetTranslucency(0.25f);
        // Telltales climb in z, so a count of 3 puts them at 1, 2 and 3. With 0 the loop adds
        // none, yet the sizes and texture rectangle below are still set.
        for (int32_t i = 0; i < telltales; ++i) {
            const SFloat3 pos = {1, 0, float(i + 1)};
            visual->AddTelltale(&pos, &error);
        }
        const SFloat2 size = {0.125f, 0.5f}, leech = {0.25f, 0.75f};
        visual->SetTelltaleSize(&size, &error);
        visual->SetTelltaleSizeLeech(&leech, &error);
        visual->SetTelltaleTexRect(0, 0.5f, 0.25f, 1, &error);
        // The last two numbers run 0 and 2, 1 and 1, 2 and 0, so each of the three values occurs
        // once in either place. The middle label alone has -1 where the others have 1.
        for (int32_t i = 0; i < 3; ++i) {
            const SFloat2 pos = {1, float(i + 2)};
            const SFloat4 colour = {1, 0, 0, 1};
            visual->AddLabel(&pos, &colour, 0.5f, 0.125f, i == 1 ? -1.0f : 1.0f, i, 2 - i, &error);
        }
    }
    static void Battens(IDsgnSail* sail, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            // Batten i runs level from x = 0 to x = 2 at height i + 1, and only the first has the
            // final flag set. Three battens thus lie at 1, 2 and 3.
            const SSailBatten batten = {{0, float(i + 1)}, {2, float(i + 1)}, 0.5f, 1, i == 0};
            sail->AddBatten(&batten);
        }
    }

    void BuildGoldenSails(CDsgnMast* mast, CDsgnRope* jibStay) {
        IDsgnJib* jib = design->CreateJib(nullptr);
        Name(jib, u"Jib");
        // Ties the jib to the forestay passed in, so that rope has to be made before this call.
        jib->SetJibStay(jibStay);
        jib->SetPosZ0(0.25f);
        const SFloat3 jibMax = {0, 0, 0.75f}, jibMin = {0, 0, -0.75f};
        jib->SetRMax(&jibMax);
        jib->SetRMin(&jibMin);
        Dress(jib->GetSailVisual(), 2);
        Battens(jib, 2);
        // The mainsail is created from the boom bracket, not from the boat, so the mast must
        // already have one.
        IDsgnMainsail* main = mast->GetBoomBracket()->CreateMainsail(nullptr);
        Name(main, u"Main");
        main->SetTwistAbsMax(0.375f);
        main->SetCanReef(false);
        const SFloat3 shroud1 = {0.5f, 1, 0.5f}, shroud2 = {0, 0.25f, 5}, shroud3 = {0, 0.125f, 9};
        main->SetShroudPositions3(&shroud1, &shroud2, &shroud3);
        Dress(main->GetSailVisual(), 1);
        Battens(main, 3);
        IDsgnGennaker* gennaker = design->CreateGennaker(nullptr);
        Name(gennaker, u"Gennaker");
        // Reef and halyard positions are shared with the spinnaker below; the tack is the
        // gennaker's alone.
        const SFloat3 tack = {4, 0, 0.5f}, reef = {3, 0, 0.5f}, halyard = {0, 0, 11};
        gennaker->SetBoatOrigin0(&tack);
        gennaker->SetBoatReefPos(&reef);
        gennaker->SetMastPos(&halyard);
        gennaker->SetARCorrection(0.875f);
        gennaker->SetCd0(0.5f);
        gennaker->SetCl90(1.25f);
        gennaker->SetMass(5);
        Dress(gennaker->GetGennakerVisual(), 3);
        // Created from the mast's spinnaker pole, which therefore has to exist already.
        IDsgnSpinnaker* spinnaker = mast->GetSpinnakerPole()->CreateSpinnaker(nullptr);
        Name(spinnaker, u"Kite");
        spinnaker->SetBoatReefPos(&reef);
        spinnaker->SetMastPos(&halyard);
        // The attachment is switched on and given a point for each side, which differ only in the
        // sign of y.
        spinnaker->SetSpinnakerSheetAttach(true);
        const SFloat3 attachP = {1, 0.5f, 0}, attachS = {1, -0.5f, 0};
        spinnaker->SetSpinnakerSheetAttachPosP(&attachP);
        spinnaker->SetSpinnakerSheetAttachPosS(&attachS);
        // A count of 0 makes this the cloth without telltales; it still gets its labels and sizes.
        Dress(spinnaker->GetSpinnakerVisual(), 0);
    }

    bool Check(bool ok, const char* fault) {
        // Records the text only on failure and hands the result back, so the caller decides
        // whether to go on or to stop.
        if (!ok)
            faults.emplace_back(fault);
        return ok;
    }

    // Not owned: the caller keeps the boat alive while the builder uses it.
    CDsgnBoat* design;
    // Stored as a copy of the function; whatever it captures by reference or pointer must outlive
    // the calls made in Build.
    std::function<StrW(const std::string&)> path;
};
