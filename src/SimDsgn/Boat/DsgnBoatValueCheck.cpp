// Finding the values of a boat design that the physics file's reader refuses: the export's own
// writer walks the design into a writer that keeps nothing and stops at the first such value, so that
// every value the file holds is seen, whichever part gives it.
#include "SimDsgn/Boat/DsgnBoatValueCheck.h"

#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnBoatPhysSource.h"
#include "SimDsgn/Boat/DsgnPropulsion.h"

#include "phys/Boat/PhysBoatFile.h"
#include "SimObj/BoatFile/BoatDesignSource.h"
#include "kdqfile/KDQFileWriter.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/text/NumberText.h"

#include <cmath>
#include <vector>

namespace {

// NaN and the infinities get fixed words before the number formatter is reached, so the wording of
// the message does not depend on how it prints them. Other values go through with 7 as the digit
// count.
StrW DsgnValueText(double value) {
    if (std::isnan(value))
        return StrW(u"NaN");
    if (std::isinf(value))
        return StrW(value > 0 ? u"infinity" : u"-infinity");
    return FloatToStrDigits(7, value);
}

// Writes nothing; notes the section and key of the first number that is NaN or infinite, and fails
// there as a reader would.
class CDsgnFiniteWalk final : public IKDQFileWriter {
public:
    // The object pointer of the innermost section open at the refusal, or null if none was open.
    // This field, the key and the value mean something just when found is true.
    const void* part = nullptr;
    StrW key;
    double value = 0;
    // Set in Refuse alone. DsgnBoatRefuseValues reads this, and not the error code, to learn
    // whether a number was refused.
    bool found = false;

    const StrW* GetErrorText() override { return &none; }

// Defines the single and the array write of a kind whose values are accepted without a look.
// Returning true and leaving the error alone keeps the walk going.
#define DSGN_WALK_KEEP(Type, Arg, T)                                                                         \
    bool Write##Type(const char16_t*, Arg, int32_t*) override {                                              \
        return true;                                                                                         \
    }                                                                                                        \
    bool Write##Type##Array(const char16_t*, int32_t, const T*, int32_t*) override {                         \
        return true;                                                                                         \
    }
// Defines the two writes of a checked kind. n is how many numbers one value has, and first is an
// expression on v that yields a pointer to them. For Double3, n is 3 and Numbers gives {x, y, z,
// 0}, of which Check reads the first three. The array form checks element by element and stops at
// the first refusal; an empty array passes.
#define DSGN_WALK_CHECK(Type, Arg, T, n, first)                                                              \
    bool Write##Type(const char16_t* name, Arg v, int32_t* error) override {                                 \
        return Check(name, first, n, error);                                                                 \
    }                                                                                                        \
    bool Write##Type##Array(const char16_t* name, int32_t count, const T* values, int32_t* error) override { \
        for (int32_t i = 0; i < count; ++i)                                                                  \
            if (!Check(name, Numbers(values[i]), n, error))                                                  \
                return false;                                                                                \
        return true;                                                                                         \
    }

    // The first argument is pasted into the method names, so Argb yields WriteArgb and
    // WriteArgbArray. The types must match the interface exactly, or override will not compile.
    DSGN_WALK_KEEP(Argb, uint32_t, uint32_t)
    DSGN_WALK_KEEP(Bool, int32_t, uint8_t)
    DSGN_WALK_KEEP(Date, DateTime, DateTime)
    DSGN_WALK_KEEP(DateTime, DateTime, DateTime)
    DSGN_WALK_CHECK(Double, double, double, 1, &v)
    DSGN_WALK_CHECK(Double2, const SDouble2*, SDouble2, 2, Numbers(*v))
    DSGN_WALK_CHECK(Double3, const SDouble3*, SDouble3, 3, Numbers(*v))
    DSGN_WALK_CHECK(Double4, const SDouble4*, SDouble4, 4, Numbers(*v))
    DSGN_WALK_KEEP(Double4x4, const SDouble4x4*, SDouble4x4)
    DSGN_WALK_CHECK(Float, float, float, 1, &v)
    DSGN_WALK_CHECK(Float2, const SFloat2*, SFloat2, 2, Numbers(*v))
    DSGN_WALK_CHECK(Float3, const SFloat3*, SFloat3, 3, Numbers(*v))
    DSGN_WALK_CHECK(Float4, const SFloat4*, SFloat4, 4, Numbers(*v))
    DSGN_WALK_KEEP(Float4x4, const SFloat4x4*, SFloat4x4)
    DSGN_WALK_KEEP(Geo2, const SDouble2*, SDouble2)
    DSGN_WALK_KEEP(Geo3, const SDouble3*, SDouble3)
    DSGN_WALK_KEEP(GUID, const KvGUID*, KvGUID)
    DSGN_WALK_KEEP(Int8, int32_t, int8_t)
    DSGN_WALK_KEEP(Int16, int32_t, int16_t)
    DSGN_WALK_KEEP(Int32, int32_t, int32_t)
    DSGN_WALK_KEEP(Int64, int64_t, int64_t)
    DSGN_WALK_KEEP(ObjRef, const void*, KDQObjectPtr)
    DSGN_WALK_KEEP(Point, const SKDQPoint*, SKDQPoint)
    DSGN_WALK_KEEP(Time, DateTime, DateTime)
    DSGN_WALK_KEEP(UInt8, uint32_t, uint8_t)
    DSGN_WALK_KEEP(UInt16, uint32_t, uint16_t)
    DSGN_WALK_KEEP(UInt32, uint32_t, uint32_t)
    DSGN_WALK_KEEP(Version, uint32_t, uint32_t)
