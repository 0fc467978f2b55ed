// CMervaleIniFile: sections of named text values kept in memory, loaded and saved whole, plain or
// scrambled, with typed reads and writes.
#pragma once

#include "foundation/containers/StrWList.h"
#include "foundation/core/Object.h"
#include "foundation/maths/Vectors.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"

#include "korvanel/IniFiles.hpp"

#include <cstdint>

class CIniValue : public CObject {
public:
    CIniValue(const StrW& valueName, const StrW& valueText) : name(valueName), text(valueText) {}
    StrW name;
    StrW text;
};

// Owns its values; kept in name order by code unit, case-sensitive, equal names allowed (a load
// keeps them in file order).
class CIniSection : public CObject {
public:
    explicit CIniSection(const StrW& sectionName);
    StrW name;
    CSortedStrWList<CIniValue> values;
};

class CMervaleIniFile : public IMervaleIniFile {
public:
    // A new file: nothing is read; "Header" in the section "Header" holds a non-empty header text.
    // Modified from the start, so that destroying it writes the file.
    CMervaleIniFile(const StrW& name, const StrW& headerText);
    // Loads the file; a missing, unreadable or malformed file leaves what was parsed before the
    // problem (see GetLoadError and errorText).
    CMervaleIniFile(const StrW& name, bool readOnlyFlag);
    // Saves a modified file and ignores the error; a file whose load failed is never overwritten here.
    ~CMervaleIniFile() override;

    // Virtual operations in slot order. Every changing operation throws CException "File is
    // read-only." on a read-only object; names and texts that would not read back as written throw
    // "Invalid INI name or text": a line break or NUL anywhere, "]" in a section name, "=" in a value
    // name or white space or "[" at its start, an empty name, a blank at either end of a name or text.
    void DeleteSection(const StrW& section) override;
    void DeleteValue(const StrW& section, const StrW& name) override;
    // Language 0 is English; without `exact` an empty text falls back to the first of languages 1 to 8
    // that has one.
    void GetDescription(int32_t language, bool exact, StrW& out) override;
    bool IsScrambled() override;
    const StrW& GetFileName() override;
    void ReadBool(const StrW& section, const StrW& name, bool& out, bool defaultValue) override;
    void ReadDate(const StrW& section, const StrW& name, DateTime& out, DateTime defaultValue) override;
    void ReadDateTime(const StrW& section, const StrW& name, DateTime& out, DateTime defaultValue) override;
    void ReadDouble(const StrW& section, const StrW& name, double& out, double defaultValue) override;
    // The elements live in the object's work block until the next array read or its destruction.
    // An array of more bytes than an int32 holds throws std::bad_alloc and changes nothing.
    void ReadDoubleArray(const StrW& section, const StrW& name, int32_t& count, double*& elements,
                         int32_t defaultCount, const double* defaultElements) override;
    void ReadDouble2(const StrW& section, const StrW& name, SDouble2& out, const SDouble2& defaultValue) override;
    void ReadDouble3(const StrW& section, const StrW& name, SDouble3& out, const SDouble3& defaultValue) override;
    void ReadFloat(const StrW& section, const StrW& name, float& out, float defaultValue) override;
    void ReadFloatArray(const StrW& section, const StrW& name, int32_t& count, float*& elements,
                        int32_t defaultCount, const float* defaultElements) override;
    void ReadFloat2(const StrW& section, const StrW& name, SFloat2& out, const SFloat2& defaultValue) override;
    void ReadFloat3(const StrW& section, const StrW& name, SFloat3& out, const SFloat3& defaultValue) override;
    void ReadPoint2(const StrW& section, const StrW& name, SDouble2& out, const SDouble2& defaultValue) override;
    void ReadPoint3(const StrW& section, const StrW& name, SDouble3& out, const SDouble3& defaultValue) override;
    void ReadGUID(const StrW& section, const StrW& name, GUID& out, const GUID& defaultValue) override;
    void ReadGUIDArray(const StrW& section, const StrW& name, int32_t& count, GUID*& elements,
                       int32_t defaultCount, const GUID* defaultElements) override;
    void ReadInt64(const StrW& section, const StrW& name, int64_t& out, int64_t defaultValue) override;
    void ReadInteger(const StrW& section, const StrW& name, int32_t& out, int32_t defaultValue) override;
    void ReadValueNames(const StrW& section, CStrWList<void>& list) override;
    void ReadSectionNames(CStrWList<void>& list) override;
    void ReadValueTexts(const StrW& section, CStrWList<void>& list) override;
    void ReadString(const StrW& section, const StrW& name, StrW& out, const StrW& defaultValue) override;
    void ReadTime(const StrW& section, const StrW& name, DateTime& out, DateTime defaultValue) override;
    void ReadVersion(const StrW& section, const StrW& name, uint32_t& out, uint32_t defaultValue) override;
    // Writes to a temporary file renamed over the target: a failed save leaves the old file.
    bool Save(int32_t* error) override;
    bool SectionExists(const StrW& section) override;
    void SetDescription(int32_t language, const StrW& text) override;
    void SetScrambled(bool flag) override;
    void SetFileName(const StrW& name) override;
    bool ValueExists(const StrW& section, const StrW& name) override;
    void WriteBool(const StrW& section, const StrW& name, bool value) override;
    void WriteDate(const StrW& section, const StrW& name, DateTime value) override;
    void WriteDateTime(const StrW& section, const StrW& name, DateTime value) override;
    void WriteDouble(const StrW& section, const StrW& name, double value) override;
    void WriteDoubleArray(const StrW& section, const StrW& name, int32_t count, const double* elements) override;
    void WriteDouble2(const StrW& section, const StrW& name, const SDouble2& value) override;
    void WriteDouble3(const StrW& section, const StrW& name, const SDouble3& value) override;
    void WriteFloat(const StrW& section, const StrW& name, float value) override;
    void WriteFloatArray(const StrW& section, const StrW& name, int32_t count, const float* elements) override;
    void WriteFloat2(const StrW& section, const StrW& name, const SFloat2& value) override;
    void WriteFloat3(const StrW& section, const StrW& name, const SFloat3& value) override;
    void WritePoint2(const StrW& section, const StrW& name, const SDouble2& value) override;
    void WritePoint3(const StrW& section, const StrW& name, const SDouble3& value) override;
    void WriteGUID(const StrW& section, const StrW& name, const GUID& value) override;
    void WriteGUIDArray(const StrW& section, const StrW& name, int32_t count, const GUID* elements) override;
    void WriteInt64(const StrW& section, const StrW& name, int64_t value) override;
    void WriteInteger(const StrW& section, const StrW& name, int32_t value) override;
    // A value that exists already gets the new text; no second value of that name is added.
    void WriteString(const StrW& section, const StrW& name, const StrW& text) override;
    void WriteTime(const StrW& section, const StrW& name, DateTime value) override;
    void WriteVersion(const StrW& section, const StrW& name, uint32_t value) override;

