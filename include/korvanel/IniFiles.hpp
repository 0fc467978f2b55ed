// INI files as C++ hosts call them: the operations of the object MervaleIniFileCreate and
// MervaleIniFileOpen hand out, in their slot order.
#pragma once

#include "korvanel/IniFiles.h"
#include "korvanel/Object.hpp"
#include "korvanel/foundation/Dates.h"
#include "korvanel/foundation/Guid.h"
#include "korvanel/foundation/StringLists.hpp"
#include "korvanel/foundation/Strings.h"
#include "korvanel/foundation/Vectors.h"

// IMervaleIniFile* file = KvInterfaceOf<IMervaleIniFile>(MervaleIniFileOpen(name, false));
// Texts the operations fill (out) are records made by StrWCreate; arguments may be records over the
// host's own text. Changing a read-only file and names or texts that would not read back as written
// throw the engine's exception, which only a C++ host can catch. Deleting the object saves a changed
// file.
class IMervaleIniFile : public CObject {
public:
    virtual void DeleteSection(const StrW& section) = 0;
    virtual void DeleteValue(const StrW& section, const StrW& name) = 0;
    // Language 0 is English; without `exact` an empty text falls back to the first of languages 1 to 8
    // that has one.
    virtual void GetDescription(int32_t language, bool exact, StrW& out) = 0;
    virtual bool IsScrambled() = 0;
    virtual const StrW& GetFileName() = 0;
    virtual void ReadBool(const StrW& section, const StrW& name, bool& out, bool defaultValue) = 0;
    virtual void ReadDate(const StrW& section, const StrW& name, DateTime& out, DateTime defaultValue) = 0;
    virtual void ReadDateTime(const StrW& section, const StrW& name, DateTime& out,
                              DateTime defaultValue) = 0;
    virtual void ReadDouble(const StrW& section, const StrW& name, double& out, double defaultValue) = 0;
    // The elements live in the object's work block until the next array read or its deletion.
    virtual void ReadDoubleArray(const StrW& section, const StrW& name, int32_t& count, double*& elements,
                                 int32_t defaultCount, const double* defaultElements) = 0;
    virtual void ReadDouble2(const StrW& section, const StrW& name, SDouble2& out,
                             const SDouble2& defaultValue) = 0;
    virtual void ReadDouble3(const StrW& section, const StrW& name, SDouble3& out,
                             const SDouble3& defaultValue) = 0;
    virtual void ReadFloat(const StrW& section, const StrW& name, float& out, float defaultValue) = 0;
    virtual void ReadFloatArray(const StrW& section, const StrW& name, int32_t& count, float*& elements,
                                int32_t defaultCount, const float* defaultElements) = 0;
    virtual void ReadFloat2(const StrW& section, const StrW& name, SFloat2& out,
                            const SFloat2& defaultValue) = 0;
    virtual void ReadFloat3(const StrW& section, const StrW& name, SFloat3& out,
                            const SFloat3& defaultValue) = 0;
    virtual void ReadPoint2(const StrW& section, const StrW& name, SDouble2& out,
                            const SDouble2& defaultValue) = 0;
    virtual void ReadPoint3(const StrW& section, const StrW& name, SDouble3& out,
                            const SDouble3& defaultValue) = 0;
    virtual void ReadGUID(const StrW& section, const StrW& name, KvGUID& out, const KvGUID& defaultValue) = 0;
    virtual void ReadGUIDArray(const StrW& section, const StrW& name, int32_t& count, KvGUID*& elements,
                               int32_t defaultCount, const KvGUID* defaultElements) = 0;
    virtual void ReadInt64(const StrW& section, const StrW& name, int64_t& out, int64_t defaultValue) = 0;
    virtual void ReadInteger(const StrW& section, const StrW& name, int32_t& out, int32_t defaultValue) = 0;
    // The three list reads empty the list first.
    virtual void ReadValueNames(const StrW& section, CStrWList<void>& list) = 0;
    virtual void ReadSectionNames(CStrWList<void>& list) = 0;
    virtual void ReadValueTexts(const StrW& section, CStrWList<void>& list) = 0;
    // out must be a record from StrWCreate; one the host built itself is left as it was.
    virtual void ReadString(const StrW& section, const StrW& name, StrW& out, const StrW& defaultValue) = 0;
    virtual void ReadTime(const StrW& section, const StrW& name, DateTime& out, DateTime defaultValue) = 0;
    virtual void ReadVersion(const StrW& section, const StrW& name, uint32_t& out, uint32_t defaultValue) = 0;
    // Writes to a temporary file renamed over the target: a failed save leaves the old file.
    virtual bool Save(int32_t* error) = 0;
    virtual bool SectionExists(const StrW& section) = 0;
    virtual void SetDescription(int32_t language, const StrW& text) = 0;
    virtual void SetScrambled(bool flag) = 0;
    virtual void SetFileName(const StrW& name) = 0;
    virtual bool ValueExists(const StrW& section, const StrW& name) = 0;
    virtual void WriteBool(const StrW& section, const StrW& name, bool value) = 0;
    virtual void WriteDate(const StrW& section, const StrW& name, DateTime value) = 0;
    virtual void WriteDateTime(const StrW& section, const StrW& name, DateTime value) = 0;
    virtual void WriteDouble(const StrW& section, const StrW& name, double value) = 0;
    virtual void WriteDoubleArray(const StrW& section, const StrW& name, int32_t count,
                                  const double* elements) = 0;
    virtual void WriteDouble2(const StrW& section, const StrW& name, const SDouble2& value) = 0;
    virtual void WriteDouble3(const StrW& section, const StrW& name, const SDouble3& value) = 0;
    virtual void WriteFloat(const StrW& section, const StrW& name, float value) = 0;
    virtual void WriteFloatArray(const StrW& section, const StrW& name, int32_t count,
                                 const float* elements) = 0;
    virtual void WriteFloat2(const StrW& section, const StrW& name, const SFloat2& value) = 0;
    virtual void WriteFloat3(const StrW& section, const StrW& name, const SFloat3& value) = 0;
    virtual void WritePoint2(const StrW& section, const StrW& name, const SDouble2& value) = 0;
    virtual void WritePoint3(const StrW& section, const StrW& name, const SDouble3& value) = 0;
    virtual void WriteGUID(const StrW& section, const StrW& name, const KvGUID& value) = 0;
    virtual void WriteGUIDArray(const StrW& section, const StrW& name, int32_t count,
                                const KvGUID* elements) = 0;
    virtual void WriteInt64(const StrW& section, const StrW& name, int64_t value) = 0;
    virtual void WriteInteger(const StrW& section, const StrW& name, int32_t value) = 0;
    // A value that exists already gets the new text; no second value of that name is added.
    virtual void WriteString(const StrW& section, const StrW& name, const StrW& text) = 0;
    virtual void WriteTime(const StrW& section, const StrW& name, DateTime value) = 0;
    virtual void WriteVersion(const StrW& section, const StrW& name, uint32_t value) = 0;
};
