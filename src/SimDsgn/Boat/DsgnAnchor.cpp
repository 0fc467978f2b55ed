// The anchor design part.
#include "SimDsgn/Boat/DsgnAnchor.h"

#include "SimObj/Ropes/SimRopeVisual.h"
#include "SimObj/SimAnchor.h"

// Each setter refuses unusable input, stores the value, hands it to the simulated rope or anchor
// where that has a use for it, and ends with Modified(). Setters that reach the simulation first
// compare with the stored value, so an unchanged one causes neither work nor a modification. The
// material setters and SetEFactor skip that comparison and call Modified() even for an equal
// value.
CDsgnAnchor::CDsgnAnchor(CDsgnFrame* parent, CSimAnchor* sim, const GUID& guid) : TDsgnFrameFace(parent, sim, guid) {}

// The cast holds because the constructor accepts nothing but a CSimAnchor as the simulated twin.
CSimAnchor* CDsgnAnchor::Sim() const { return static_cast<CSimAnchor*>(simFrame); }

void CDsgnAnchor::SetEFactor(float value) {
    if (!DsgnFinite(value))
        return;
    eFactor = value;
    Modified();
}

void CDsgnAnchor::SetFaceCount(int32_t value) {
    if (value == faceCount)
        return;
    faceCount = value;
    // The rope rebuilds its cross section and flags its tube for rebuilding.
    Sim()->rope->SetFaceCount(value);
    Modified();
}

void CDsgnAnchor::SetMatE(float value) {
    if (!DsgnFinite(value))
        return;
    matE = value;
    Modified();
}

void CDsgnAnchor::SetMatName(const StrW* value) {
    if (!value)
        return;
    matName = *value;
    Modified();
}

void CDsgnAnchor::SetMatStrainMax(float value) {
    if (!DsgnFinite(value))
        return;
    matStrainMax = value;
    Modified();
}

void CDsgnAnchor::SetMatStressMax(float value) {
    if (!DsgnFinite(value))
        return;
    matStressMax = value;
    Modified();
}

void CDsgnAnchor::SetPosBoat(const SFloat3* value) {
    if (!DsgnFinite(value))
        return;
    if (DsgnEqual3(*value, posBoat))
        return;
    posBoat = *value;
    Sim()->SetPosBoat(posBoat);
    Modified();
}

void CDsgnAnchor::SetRadius(float value) {
    // NaN has to be caught before the comparison: it is unequal to every number, so the next test
    // would let it through to the rope.
    if (!DsgnFinite(value))
        return;
    if (value == radius)
        return;
    radius = value;
    Sim()->rope->SetRadius(value);
    Modified();
}

void CDsgnAnchor::SetTextureFileName(const StrW* value) {
    if (!value)
        return;
    if (value->Equals(textureFileName))
        return;
    textureFileName = *value;
    // The rope may have no visual; then the name is kept in the design alone.
    if (CSimRopeVisual* visual = Sim()->rope->visual)
        visual->SetTextureFileName(textureFileName);
    Modified();
}

void CDsgnAnchor::SetTextureRepeat(float value) {
    if (!DsgnFinite(value))
        return;
    if (value == textureRepeat)
        return;
    textureRepeat = value;
    if (CSimRopeVisual* visual = Sim()->rope->visual)
        visual->textureRepeat = value;
    Modified();
}
