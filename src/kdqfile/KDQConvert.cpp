// The item walker of the reader, conversion between variants and the listing of linked files.
#include "kdqfile/KDQConvert.h"

#include "foundation/core/NullArgs.h"
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"
#include "kdqfile/KDQText.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/ExportGuard.h"
#include "foundation/io/Stream.h"
#include "foundation/text/NumberText.h"

#include <cstdint>

// ---- the walker ----

bool CKDQFileReader::ReadNextItem(CItemArray<uint8_t>& stack, StrW* name, StrW* className, uint8_t* code,
                                  const SKDQStructDef** def, int32_t* count, int32_t* error) {
    // Usable sets *error to 0 on an open reader, so a false return with *error still 0 marks the
    // end of the body, and a false with a code is a failure. Walk tells the two apart that way.
    if (!Usable(error))
        return false;
    *def = nullptr;
    *count = 0;
    if (mode == kKDQModeText)
        return TxtReadNextItem(stack, name, className, code, def, count, error);
    if (body->GetPosition() >= body->GetSize())
        return false;
    uint8_t b;
    if (!ReadBytes(&b, 1, error))
        return false;
    *code = b;
    // The top bit is the array flag; the lower seven bits give the type.
    switch (b & 0x7F) {
    case kKDQObjectBegin: return WalkObjectBegin(name, className, error);
    case kKDQObjectEnd:
        if (depth > 0)
            --depth;
        className->Clear();
        return true;
    case kKDQStructDefBegin: return ReadShortString(name, error);
    case kKDQStruct: {
        uint32_t index;
        if (!ReadBytes(&index, 4, error))
            return false;
        // The index is unsigned, so -1 in the file becomes 4294967295 and fails the same test as
        // an index past the end.
        if (index >= uint32_t(structDefs.count))
            return Fail(u"Structure definition not found.", error);
        *def = structDefs[int32_t(index)];
        *count = 1;
        return ReadShortString(name, error) &&
               (!(b & kKDQArray) || (ReadBytes(count, 4, error) && CheckCount(*count, (*def)->size, error)));
    }
    default: break;
    }
    const uint8_t base = b & 0x7F;
    if (base == kKDQStructDefEnd || base >= kKDQTypeCount || !KDQTypeInfo(base).name || base == kKDQInvalid)
        return Fail(u"Item of unknown type " + IntToStr(b) + u".", error);
    *count = 1;
    // Types without a fixed size still take at least the 4 bytes of their length. A count of 1000
    // strings therefore needs 4000 bytes left in the body, which bounds the list that
    // ReadItemValues later sizes from this count.
    const int64_t elementBytes = KDQTypeInfo(base).size ? KDQTypeInfo(base).size : 4;
    return ReadShortString(name, error) &&
           (!(b & kKDQArray) || (ReadBytes(count, 4, error) && CheckCount(*count, elementBytes, error)));
}

bool CKDQFileReader::WalkObjectBegin(StrW* id, StrW* className, int32_t* error) {
    // An id left pending blocks the next header, so a caller has to pass each object to
    // RegisterObject before it walks on to another one.
    if (pendingId.length > 0)
        return Fail(u"Last object: " + pendingId + u" not registered.", error);
    if (mode == kKDQModeText) {
        if (!TxtIdentOrFail(id, error) || !TxtExpect(u':', error) || !TxtIdentOrFail(className, error) ||
            !TxtExpect(u'{', error))
            return false;
    } else if (!ReadShortString(id, error) || !ReadShortString(className, error)) {
        return false;
    }
    // Tested before counting up, so an object refused here neither raises depth nor leaves a
    // pending id.
    if (depth >= kKDQMaxObjectDepth)
        return Fail(u"Objects nested deeper than " + IntToStr(kKDQMaxObjectDepth) + u" levels.", error);
    ++depth;
    pendingId = *id;
    return true;
}