    // The error that ended loading (0x10000 missing, 0x10005 parse error or a NUL with more than
    // padding behind it, the stream's error, 0x10028 too large); 0 when it loaded whole or for a new
    // file.
    int32_t GetLoadError() const { return loadError; }
    // Loading from bytes as read from a file (unmasked in place when they carry the scramble tag);
    // the open constructor reads the file and calls this.
    void LoadFromBytes(uint8_t* bytes, int64_t size);
    const StrW& GetErrorText() const { return errorText; }
    bool IsModified() const { return modified; }

    uint8_t* arrayBuffer = nullptr; // library heap; the elements of the last array read
    size_t arrayBufferSize = 0;     // bytes
    bool scrambled = false;
    StrW errorText; // the last parse error's message; empty when none
    StrW fileName;
    CSortedStrWList<CIniSection> sections;
    bool modified = false;
    bool readOnly = false;
    int32_t lastSection = -1; // index in sections of the section found last; -1 for none

private:
    void Load();
    void Parse(const char16_t* text);
    CIniSection* FindSection(const StrW& section);
    CIniValue* FindValue(const StrW& section, const StrW& name);
    void CheckWritable() const;
    // The stored text of a value, empty when missing; true when the text is not empty.
    bool Fetch(const StrW& section, const StrW& name, StrW& text);
    // Copies `bytes` bytes into the work block, enlarged when smaller.
    void* FillArrayBuffer(const void* source, size_t bytes);

    int32_t loadError = 0;
};

// Library heap; null only when the heap cannot supply the object.
CMervaleIniFile* MervaleIniFileNew(const StrW& name, const StrW& headerText);
CMervaleIniFile* MervaleIniFileLoad(const StrW& name, bool readOnly);
