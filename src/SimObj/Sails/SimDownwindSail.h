// The downwind sails, set flying from a tack point with the luff running to a point on the mast: the
// gennaker (tack on its pole or the bow) and the spinnaker (tack on the spinnaker pole). Both gather
// their cloth towards a stowing point when lowered and trim foot and bands from the sheet's lead; the
// spinnaker also mirrors itself at a gybe. Their cloth is shaped by the effect; the frames carry the
// bands the sail physics reads.
#pragma once

#include "SimObj/Parts/SimSails.h"

class CSimGennakerPole;
class CSimMast;
class CSimPointedSail;
class CSimSheet;
class CSimSpinnakerPole;

// What a downwind sail asks of its cloth visual.
class ISailDownwindCloth {
public:
    virtual bool HasCloth() const = 0;
    // Where the template's border crosses height h: the aftmost and the foremost point.
    virtual void OutlineAtHeight(float h, SFloat3& aft, SFloat3& fore) = 0;
    // Refills the vertex buffer and measures the gathered cloth into the sail's visible box.
    virtual void UpdateCloth() = 0;
    // Flips the cloth to the other side (spinnaker gybe).
    virtual void MirrorCloth() {}

protected:
    ~ISailDownwindCloth() = default;
};

// One band of a downwind sail: the flat band from the template, gathered towards the reef point, and
// the chord and depth scales that the sheet sets.
class CSimDownwindSegment : public CSimSailSegment {
public:
    CSimDownwindSegment(CSimManager* manager, CSimPointedSail* sail);

    void SetShape(const CItemArray<SFloat3>& templateVertices, int32_t index, float bandHeight, float bandTop,
                  float tolerance, const CItemArray<SFloat3>& polygon) override;
    void ApplyTranslation(SDouble4x4& m) override;
    void ApplyRotation(SDouble4x4& m) override;
    // Lowers the frame and gathers the points towards the sail's reef point.
    void GatherShape();
    // GatherShape, then the gathered band's area, centre and chord.
    void UpdateShape();
    // Chord and depth scales and the camber's angle offset from the sail's sheet factor.
    void UpdateTrim();
    // Negates x of every point and centre (spinnaker gybe).
    void Mirror();

    CSimPointedSail* owner;  // not owned
    float minChord = 0;      // m: 0.85 meanChord
    float maxChord = 0;      // m: min(1.05 meanChord, 0.995 arcLength)
    float fillTarget = 0;    // 0..1; the sail physics writes it
    float fillLevel = 0;     // follows fillTarget
    float chordScale = 0;    // current chord / meanChord
    float depthScale = 0;    // current depth / depth
    float fillHigh = 0;      // second fill stage 0..1
    float fillFull = 0;      // third fill stage 0..1
    SFloat3 maxXPoint = {-1e32f, 0, 0}, minXPoint = {1e32f, 0, 0}; // band corners, relative to bandCentre
};

class CSimGennakerSegment final : public CSimDownwindSegment {
public:
    using CSimDownwindSegment::CSimDownwindSegment;
};

class CSimSpinnakerSegment final : public CSimDownwindSegment {
public:
    using CSimDownwindSegment::CSimDownwindSegment;
};

// ISimDownwindSail answered for a gennaker or spinnaker: the sail's frame already is its one CObject.
class CSimDownwindSailFacet final : public ISimDownwindSail {
public:
    explicit CSimDownwindSailFacet(CSimPointedSail* sail) : sail(sail) {}
    void SetHoist(float hoist) override;
    float GetHoist() override;
    void GetPlanPoints(SailPlanPoints* points) override;
    void GetSheetedClew(SFloat3* clew) override;
    void GetTack(SFloat3* tack) override;
    bool GetSheetAttach(SFloat3* port, SFloat3* starboard) override;
    void SetSheetAttach(bool attach, const SFloat3* port, const SFloat3* starboard) override;
    float GetArea() override;

private:
    CSimPointedSail* sail;
};

// What the gennaker and the spinnaker share: frame on the luff, foot and bands from the template,
// three-stage fill, gathering and the foot's trim.
class CSimPointedSail : public CSimSail {
public:
    CSimPointedSail(CSimManager* manager, const GUID& guid);
    void SetBoatReefPos(const SFloat3& value);
    void SetMastPos(const SFloat3& value);
    // The foot from the template, the five bands, then the current shape; the visual calls it once
    // it has measured the cloth.
    void AdoptTemplate(const CItemArray<SFloat3>& templateVertices);
    // The foot's width, depth, arc and chord limits at the clew's height.
    void AdoptFoot(const CItemArray<SFloat3>& templateVertices);
    // The five bands of the template; band 0 reaches down to the template's lowest point.
    void SetDownwindTemplate(const CItemArray<SFloat3>& templateVertices);
    // The cloth visual's build ends here: the outline becomes the bands' source, then the bands and
    // the current shape.
    void SetTemplate(const CItemArray<SFloat3>& templateVertices, const CItemArray<SFloat3>& outline) override;
    void UpdateSegments() override { UpdateShape(); }
    virtual void UpdateShape() = 0;
    virtual void UpdateSheets() = 0;
    // The five bands, bottom first; a band that cannot be made stays null.
    template <typename Segment>
    void MakeSegments();
    // All five bands were made: the heap may have run out in the constructor.
    bool HasBands() const;
    CSimDownwindSegment* Segment(int32_t i) const { return static_cast<CSimDownwindSegment*>(segments[i]); }