bool CKDQFileReader::TxtReadNextItem(CItemArray<uint8_t>& stack, StrW* name, StrW* className, uint8_t* code,
                                     const SKDQStructDef** def, int32_t* count, int32_t* error) {
    // The zero after the last unit of the text ends the walk; *error is still 0 from ReadNextItem.
    if (*cursor == 0)
        return false;
    if (*cursor == u'}') {
        if (stack.count == 0)
            return Fail(u"'}' closes no object.", error);
        *code = stack.data[--stack.count];
        ++cursor;
        TxtSkip();
        className->Clear();
        if (depth > 0)
            --depth;
        return true;
    }
    StrW ident;
    if (!TxtIdentOrFail(&ident, error))
        return false;
    if (ident == u"object") {
        *code = kKDQObjectBegin;
        if (!WalkObjectBegin(name, className, error))
            return false;
        stack.Add(kKDQObjectEnd);
        return true;
    }
    if (ident == u"struct") {
        *code = kKDQStructDefBegin;
        // Only the name and the opening brace are taken here. The members are left for
        // ReadItemStructDef, which has to be the next call.
        return TxtIdentOrFail(name, error) && TxtExpect(u'{', error);
    }
    // A property: any name and type are welcome here.
    *name = ident;
    StrW typeName;
    if (!TxtExpect(u':', error) || !TxtIdentOrFail(&typeName, error))
        return false;
    uint8_t found = KDQTypeCodeFromName(typeName);
    if (found == 0) {
        // Built-in names win over structure names, and among structures of the same name the
        // search from the back finds the latest definition.
        for (int32_t i = structDefs.count - 1; i >= 0 && found == 0; --i)
            if (structDefs[i]->name.Equals(typeName)) {
                *def = structDefs[i];
                found = kKDQStruct;
            }
    }
    // Marker codes cannot be the type of a property, even if the name lookup yields one.
    if (found == 0 || found == kKDQObjectBegin || found == kKDQObjectEnd || found == kKDQStructDefBegin ||
        found == kKDQStructDefEnd || (found == kKDQStruct && !*def))
        return Fail(u"Type identifier expected.", error);
    *count = 1;
    if (*cursor == u'[') {
        if (!TxtReadCount(found, *def, count, error))
            return false;
        found |= kKDQArray;
    }
    *code = found;
    // With the '=' consumed, the cursor stands at the value, where ReadItemValues goes on.
    return TxtExpect(u'=', error);
}

bool CKDQFileReader::ReadItemStructDef(const StrW& name, const SKDQStructDef** def, int32_t* error) {
    // The number passed is the place the definition takes once it is appended, such as 2 for the
    // third one. The member table is null because the walker has no table of the caller's to
    // compare with.
    SKDQStructDef* record = KDQNewStructDef(name, nullptr, structDefs.count);
    const bool ok = mode == kKDQModeText ? TxtReadStructDefBody(record, error) : ReadStructDefMembers(record, error);
    if (!ok) {
        // The definition is not in structDefs yet, and that list is what would own it, so it has
        // to be deleted here.
        ListDeleteItem(record);
        return false;
    }
    structDefs.Append(record);
    *def = record;
    return true;
}

bool CKDQFileReader::ReadItemValue(uint8_t code, void* value, int32_t* error) {
    if (mode == kKDQModeText)
        return TxtReadOne(code, value, error);
    // Links come back as stored, without the folder in front, unlike in ReadString.
    if (code == kKDQStr || code == kKDQFileLink)
        return ReadLongString(static_cast<StrW*>(value), error);
    if (code == kKDQObjRef) {
        StrW id;
        if (!ReadLongString(&id, error))
            return false;
        *static_cast<void**>(value) = nullptr;
        // An empty id stands for a null reference; another id has to belong to an object that is
        // already registered.
        return id.length == 0 || ResolveId(id, static_cast<void**>(value), error);
    }
    return ReadBytes(value, KDQTypeInfo(code).size, error);
}

