// The value-type table, its name index and the structure definition records.
#include "kdqfile/KDQTypes.h"

#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"

#include "foundation/core/LibInit.h"
#include "foundation/core/MemMgr.h"

#include <new>

#include <cassert>

// Maps value-type codes to names, text functions and binary sizes, and names back to codes, for
// both the reader and the writer. One constant table, checked at compile time, is the source for
// all lookups; a sorted name index over it exists between library start and finalization, and name
// lookups scan the table when it is absent. Structure definitions take their member sizes from the
// same table, so a changed size alters every record layout. The file also picks header texts and
// tests stored links.
const char16_t kKDQHeaderBin[kKDQHeaderUnits + 1] = u"\uFEFFMervale KDQ BIN";
const char16_t kKDQHeaderEnc[kKDQHeaderUnits + 1] = u"\uFEFFMervale KDQ ENC";
const char16_t kKDQHeaderAsc[kKDQHeaderUnits + 1] = u"\uFEFFMervale KDQ ASC";

// Any mode other than enciphered or text gets the binary header.
const char16_t* KDQHeaderOf(int32_t mode) {
    if (mode == kKDQModeEnciphered)
        return kKDQHeaderEnc;
    if (mode == kKDQModeText)
        return kKDQHeaderAsc;
    return kKDQHeaderBin;
}

namespace {

// Fixing the code as a template argument gives every type a function of the same plain signature,
// which the table can hold as a pointer.
template <uint8_t code>
bool KDQTextReadOf(CKDQFileReader& reader, void* value, int32_t* error) {
    return reader.ReadTextValue(code, value, error);
}

template <uint8_t code>
bool KDQTextWriteOf(CKDQFileWriter& writer, const void* value, int32_t* error) {
    return writer.WriteTextValue(code, value, error);
}

// Supplies two initializers at once, the read and the write function, in the order of the entry's
// fields.
#define KDQ_TEXT(type) KDQTextReadOf<kKDQ##type>, KDQTextWriteOf<kKDQ##type>

// A row's position is its code, because lookups index directly. Unassigned codes therefore keep
// placeholder rows, and markers have null text functions.
constexpr SKDQTypeInfo kTypes[kKDQTypeCount] = {
    {u"invalid", nullptr, nullptr, 0, 0},
    {u"object begin", nullptr, nullptr, 1, 0},
    {u"object end", nullptr, nullptr, 2, 0},
    {u"object", KDQ_TEXT(ObjRef), 3, 4},
    {u"structdef", nullptr, nullptr, 4, 0},
    {u"structdef end", nullptr, nullptr, 5, 0},
    {u"struct", nullptr, nullptr, 6, 0},
    {nullptr, nullptr, nullptr, 7, 0},
    {u"int8", KDQ_TEXT(Int8), 8, 1},
    {u"int16", KDQ_TEXT(Int16), 9, 2},
    {u"int32", KDQ_TEXT(Int32), 10, 4},
    {u"int64", KDQ_TEXT(Int64), 11, 8},
    {u"uint8", KDQ_TEXT(UInt8), 12, 1},
    {u"uint16", KDQ_TEXT(UInt16), 13, 2},
    {u"uint32", KDQ_TEXT(UInt32), 14, 4},
    {u"uint64", KDQ_TEXT(UInt64), 15, 8},
    {u"float", KDQ_TEXT(Float), 16, 4},
    {u"float2", KDQ_TEXT(Float2), 17, 8},
    {u"float3", KDQ_TEXT(Float3), 18, 12},
    {u"float4", KDQ_TEXT(Float4), 19, 16},
    {u"float4x4", KDQ_TEXT(Float4x4), 20, 64},
    {u"double", KDQ_TEXT(Double), 21, 8},
    {u"double2", KDQ_TEXT(Double2), 22, 16},
    {u"double3", KDQ_TEXT(Double3), 23, 24},
    {u"double4", KDQ_TEXT(Double4), 24, 32},
    {u"double4x4", KDQ_TEXT(Double4x4), 25, 128},
    {u"date", KDQ_TEXT(Date), 26, 8},
    {u"time", KDQ_TEXT(Time), 27, 8},
    {u"datetime", KDQ_TEXT(DateTime), 28, 8},
    {u"bool", KDQ_TEXT(Bool), 29, 1},
    {nullptr, nullptr, nullptr, 30, 0},
    {nullptr, nullptr, nullptr, 31, 0},
    {nullptr, nullptr, nullptr, 32, 0},
    {u"str", KDQ_TEXT(Str), 33, 0},
    {u"guid", KDQ_TEXT(Guid), 34, 16},
    {u"version", KDQ_TEXT(Version), 35, 4},
    {u"point", KDQ_TEXT(Point), 36, 8},
    {u"argb", KDQ_TEXT(Argb), 37, 4},
    {u"filelink", KDQ_TEXT(FileLink), 38, 4},
    {u"geo2", KDQ_TEXT(Geo2), 39, 16},
    {u"geo3", KDQ_TEXT(Geo3), 40, 24},
};
static_assert(sizeof kTypes / sizeof kTypes[0] == 41, "one entry per code 0 to 40");

// Catches a misplaced or forgotten row at compile time: a missing one shifts its successors, so
// their codes no longer equal their positions.
constexpr bool SizesAgree() {
    for (const SKDQTypeInfo& entry : kTypes)
        if (entry.size != KDQBinarySize(entry.code) || entry.code != &entry - kTypes)
            return false;
    return true;
}
static_assert(SizesAgree(), "each entry at its code, with the binary size of its type");

#undef KDQ_TEXT

// Null outside the library's started state.
CSortedStrWList<SKDQTypeInfo>* typeNames = nullptr;

// Resetting the pointer sends later name lookups back to the table scan instead of into freed
// memory.
void FreeTypeNames() {
    delete typeNames;
    typeNames = nullptr;
}

} // namespace

