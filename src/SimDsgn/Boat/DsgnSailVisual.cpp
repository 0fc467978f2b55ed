// The sails' cloth visuals.
#include "SimDsgn/Boat/DsgnSailVisual.h"

#include "SimDsgn/Frame/DsgnFrame.h"
#include "SimDsgn/Frame/DsgnVisual.h"

#include "SimObj/Sails/SimSailVisual.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/NullArgs.h"

namespace {

// The simulated cloth indexes its three texts and its anchorings with these.
int32_t DsgnClothSimChoice(int32_t value, int32_t fallback) { return value >= 0 && value <= 2 ? value : fallback; }

} // namespace

// Only reads from the simulated cloth and doesn't call Modified, so making the visual leaves the
// document unmarked.
CDsgnClothVisualCore::CDsgnClothVisualCore(CDsgnFrame* ownerFrame, CSimSailVisual* simVisual, bool takeSimValues)
    : owner(ownerFrame), sim(simVisual) {
    if (takeSimValues && sim) {
        translucency = sim->translucency;
        fileName = sim->fileName;
    }
}

void CDsgnClothVisualCore::Modified() { owner->Modified(); }

void CDsgnClothVisualCore::Reconfigure(int32_t* error) {
    // While a file is read only the wish for a rebuild is noted. The error slot isn't touched, so
    // the 0 that most callers put there first stands as success.
    if (deferring) {
        deferredRebuild = true;
        return;
    }
    if (!sim)
        return;
    // Through a code of its own: GCC takes a caller's error slot, met here inlined, for a dangling one.
    int32_t code = 0;
    // Configure takes the whole state at once, so a change to one label or telltale sends
    // everything again. It gets simLabels, not labels, which keeps a type or alignment outside
    // 0..2 away from the simulated cloth.
    sim->Configure(fileName, simLabels, telltales, size, sizeLeech, texRect, &code);
    *error = code;
}

void CDsgnClothVisualCore::EndDeferred(int32_t* error) {
    *error = 0;
    // Cleared before Reconfigure is called, which would otherwise just set deferredRebuild again
    // and build nothing. Ten labels and four telltales added since BeginDeferred end in one
    // Configure call here.
    deferring = false;
    if (deferredRebuild) {
        deferredRebuild = false;
        Reconfigure(error);
    }
}

void CDsgnClothVisualCore::RebuildSimLabels(int32_t* error) {
    // Made anew from labels each time, also while deferring, so the copy is current when
    // EndDeferred rebuilds. The design's own labels keep the values as given: a type of 5 stays 5
    // there and becomes 0 here, an alignment of -1 becomes 1, and a 2 stays in both.
    simLabels.Clear();
    simLabels.SetCapacity(labels.count);
    for (int32_t i = 0; i < labels.count; ++i) {
        SSailLabel copy = labels[i];
        copy.Type = DsgnClothSimChoice(copy.Type, 0);
        copy.Align = DsgnClothSimChoice(copy.Align, 1);
        simLabels.Add(copy);
    }
    Reconfigure(error);
}

int32_t CDsgnClothVisualCore::Rebuild(StrW* problem) {
    int32_t code = 0;
    if (fileName.length > 0)
        Reconfigure(&code);
    if (code == 0)
        return 0;
    // Answers the code that the simulated cloth recorded, because the text of the problem is kept
    // beside it.
    return LastBuildError(problem);
}

int32_t CDsgnClothVisualCore::LastBuildError(StrW* problem) const {
    // With an empty file name a code left in the simulated cloth is not reported. *problem is
    // written only together with a nonzero code.
    if (fileName.length == 0 || !sim || sim->configureError == 0)
        return 0;
    *problem = sim->configureProblem;
    return sim->configureError;
}

void CDsgnClothVisualCore::SetFileNames(const StrW* file, const StrW* source, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    const StrW noSource;
    if (!DsgnVisualFileNamesValid(file, source, noSource, error))
        return;
    // GetFileName hands out the address of the held text, so a caller can pass that same object
    // back; it is then left alone.
    if (file != &fileName)
        fileName = *file;
    if (source != &sourceFileName)
        sourceFileName = *source;
    // A failed rebuild doesn't restore the former names: they stay, the document is marked, and
    // the caller learns of it through error.
    Reconfigure(error);
    Modified();
}

void CDsgnClothVisualCore::SetName(const StrW* value) {
    if (!value)
        return;
    if (value != &name)
        name = *value;
    Modified();
}

