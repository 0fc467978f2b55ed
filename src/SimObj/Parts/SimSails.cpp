// The sail values the boat file sets.
#include "SimObj/Parts/SimSails.h"

namespace {

// Stores the point and re-places the sail when it differs.
void SailSetPoint(CSimSail* sail, SFloat3& stored, const SFloat3& value) {
    if (stored.x == value.x && stored.y == value.y && stored.z == value.z)
        return;
    stored = value;
    sail->MarkDirty();
    sail->UpdateSegments();
}

} // namespace

void CSimPointedSail::SetBoatReefPos(const SFloat3& value) { SailSetPoint(this, boatReefPos, value); }
void CSimPointedSail::SetMastPos(const SFloat3& value) { SailSetPoint(this, mastPos, value); }
void CSimGennaker::SetBoatOrigin0(const SFloat3& value) { SailSetPoint(this, boatOrigin0, value); }