#undef DSGN_WALK_KEEP
#undef DSGN_WALK_CHECK

    bool WriteFileLink(const char16_t*, const StrW*, int32_t*) override {
        return true;
    }
    bool WriteFileLinkArray(const char16_t*, const CStrWList<void>*, int32_t*) override {
        return true;
    }
    // The address is all that is kept of a section. It is handed to PartName after the walk to
    // name the part in the message.
    bool WriteObjectBegin(const void* object, const StrW*, int32_t*) override {
        sections.push_back(object);
        return true;
    }
    bool WriteObjectEnd(int32_t*) override {
        // Calling pop_back on an empty vector is undefined, so an end without a begin is let
        // through without touching the stack.
        if (!sections.empty())
            sections.pop_back();
        return true;
    }
    bool WriteStr(const char16_t*, const StrW*, int32_t*) override {
        return true;
    }
    bool WriteStrArray(const char16_t*, const CStrWList<void>*, int32_t*) override {
        return true;
    }
    bool WriteStruct(const char16_t*, const SKDQStructMember*, const void*, int32_t*) override {
        return true;
    }
    bool WriteStructArray(const char16_t*, const SKDQStructMember*, int32_t, const void*, int32_t*) override {
        return true;
    }
    bool WriteStructDef(const char16_t*, const SKDQStructMember*, int32_t*) override {
        return true;
    }
    bool Finish(int32_t*) override {
        return true;
    }
    void Discard() override {}

private:
    // The numbers of one value, as doubles, in order.
    struct SNumbers {
        // Room for the widest kind, four numbers. Shorter values fill the rest with 0, which Check
        // does not read because it goes by the count.
        double v[4];
        // Lets a temporary SNumbers be passed where Check wants a pointer. The pointer is good
        // until the end of the full expression that made the temporary, which covers the call; it
        // must not be stored.
        operator const double*() const { return v; }
    };
    static SNumbers Numbers(double a) {
        return {{a, 0, 0, 0}};
    }
    // Widening a float to double keeps NaN and infinity as they are, so the test gives the same
    // answer.
    static SNumbers Numbers(float a) {
        return {{a, 0, 0, 0}};
    }
    static SNumbers Numbers(const SDouble2& a) {
        return {{a.x, a.y, 0, 0}};
    }
    static SNumbers Numbers(const SDouble3& a) {
        return {{a.x, a.y, a.z, 0}};
    }
    static SNumbers Numbers(const SDouble4& a) {
        return {{a.x, a.y, a.z, a.w}};
    }
    static SNumbers Numbers(const SFloat2& a) {
        return {{a.x, a.y, 0, 0}};
    }
    static SNumbers Numbers(const SFloat3& a) {
        return {{a.x, a.y, a.z, 0}};
    }
    static SNumbers Numbers(const SFloat4& a) {
        return {{a.x, a.y, a.z, a.w}};
    }
    // Goes through the numbers in order and reports the first bad one: for (1, NaN, infinity) the
    // message shows NaN.
    bool Check(const char16_t* name, const double* numbers, int32_t count, int32_t* error) {
        for (int32_t i = 0; i < count; ++i)
            if (!std::isfinite(numbers[i]))
                return Refuse(name, numbers[i], error);
        return true;
    }
    // Needed for WriteFloat, which passes the address of a float, and that does not convert to a
    // pointer to double. There is one number, so the count is ignored.
    bool Check(const char16_t* name, const float* number, int32_t, int32_t* error) {
        return std::isfinite(*number) || Refuse(name, *number, error);
    }
    // Records where the walk stopped and returns false, which the writes pass on to their caller.
    // A second call would overwrite the first finding, so reporting the first value depends on the
    // walk ending at a false return.
    bool Refuse(const char16_t* name, double v, int32_t* error) {
        found = true;
        // With the boat's section open and a part's section inside it, the part is the one noted.
        part = sections.empty() ? nullptr : sections.back();
        key = StrW(name);
        value = v;
        *error = kErrorInvalidData;
        return false;
    }

    // Stays empty. It is a member because GetErrorText returns its address, which must remain
    // valid after the call.
    StrW none;
    // The sections now open, outermost first.
    std::vector<const void*> sections;
};

} // namespace

// The finite check runs first and the thrust check second, so a design failing both is reported
// for the first. The text is written just on a refusal and is left as it was when 0 is returned.
int32_t DsgnBoatRefuseValues(CDsgnBoat* boat, StrW* text) {
    // Serves twice: as the source the walk reads from, and afterwards to turn the noted address
    // into a part name.
    CDsgnBoatPhysSource physics(boat);
    CDsgnFiniteWalk walk;
    int32_t error = 0;
    PhysBoatWriteSection(&walk, &physics, &error);
    if (walk.found) {
        *text = physics.PartName(walk.part) + u" has " + walk.key + u" = " + DsgnValueText(walk.value) +
                u", which is not a finite number.";
        return kErrorInvalidData;
    }
    // The engine's thrust is FMax times the throttle: a negative one turns full ahead into astern.
    auto* unit = static_cast<CDsgnSimpleScrewUnit*>(boat->Source()->GetSimpleScrewUnit());
    CDsgnSimpleEngine* engine = unit ? unit->GetEngine() : nullptr;
    CDsgnSimpleScrew* screw = engine ? engine->GetScrew() : nullptr;
    // Zero passes. A NaN compares false here, so this test cannot catch one.
    if (screw && screw->GetFMax() < 0) {
        *text = physics.PartName(static_cast<CDsgnFrame*>(screw)) + u" has FMax = " +
                DsgnValueText(screw->GetFMax()) +
                u": a negative thrust would drive the boat astern at full ahead.";
        return kErrorInvalidData;
    }
    return 0;
}