bool CKDQFileReader::ReadItemValues(uint8_t code, int32_t count, const SKDQStructDef* def, void* single,
                                    CStrWList<void>* strings, int32_t* error) {
    // Values land in one of three places: a single value in `single`, an array of strings or links
    // in `strings`, and structures and the remaining arrays in elementBuffer. In text the closing
    // semicolon is consumed here too, so that the next ReadNextItem starts at a new item.
    const uint8_t base = code & 0x7F;
    const bool array = code & kKDQArray;
    const bool text = mode == kKDQModeText;
    if (base == kKDQStruct) {
        const int32_t n = array ? count : 1;
        if (text) {
            if (!array) {
                // Even a single record goes through elementBuffer, so callers find structures in
                // one place.
                if (!ReserveElements(def->size, error))
                    return false;
                return TxtReadRecord(*def, elementBuffer, error) && TxtExpect(u';', error);
            }
            return TxtReadRecords(*def, n, error);
        }
        // Widened before multiplying: 100000 records of 40000 bytes make 4000000000, which does
        // not fit into 32 signed bits. ReserveElements then refuses it with a message.
        const int64_t bytes = int64_t(n) * def->size;
        return ReserveElements(bytes, error) && ReadBytes(elementBuffer, bytes, error);
    }
    bool ok = true;
    if (!array) {
        ok = ReadItemValue(base, single, error);
        // The link is checked but kept relative, so that a conversion writes the same text it has
        // read.
        if (ok && base == kKDQFileLink && !KDQLinkStaysInside(*static_cast<StrW*>(single)))
            ok = Fail(u"File link '" + *static_cast<StrW*>(single) + u"' leaves the folder of the file.", error);
        return ok && (!text || TxtExpect(u';', error));
    }
    if (base == kKDQStr || base == kKDQFileLink) {
        strings->SetCount(count);
        for (int32_t i = 0; i < count && ok; ++i) {
            ok = (!text || i == 0 || TxtExpect(u',', error)) && ReadItemValue(base, strings->items[i].name, error);
            if (ok && base == kKDQFileLink && !KDQLinkStaysInside(*strings->items[i].name))
                ok = Fail(u"File link '" + *strings->items[i].name + u"' leaves the folder of the file.", error);
        }
        return ok && (!text || TxtExpect(u';', error));
    }
    // References are ids in the file but pointers in memory, so their element size is that of a
    // pointer.
    const int64_t size = base == kKDQObjRef ? int64_t(sizeof(void*)) : KDQTypeInfo(base).size;
    if (!ReserveElements(count * size, error))
        return false;
    // Fixed-size binary values have the same form in memory and come in one read; references need
    // a lookup for each id.
    if (!text && base != kKDQObjRef)
        return ReadBytes(elementBuffer, count * size, error);
    for (int32_t i = 0; i < count && ok; ++i)
        ok = (!text || i == 0 || TxtExpect(u',', error)) && ReadItemValue(base, elementBuffer + i * size, error);
    return ok && (!text || TxtExpect(u';', error));
}

// ---- conversion ----

namespace {

// One walk over a reader; `onItem` sees every item after its values have been read.
struct WalkItem {
    uint8_t code;
    StrW name;
    StrW className;
    const SKDQStructDef* def;
    int32_t count;
    // Aligned to 8 so that doubles and object pointers can be stored straight into the bytes.
    alignas(8) uint8_t single[128]; // the largest fixed-size value
    StrW text;                       // str and filelink values
    CStrWList<void> strings;         // str and filelink arrays
};

// Drives the reader from item to item until the body ends or something fails; onItem can stop the
// walk by returning false. One WalkItem is reused for the whole walk, so onItem has to use its
// contents before it returns.
template <typename OnItem>
bool Walk(CKDQFileReader& reader, OnItem onItem, int32_t* error) {
    CItemArray<uint8_t> stack;
    WalkItem item;
    // Starts at 1 because 0 would become a null pointer, which is the value of an empty reference.
    uintptr_t objectNumber = 1;
    for (;;) {
        if (!reader.ReadNextItem(stack, &item.name, &item.className, &item.code, &item.def, &item.count, error))
            return *error == 0;
        const uint8_t base = item.code & 0x7F;
        if (item.code == kKDQObjectBegin) {
            // Numbers stand in for the objects, so that references resolve to them.
            void* object = reinterpret_cast<void*>(objectNumber++);
            // Registered before anything inside the object is read, since nested objects and
            // references to this one depend on it.
            if (!reader.RegisterObject(object, error) || !onItem(item, object))
                return false;
            continue;
        }
        if (item.code == kKDQObjectEnd) {
            if (!onItem(item, nullptr))
                return false;
            continue;
        }
        if (item.code == kKDQStructDefBegin) {
            if (!reader.ReadItemStructDef(item.name, &item.def, error) || !onItem(item, nullptr))
                return false;
            continue;
        }
        // Strings and links need a real StrW to be read into; other single values are plain bytes.
        void* single = (base == kKDQStr || base == kKDQFileLink) ? static_cast<void*>(&item.text)
                                                                  : static_cast<void*>(item.single);
        if (!reader.ReadItemValues(item.code, item.count, item.def, single, &item.strings, error) ||
            !onItem(item, single))
            return false;
    }
}

void Convert(const StrW* targetPath, int32_t targetMode, const void* targetKey, int32_t targetKeyLength,
             const StrW* sourcePath, const void* sourceKey, int32_t sourceKeyLength, int32_t* error) {
    *error = 0;
    // The source may have any of the three forms. It is opened before the writer exists, so a
    // source that cannot be opened leaves the target alone.
    CKDQFileReader reader(sourcePath, false, sourceKey, sourceKeyLength, error);
    if (*error)
        return;
    CKDQFileWriter writer(targetPath, targetMode, targetKey, targetKeyLength, error);
    if (*error)
        return;
    auto write = [&](const WalkItem& item, void* value) {
        const uint8_t base = item.code & 0x7F;
        switch (item.code) {
        case kKDQObjectBegin: return writer.WriteObjectBegin(value, &item.className, error);
        case kKDQObjectEnd: return writer.WriteObjectEnd(error);
        case kKDQStructDefBegin:
            return writer.WriteStructDefHeader(item.name, error) && writer.WriteStructDefMembers(*item.def, error);
        default: break;
        }
        if (base == kKDQStruct) {
            if (!writer.WriteStructHeader(item.name, *item.def, item.code, item.count, error))
                return false;
            // ReadItemValues left the records in this block. They have to be written before the
            // reader moves on, because later items reuse it.
            const void* records = reader.ElementBuffer();
            return item.code & kKDQArray ? writer.WriteStructArrayValues(*item.def, item.count, records, error)
                                         : writer.WriteStructValue(*item.def, records, error);
        }
        if (!writer.WritePropertyHeader(item.name, item.code, item.count, error))
            return false;
        if (!(item.code & kKDQArray))
            return writer.WriteValue(base, value, error);
        const void* elements = (base == kKDQStr || base == kKDQFileLink) ? static_cast<const void*>(&item.strings)
                                                                          : reader.ElementBuffer();
        return writer.WriteArrayValues(base, item.count, elements, error);
    };
    if (!Walk(reader, write, error)) {
        // A failed conversion leaves the target as it was.
        writer.Discard();
        return;
    }
    // Reached only after a complete walk; a failure on the way went to Discard instead.
    writer.Finish(error);
}

} // namespace

