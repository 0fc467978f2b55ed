// Exports: boat designs and the boat design file.
#include "korvanel/DsgnBoat.h"

#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnBoatFile.h"
#include "SimDsgn/Boat/DsgnBoatFileHeader.h"

#include "Sim/Scene/SimManager.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/core/ExportGuard.h"
#include "foundation/core/HandleKind.h"
#include "foundation/core/Object.h"
#include "platform/MessageBox.h"

namespace {

// Null for null and for a handle of another kind.
CDsgnBoat* DsgnBoatOf(KvDsgnBoat* boat) { return HandleObjectOf<CDsgnBoat>(boat); }

// A null error slot still gets its steps' codes somewhere.
int32_t* DsgnErrorSlot(int32_t* error, int32_t& spare) { return error ? error : &spare; }

} // namespace

// Makes a boat design and returns its handle, or null when the manager is of another kind or
// construction throws. A null flagTexture is passed on as an empty string.
KvDsgnBoat* DsgnBoatCreate(KvSimManager* manager, const StrW* flagTexture) {
    CSimManager* simManager = HandleObjectOf<CSimManager>(manager);
    // A null manager is let through as "no manager"; only a handle that is not null yet fails the
    // kind check ends here.
    if (manager && !simManager)
        return nullptr;
    try {
        CDsgnBoat* boat = ObjectCreate<CDsgnBoat>(simManager, flagTexture ? *flagTexture : StrW());
        // The upcast to CObject comes before the reinterpret_cast so that the handle holds the
        // address of the CObject base, which is what DsgnKeelCast takes a handle to be.
        return reinterpret_cast<KvDsgnBoat*>(static_cast<CObject*>(boat));
    } catch (const CException& exception) {
        // A host that passed a bad flag learns why through the message hook, not by an unwinding.
        platform::MessageBoxShow(exception.GetMessage(), u"Error", platform::kMessageBoxIconStop);
    } catch (...) {
    }
    return nullptr;
}

void DsgnBoatLoad(const StrW* fileName, bool refuseText, KvDsgnBoat* boat, int32_t* error) {
    int32_t spare = 0;
    // From here on the code can write through slot without testing for null. It is cleared before
    // the guarded step, so a code left from an earlier call cannot be taken for this one's.
    int32_t* slot = DsgnErrorSlot(error, spare);
    *slot = 0;
    ExportGuardedVoid(slot, [&] {
        CDsgnBoat* design = DsgnBoatOf(boat);
        // design is null both for a null handle and for one of another kind, so one test covers
        // both.
        if (!fileName || !design) {
            *slot = kErrorInvalidParameter;
            return;
        }
        // The StrW reference and the CDsgnBoat pointer select the engine's overload; with the
        // handle types the same name would mean this export again.
        DsgnBoatLoad(*fileName, refuseText, design, slot);
    });
}

void DsgnBoatLoadFileHeader(const StrW* fileName, bool refuseText, KvDsgnBoatFileHeader* header, int32_t* error) {
    int32_t spare = 0;
    int32_t* slot = DsgnErrorSlot(error, spare);
    *slot = 0;
    ExportGuardedVoid(slot, [&] {
        CDsgnBoatFileHeader* target = HandleObjectOf<CDsgnBoatFileHeader>(header);
        if (!fileName || !target) {
            *slot = kErrorInvalidParameter;
            return;
        }
        DsgnBoatLoadFileHeader(*fileName, refuseText, target, slot);
    });
}

KvDsgnBoatFileHeader* DsgnBoatFileHeaderCreate(void) {
    // There is no error slot to pass, so a null result is the only sign that creation failed.
    return ExportGuarded(nullptr, static_cast<KvDsgnBoatFileHeader*>(nullptr), [] {
        return reinterpret_cast<KvDsgnBoatFileHeader*>(static_cast<CObject*>(ObjectCreate<CDsgnBoatFileHeader>()));
    });
}

void DsgnBoatSave1_0_0_0(const StrW* fileName, KvDsgnBoat* boat, bool asText, int32_t* error) {
    int32_t spare = 0;
    int32_t* slot = DsgnErrorSlot(error, spare);
    *slot = 0;
    ExportGuardedVoid(slot, [&] {
        CDsgnBoat* design = DsgnBoatOf(boat);
        if (!fileName || !design) {
            *slot = kErrorInvalidParameter;
            return;
        }
        DsgnBoatSave1_0_0_0(*fileName, design, asText, slot);
    });
}

namespace {

// The keel of that kind behind a frame handle, as the handle of its own interface; anything else null.
template <typename Keel, typename Face, typename Handle>
Handle* DsgnKeelCast(KvDsgnFrame* frame) {
    // A null frame stays null through the dynamic_cast. Any other value must point to a live
    // CObject, as its runtime type is read here.
    auto* keel = dynamic_cast<Keel*>(reinterpret_cast<CObject*>(frame));
    // The way to CObject leads through Face because a keel can hold more than one CObject base.
    // The resulting handle may therefore differ in address from the frame handle of the same keel,
    // so the two must not be compared or swapped.
    return keel ? reinterpret_cast<Handle*>(static_cast<CObject*>(static_cast<Face*>(keel))) : nullptr;
}

} // namespace

// This and the four casts below create nothing: the result is another view of the same keel, or
// null when the frame is of another kind.
KvDsgnCantingKeel* DynCastCDsgnCantingKeel(KvDsgnFrame* frame) {
    return DsgnKeelCast<CDsgnCantingKeel, IDsgnCantingKeel, KvDsgnCantingKeel>(frame);
}

KvDsgnDaggerboard* DynCastCDsgnDaggerboard(KvDsgnFrame* frame) {
    return DsgnKeelCast<CDsgnDaggerboard, IDsgnDaggerboard, KvDsgnDaggerboard>(frame);
}

KvDsgnFixedKeel* DynCastCDsgnFixedKeel(KvDsgnFrame* frame) {
    return DsgnKeelCast<CDsgnFixedKeel, IDsgnFixedKeel, KvDsgnFixedKeel>(frame);
}

KvDsgnLeeboard* DynCastCDsgnLeeboard(KvDsgnFrame* frame) {
    return DsgnKeelCast<CDsgnLeeboard, IDsgnLeeboard, KvDsgnLeeboard>(frame);
}

KvDsgnSwingKeel* DynCastCDsgnSwingKeel(KvDsgnFrame* frame) {
    return DsgnKeelCast<CDsgnSwingKeel, IDsgnSwingKeel, KvDsgnSwingKeel>(frame);
}