    // Side, fill stages, telltales and ripple of a step.
    void AnimateStep(float dt);
    // The ripple measured from the bands' fluttering chord, the sound from their third stage.
    void UpdateDownwindFlapping(float dt);
    // The bands gathered, their area and centre summed.
    void SumGatheredBands();
    // The foot's chord and depth scales for chord c; both 1 for a foot without width or depth.
    void SetFootScales(float c);
    // p gathered towards reefPoint by lowerDistance.
    SFloat3 Gathered(const SFloat3& p) const;
    // The rope visual of the sheet drawn from a fifth of the hoist on.
    void FadeSheet(CSimSheet* sheet) const;
    // The luff from tack t to the point p in the parent's frame: x horizontal, z up the luff, then
    // turned about the luff by rotation. A luff along y or of no length keeps the last axes.
    void PlaceOnLuff(SDouble4x4& m, const SFloat3& p);

    SFloat3 boatReefPos = {0, 0, 0}, mastPos = {0, 0, 0};
    float rotation = 0;               // radians about the luff; the sail physics turns it
    SFloat3 physMassPos = {0, 0, 0};  // boat axes: where the physics keeps the mass the segments do not carry
    float footWidth = 0;              // m: template chord at the clew's height
    float minFootChord = 0, maxFootChord = 0;
    float sheetFactor = 0;            // 0..1: how far the sheet eases the sail
    float collapseSize = 0;           // m: largest x of the upright outline
    float lowerDistance = 0;          // m every cloth point is gathered towards reefPoint
    SFloat3 reefPoint = {0, 0, 0};    // sail frame
    float footArcLength = 0;
    float footChordScale = 1, footDepthScale = 1;
    SFloat3 sheetedClew = {0, 0, 0};  // sail frame: the sail end of the clew's sheet
    float footDepth = 0;              // m of camber at the clew's height
    float outlineWidth = 0;           // m: x extent of the upright outline
    float footZ = 0;                  // lowest z of the upright outline
    SFloat3 luffAxis = {1, 0, 0};     // the last horizontal axis of the frame
    CItemArray<SFloat3> clothOutline; // the upright outline the bands are cut from
    ISailDownwindCloth* cloth = nullptr; // the visual once it has a cloth; not owned
    CSimDownwindSailFacet downwindFacet{this}; // what hosts see of the sail
};

class CSimGennaker : public CSimPointedSail {
public:
    CSimGennaker(CSimManager* manager, CSimBoat* boat, const GUID& guid);
    void SetBoatOrigin0(const SFloat3& value);
    void StepUpdate(const SSimStep* step) override;
    void ApplyTranslation(SDouble4x4& m) override;
    void ApplyRotation(SDouble4x4& m) override;
    void UpdateShape() override;
    void UpdateSheets() override;

    CSimBoat* boat;                   // not owned
    SFloat3 boatOrigin0 = {0, 0, 0};  // boat: the tack without a gennaker pole
    SFloat3 tackPos = {0, 0, 0};      // boat: the frame's origin
};

class CSimSpinnaker : public CSimPointedSail {
public:
    CSimSpinnaker(CSimManager* manager, const GUID& guid, CSimSpinnakerPole* pole = nullptr);
    void StepUpdate(const SSimStep* step) override;
    void ApplyTranslation(SDouble4x4& m) override;
    void ApplyRotation(SDouble4x4& m) override;
    void UpdateShape() override;
    void UpdateSheets() override;
    // Mirrors the sail to the other side with a new rotation; the pole has toggled its side.
    void Gybe(float angle);
    // The chord and depth scales of the bands around the clew, blended.
    void GetClewScales(float& chordScale, float& depthScale) const;
    // The pole's side selects the clew's sheet: port with side 1.
    CSimSheet* ClewSheet() const;
    CSimSheet* GuySheet() const;

    CSimSpinnakerPole* pole;          // the parent; not owned
    CSimBoat* boat;                   // the pole's mast's; not owned
    bool sheetAttached = false;
    SFloat3 sheetAttach[2] = {{0, 0, 0}, {0, 0, 0}};
    float direction = 1;              // +1 or -1: the side the sail is set to; each gybe negates it
    bool guyOn[2] = {false, false};   // the guy point is in the port (0) or starboard (1) sheet
    SFloat3 gybeChord = {0, 0, 0};    // its length is how far the pole end travels in a gybe
    SFloat3 gybePoint = {0, 0, 0};    // boat axes: the point the gybe's sail angle is taken towards
    SFloat3 poleChord = {0, 0, 0};    // its length sets the pole's angle off the sail's direction
    SFloat3 tack = {0, 0, 0};         // the origin gathered towards reefPoint
    float ry = 0;                     // radians the template's luff leaned before it was set upright
    int32_t clewBandLow = 0, clewBandHigh = 0;
    float clewWeightLow = 0, clewWeightHigh = 0;
};