void KDQFileInitTypeTable() {
    LibFinalizerAdd(FreeTypeNames);
    auto* names = new CSortedStrWList<SKDQTypeInfo>();
    names->allowDuplicates = false;
    // Published before it is filled, so that if an Add throws, the registered finalizer can still
    // free the list.
    typeNames = names;
    // The objects are addresses of static table rows, so the list must never own them, and nothing
    // may write through the cast pointer.
    for (const SKDQTypeInfo& entry : kTypes)
        if (entry.name)
            names->Add(StrW(entry.name), const_cast<SKDQTypeInfo*>(&entry));
}

const SKDQTypeInfo& KDQTypeInfo(uint8_t code) {
    code &= 0x7F;
    // Codes 41 to 127 get the "invalid" entry with size 0, so the result always refers to a real
    // row.
    if (code >= kKDQTypeCount)
        return kTypes[0];
    return kTypes[code];
}

// Zero is also the code of the name "invalid", so a caller cannot tell that name from an unknown
// one.
uint8_t KDQTypeCodeFromName(const StrW& name) {
    if (!typeNames) {
        for (const SKDQTypeInfo& entry : kTypes)
            if (entry.name && name.EqualsChars(entry.name))
                return entry.code;
        return 0;
    }
    int32_t index;
    if (!typeNames->Find(name, &index))
        return 0;
    return typeNames->Object(index)->code;
}

// Code 10 with the array bit gives "int32 [..]"; code 30, which has no name, and code 50, past the
// table, both give "unknown".
StrW KDQTypeDisplayName(uint8_t code) {
    const uint8_t base = code & 0x7F;
    // Unassigned codes have no table name; a fixed one keeps the message inside the table.
    StrW name = base < kKDQTypeCount && kTypes[base].name ? StrW(kTypes[base].name) : StrW(u"unknown");
    if (code & kKDQArray)
        name += u" [..]";
    return name;
}

// File links (38) are left out although the table gives them a size, as are references and
// strings. The array bit is not masked, so array codes are refused.
bool KDQIsStructMemberType(uint8_t code) {
    return (code >= 8 && code <= 29) || (code >= 34 && code <= 37) || code == 39 || code == 40;
}

// Keeps the table pointer but adds no members; that takes AddMember or AddMembersOf.
SKDQStructDef::SKDQStructDef(const StrW& defName, const SKDQStructMember* table, int32_t defIndex)
    : index(defIndex), name(defName), members(table) {
    memberTypes.SetCapacity(16);
}

// Names and codes share one index, so both must grow together. The size is a packed sum: int8,
// int32 and double make 1 + 4 + 8 = 13 bytes.
void SKDQStructDef::AddMember(const StrW& memberName, uint8_t code) {
    memberNames.Add(memberName, nullptr);
    memberTypes.Add(code);
    size += KDQTypeInfo(code).size;
}

// The table must not be null and must have its end entry, the only thing that stops the loop.
void SKDQStructDef::AddMembersOf(const SKDQStructMember* table) {
    for (const SKDQStructMember* m = table; uint8_t(m->type) != kKDQStructDefEnd; ++m)
        AddMember(StrW(m->name), uint8_t(m->type));
}

bool SKDQStructDef::Matches(const SKDQStructMember* table) const {
    int32_t i = 0;
    for (const SKDQStructMember* m = table; uint8_t(m->type) != kKDQStructDefEnd; ++m, ++i) {
        // The count is tested first, so a table longer than the definition fails before anything
        // is read past its end.
        if (i >= memberTypes.count || memberTypes.data[i] != uint8_t(m->type))
            return false;
        if (!memberNames.Name(i).EqualsChars(m->name))
            return false;
    }
    // A table shorter than the definition is caught here.
    return i == memberTypes.count;
}

SKDQStructDef* KDQNewStructDef(const StrW& name, const SKDQStructMember* members, int32_t index) {
    void* block = MemMgrHeapAllocOrThrow(sizeof(SKDQStructDef));
    try {
        return ::new (block) SKDQStructDef(name, members, index);
    } catch (...) {
        // Placement new does not release the block when the constructor throws, so it is freed by
        // hand.
        MemMgrHeapFree(block);
        throw;
    }
}

// Judges the text alone and resolves nothing, so "a\..\b" is refused although it would end up
// inside.
bool KDQLinkStaysInside(const StrW& link) {
    if (link.length == 0)
        return true;
    if (link.chars[0] == u'\\' || link.chars[0] == u'/')
        return false;
    if (link.length >= 2 && link.chars[1] == u':')
        return false; // a drive prefix
    int32_t start = 0;
    // Runs one step past the end with an imagined separator, so the last component is tested too:
    // in "a\.." the check at i = 4 finds the two dots from start 2. A name such as "..a" is three
    // units long and passes.
    for (int32_t i = 0; i <= link.length; ++i) {
        const char16_t c = i < link.length ? link.chars[i] : u'\\';
        if (c != u'\\' && c != u'/')
            continue;
        if (i - start == 2 && link.chars[start] == u'.' && link.chars[start + 1] == u'.')
            return false;
        start = i + 1;
    }
    return true;
}