// Running out of memory ends the conversion with an error, never as an exception in the host.
void KDQFileConvert(const StrW* targetPath, int32_t targetMode, const void* targetKey, int32_t targetKeyLength,
                    const StrW* sourcePath, const void* sourceKey, int32_t sourceKeyLength, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(targetPath, sourcePath)) {
        *error = kErrorInvalidParameter;
        return;
    }
    ExportGuardedVoid(error, [&] {
        Convert(targetPath, targetMode, targetKey, targetKeyLength, sourcePath, sourceKey, sourceKeyLength,
                error);
    });
}

void KDQFileGetDependencies(const StrW* path, const void* key, int32_t keyLength, CStrWList<void>* result,
                            int32_t* error) {
    *error = 0;
    CKDQFileReader reader(path, false, key, keyLength, error);
    if (*error)
        return;
    const StrW& folder = reader.Folder();
    auto addLink = [&](const StrW& link) {
        if (link.length == 0)
            return;
        StrW full = folder + link;
        // Whether two paths are the same is decided by the list's own compare function, as in the
        // recursive listing.
        for (int32_t i = 0; i < result->count; ++i)
            if (result->compare(result->items[i].name, &full) == 0)
                return;
        result->Add(full, nullptr);
    };
    // Returns true for all items, so the walk goes on to the end of the file unless reading fails.
    auto collect = [&](const WalkItem& item, void*) {
        if ((item.code & 0x7F) != kKDQFileLink)
            return true;
        if (item.code & kKDQArray)
            for (int32_t i = 0; i < item.strings.count; ++i)
                addLink(item.strings.Name(i));
        else
            addLink(item.text);
        return true;
    };
    Walk(reader, collect, error);
}

void KDQFileGetDependenciesRecursive(const StrW* path, const void* key, int32_t keyLength, CStrWList<void>* result,
                                     int32_t* error) {
    *error = 0;
    // A separate list, so that links found in a file that breaks off midway are dropped with it
    // and do not reach the result.
    CStrWList<void> direct;
    KDQFileGetDependencies(path, key, keyLength, &direct, error);
    if (*error) {
        // A file that cannot be read contributes nothing.
        *error = 0;
        return;
    }
    for (int32_t i = 0; i < direct.count; ++i) {
        const StrW& d = direct.Name(i);
        bool listed = false;
        for (int32_t k = 0; k < result->count && !listed; ++k)
            listed = result->compare(result->items[k].name, &d) == 0;
        if (listed)
            continue;
        // Added before descending, which is what ends cycles: if A links to B and B back to A, the
        // result becomes B, A, and the second look at A finds B already listed.
        result->Add(d, nullptr);
        KDQFileGetDependenciesRecursive(&d, key, keyLength, result, error);
        if (*error)
            break;
    }
}
