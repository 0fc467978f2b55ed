// The sheet design parts: indices that follow their points, and the design check.
#include "SimDsgn/Boat/DsgnSheet.h"

namespace {

// The index after the point at `at` was deleted: below it one less, on it none.
int32_t DsgnSheetIndexAfterDelete(int32_t value, int32_t at) {
    if (at < value)
        return value - 1;
    return at == value ? -1 : value;
}

} // namespace

void CDsgnSheetCore::DeletePoint(int32_t index) {
    if (index < 0 || index >= GetPointCount())
        return;
    pullyIndex = DsgnSheetIndexAfterDelete(pullyIndex, index);
    handIndex = DsgnSheetIndexAfterDelete(handIndex, index);
    CDsgnRopeCore::DeletePoint(index);
}

SDsgnRopePoint* CDsgnSheetCore::InsertPoint(int32_t index, IDsgnFrame* frame, const SFloat3* pos,
                                            int32_t segmentCount) {
    SDsgnRopePoint* point = CDsgnRopeCore::InsertPoint(index, frame, pos, segmentCount);
    if (!point)
        return nullptr;
    // -1 stays -1: it is below every index.
    if (pullyIndex >= index)
        ++pullyIndex;
    if (handIndex >= index)
        ++handIndex;
    return point;
}

void CDsgnSheetCore::Check(CStrWList<void>* messages, void*) {
    // The texts as users of the design tool know them.
    if (GetPointCount() < 2)
        messages->Add(name + u" must have more then 2 points.", nullptr);
    if (pullyIndex == 0)
        messages->Add(u"Pully index can not be the first point of " + name, nullptr);
    if (handIndex <= pullyIndex)
        messages->Add(u"hand index must be greater then the pully index of " + name, nullptr);
}

void CDsgnSheetCore::SetHandIndex(int32_t value) {
    handIndex = value;
    Modified();
}

void CDsgnSheetCore::SetMaxPullForce(float value) {
    if (!DsgnFinite(value))
        return;
    maxPullForce = value;
    Modified();
}

void CDsgnSheetCore::SetPullyIndex(int32_t value) {
    pullyIndex = value;
    Modified();
}

void CDsgnSheetCore::SetSensFactor(float value) {
    if (!DsgnFinite(value))
        return;
    sensFactor = value;
    Modified();
}

void CDsgnSheetCore::SetSndRope(const StrW* value) {
    if (!value)
        return;
    sndRope = *value;
    Modified();
}