void CDsgnClothVisualCore::AddLabel(const SFloat2* pos, const SFloat4* color, float height, float rotation,
                                   float side, int32_t type, int32_t align, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (AnyNull(pos, color)) {
        *error = kErrorInvalidParameter;
        return;
    }
    labels.Add({*pos, *color, height, rotation, side, type, align});
    // Type and alignment were stored unchecked; the copy made here replaces those out of range.
    RebuildSimLabels(error);
    Modified();
}

void CDsgnClothVisualCore::AddTelltale(const SFloat3* pos, int32_t* error) {
    // Tested before the error slot is set up, so error itself may still be null here.
    if (!pos) {
        if (error)
            *error = kErrorInvalidParameter;
        return;
    }
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    telltales.Add(*pos);
    Reconfigure(error);
    Modified();
}

void CDsgnClothVisualCore::DeleteLabel(int32_t index, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    // An index out of range is not an error: the code stays 0, and neither the cloth nor the
    // document changes.
    if (index < 0 || index >= labels.count)
        return;
    // Needs the old count, so it comes before the decrement. With four labels, deleting index 1
    // brings the former 2 and 3 to 1 and 2.
    ArrayCloseSlot(labels.data, labels.count, index);
    --labels.count;
    RebuildSimLabels(error);
    Modified();
}

void CDsgnClothVisualCore::DeleteTelltale(int32_t index, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (index < 0 || index >= telltales.count)
        return;
    ArrayCloseSlot(telltales.data, telltales.count, index);
    --telltales.count;
    Reconfigure(error);
    Modified();
}

const SSailLabel* CDsgnClothVisualCore::GetLabel(int32_t index) {
    // The pointer leads into the list itself, so use it before the list next changes.
    return index >= 0 && index < labels.count ? &labels[index] : nullptr;
}

const SFloat3* CDsgnClothVisualCore::GetTelltale(int32_t index) {
    return index >= 0 && index < telltales.count ? &telltales[index] : nullptr;
}

void CDsgnClothVisualCore::SetTranslucency(float value) {
    if (!DsgnFinite(value))
        return;
    translucency = value;
    // Translucency is not among Configure's arguments, so it is written straight to the simulated
    // cloth, without a rebuild and even while deferring.
    if (sim)
        sim->translucency = value;
    Modified();
}

void CDsgnClothVisualCore::SetLabel(const SSailLabel* label, int32_t index, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (!label) {
        *error = kErrorInvalidParameter;
        return;
    }
    if (index < 0 || index >= labels.count)
        return;
    labels[index] = *label;
    RebuildSimLabels(error);
    Modified();
}

void CDsgnClothVisualCore::SetTelltale(const SFloat3* pos, int32_t index, int32_t* error) {
    if (!DsgnFinite(pos)) {
        if (error)
            *error = kErrorInvalidParameter;
        return;
    }
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (index < 0 || index >= telltales.count)
        return;
    telltales[index] = *pos;
    Reconfigure(error);
    Modified();
}

void CDsgnClothVisualCore::SetTelltaleSize(const SFloat2* value, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (!DsgnFinite(value)) {
        *error = kErrorInvalidParameter;
        return;
    }
    size = *value;
    // The size matters to telltales only. Without any it is just stored, and goes along with the
    // next Configure, such as the one AddTelltale asks for.
    if (telltales.count > 0)
        Reconfigure(error);
    Modified();
}

void CDsgnClothVisualCore::SetTelltaleSizeLeech(const SFloat2* value, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (!DsgnFinite(value)) {
        *error = kErrorInvalidParameter;
        return;
    }
    sizeLeech = *value;
    if (telltales.count > 0)
        Reconfigure(error);
    Modified();
}

void CDsgnClothVisualCore::SetTelltaleTexRect(float upperLeftX, float upperLeftY, float lowerRightX,
                                              float lowerRightY, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (!DsgnFinite(upperLeftX, upperLeftY, lowerRightX, lowerRightY)) {
        *error = kErrorInvalidParameter;
        return;
    }
    // Kept as upper left x and y, then lower right x and y; Configure and GetTelltaleTexRect pass
    // the array on in this order.
    texRect[0] = upperLeftX, texRect[1] = upperLeftY, texRect[2] = lowerRightX, texRect[3] = lowerRightY;
    if (telltales.count > 0)
        Reconfigure(error);
    Modified();
}
