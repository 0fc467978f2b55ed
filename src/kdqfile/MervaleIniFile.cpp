// CMervaleIniFile: loading, parsing, lookups, changes and saving.
#include "kdqfile/MervaleIniFile.h"

#include "kdqfile/IniOrder.h"
#include "kdqfile/IniScramble.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/core/Languages.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/Files.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/text/TextHelpers.h"
#include "korvanel/foundation/Languages.h"
#include "platform/FileSystem.h"

#include <cstring>
#include <new>

namespace {

constexpr char16_t kCR = 0x0D;
constexpr char16_t kLF = 0x0A;
// bytes; larger files are refused (0x10028) rather than read into one block
constexpr int64_t kMaxIniFileSize = 256ll << 20;

bool IsLineEnd(char16_t c) { return c == kCR || c == kLF; }

// Units from `start` up to the first of the stop units or the end, blanks removed at both ends.
StrW TakeUntil(const char16_t*& cursor, bool (*stops)(char16_t)) {
    const char16_t* start = cursor;
    while (*cursor && !stops(*cursor))
        ++cursor;
    StrW text(start, int32_t(cursor - start));
    text.Trim();
    return text;
}

bool EndsSectionName(char16_t c) { return IsLineEnd(c) || c == u']'; }
bool EndsValueName(char16_t c) { return IsLineEnd(c) || c == u'='; }

// True when TakeUntil with these stops would give the text back whole: no stop and no NUL (the end
// of the loaded text) inside, no blank at either end for Trim to remove.
bool TakesBackWhole(const StrW& text, bool (*stops)(char16_t)) {
    for (int32_t i = 0; i < text.length; ++i)
        if (text.chars[i] == 0 || stops(text.chars[i]))
            return false;
    return text.Trimmed().length == text.length;
}

// The load's own rules run backwards: what the save writes for these must parse into exactly them.
// A value name follows a skip of white space, so it must not start with white space, nor with "[",
// which would open a section.
void CheckEntry(const StrW& section, const StrW& name, const StrW& text) {
    bool sectionOk = section.length > 0 && TakesBackWhole(section, EndsSectionName);
    bool nameOk = name.length > 0 && !IsWhiteSpaceChar(name.chars[0]) && name.chars[0] != u'[' &&
                  TakesBackWhole(name, EndsValueName);
    bool textOk = TakesBackWhole(text, IsLineEnd);
    if (!sectionOk || !nameOk || !textOk)
        throw CException(u"Invalid INI name or text");
}

void AppendUtf16(CMemoryStream& stream, const StrW& text, int32_t* error) {
    // UTF-16 little-endian: the units as they are on this little-endian platform, written explicitly.
    int32_t bytes = text.length * 2;
    uint8_t* block = static_cast<uint8_t*>(MemMgrHeapAllocOrThrow(size_t(bytes > 0 ? bytes : 1)));
    for (int32_t i = 0; i < text.length; ++i) {
        block[2 * i] = uint8_t(text.chars[i]);
        block[2 * i + 1] = uint8_t(text.chars[i] >> 8);
    }
    stream.Write(block, bytes, error);
    MemMgrHeapFree(block);
}

// `count` UTF-16 units, the high byte of each first when `bigEndian`.
StrW Utf16Units(const uint8_t* bytes, int64_t count, bool bigEndian) {
    const int high = bigEndian ? 0 : 1;
    StrW text;
    text.SetLength(int32_t(count), false);
    for (int64_t i = 0; i < count; ++i)
        text.chars[i] = char16_t(bytes[2 * i + high] << 8 | bytes[2 * i + 1 - high]);
    return text;
}

// The text of a loaded file by its byte-order mark: UTF-16 either way, UTF-8, else the ANSI page.
StrW DecodeText(const uint8_t* bytes, int64_t size) {
    if (size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
        return Utf16Units(bytes + 2, (size - 2) / 2, bytes[0] == 0xFE);
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return size > 3 ? StrW(reinterpret_cast<const char*>(bytes + 3), int32_t(size - 3), 65001) : StrW();
    return size > 0 ? StrW(reinterpret_cast<const char*>(bytes), int32_t(size), 1252) : StrW();
}

// True when a NUL unit stands before something other than NULs and white space.
bool HidesTextBehindNul(const StrW& text) {
    int32_t i = 0;
    while (i < text.length && text.chars[i] != 0)
        ++i;
    for (; i < text.length; ++i)
        if (text.chars[i] != 0 && !IsWhiteSpaceChar(text.chars[i]))
            return true;
    return false;
}

StrW LanguageName(int32_t language) {
    const char16_t* name = LanguageToStr(language);
    return StrW(name ? name : u"");
}

} // namespace

CIniSection::CIniSection(const StrW& sectionName) : name(sectionName) { values.ownsObjects = true; }

CMervaleIniFile::CMervaleIniFile(const StrW& name, const StrW& headerText) : fileName(name) {
    sections.ownsObjects = true;
    modified = true;
    if (headerText.length > 0)
        WriteString(StrW(u"Header"), StrW(u"Header"), headerText);
}

CMervaleIniFile::CMervaleIniFile(const StrW& name, bool readOnlyFlag) : fileName(name), readOnly(readOnlyFlag) {
    sections.ownsObjects = true;
    Load();
}

CMervaleIniFile::~CMervaleIniFile() {
    // A file that exists but did not load whole would be overwritten by what little was read.
    bool loadedWhole = loadError == 0 || loadError == kErrorFileNotFound;
    if (modified && !readOnly && loadedWhole) {
        int32_t ignored = 0;
        try {
            Save(&ignored);
        } catch (...) {
            // a destructor reports nothing; the file stays as it was
        }
    }
    MemMgrHeapFree(arrayBuffer);
}

void CMervaleIniFile::Load() {
    scrambled = false;
    int32_t error = 0;
    uint32_t attributes = files::FileGetAttributes(&fileName, &error);
    if (error || (attributes & platform::kAttrDirectory)) {
        loadError = kErrorFileNotFound;
        return;
    }
    CFileStream stream(fileName, kFileOpenRead, &error);
    if (error) {
        loadError = error;
        return;
    }
    int64_t size = stream.GetSize();
    if (size > kMaxIniFileSize) {
        loadError = files::kErrTooLarge;
        return;
    }
    uint8_t* block = static_cast<uint8_t*>(MemMgrHeapAllocOrThrow(size_t(size) + 1));
    int32_t got = stream.Read(block, int32_t(size), &error);
    if (error || got != size) {
        MemMgrHeapFree(block);
        loadError = error ? error : files::kErrReadShort;
        return;
    }
    block[size] = 0;
    try {
        LoadFromBytes(block, size);
    } catch (...) {
        MemMgrHeapFree(block);
        throw;
    }
    MemMgrHeapFree(block);
}

void CMervaleIniFile::LoadFromBytes(uint8_t* bytes, int64_t size) {
    const uint8_t* content = bytes;
    int64_t contentSize = size;
    if (size >= int64_t(kIniScrambleTagSize) && std::memcmp(bytes, kIniScrambleTag, kIniScrambleTagSize) == 0) {
        content = bytes + kIniScrambleTagSize;
        contentSize = size - int64_t(kIniScrambleTagSize);
        IniScrambleBytes(bytes + kIniScrambleTagSize, size_t(contentSize));
        scrambled = true;
    }
    StrW text = DecodeText(content, contentSize);
    Parse(text.chars);
    // The parse ends at the first NUL as at the end of the text. Padding of NULs and white space
    // loses nothing; anything else behind it would be dropped without a word, so it is an error.
    if (loadError == 0 && HidesTextBehindNul(text)) {
        errorText = u"Unexpected NUL character";
        loadError = kErrorFileRead;
    }
}

void CMervaleIniFile::Parse(const char16_t* cursor) {
    // Entries are appended in file order (the lists' add by characters appends) and put in name
    // order once, when the parse ends for whatever reason: inserting each at its place moved the tail
    // of the list every time, quadratic for names that arrive in descending order.
    struct SortOnExit {
        CSortedStrWList<CIniSection>& sections;
        ~SortOnExit() {
            IniSortByName(sections);
            for (int32_t i = 0; i < sections.count; ++i)
                IniSortByName(sections.Object(i)->values);
        }
    } sortOnExit{sections};
    lastSection = -1;
    auto fail = [&](const char16_t* message) {
        errorText = message;
        loadError = kErrorFileRead;
    };
    SkipWhiteSpace(cursor);
    while (*cursor) {
        if (*cursor != u'[')
            return fail(u"\"[\" expected");
        ++cursor;
        StrW sectionName = TakeUntil(cursor, EndsSectionName);
        if (sectionName.length == 0)
            return fail(u"Section name expected");
        if (*cursor != u']')
            return fail(u"\"]\" expected");
        ++cursor;
        SkipWhiteSpace(cursor);
        CIniSection* section = new CIniSection(sectionName);
        try {
            sections.Add(sectionName.chars, sectionName.length, section);
        } catch (...) {
            delete section;
            throw;
        }
        while (*cursor && *cursor != u'[') {
            StrW name = TakeUntil(cursor, EndsValueName);
            if (name.length == 0)
                return fail(u"Value name expected");
            if (*cursor != u'=')
                return fail(u"\"=\" expected");
            ++cursor;
            StrW text = TakeUntil(cursor, IsLineEnd);
            SkipWhiteSpace(cursor);
            CIniValue* value = new CIniValue(name, text);
            try {
                section->values.Add(name.chars, name.length, value);
            } catch (...) {
                delete value;
                throw;
            }
        }
    }
}

void CMervaleIniFile::CheckWritable() const {
    if (readOnly)
        throw CException(u"File is read-only.");
}

CIniSection* CMervaleIniFile::FindSection(const StrW& section) {
    if (lastSection >= 0 && lastSection < sections.count && sections.Name(lastSection).Equals(section))
        return sections.Object(lastSection);
    int32_t index;
    if (!sections.Find(section, &index))
        return nullptr;
    lastSection = index;
    return sections.Object(index);
}

CIniValue* CMervaleIniFile::FindValue(const StrW& section, const StrW& name) {
    CIniSection* found = FindSection(section);
    if (!found)
        return nullptr;
    int32_t index;
    return found->values.Find(name, &index) ? found->values.Object(index) : nullptr;
}

void CMervaleIniFile::DeleteSection(const StrW& section) {
    CheckWritable();
    int32_t index;
    if (!sections.Find(section, &index))
        return;
    sections.RemoveAt(index);
    lastSection = -1;
    modified = true;
}

void CMervaleIniFile::DeleteValue(const StrW& section, const StrW& name) {
    CheckWritable();
    CIniSection* found = FindSection(section);
    int32_t index;
    if (!found || !found->values.Find(name, &index))
        return;
    found->values.RemoveAt(index);
    modified = true;
}

void CMervaleIniFile::GetDescription(int32_t language, bool exact, StrW& out) {
    if (language == 0)
        language = kLanguageEnglish;
    StrW section(u"Description");
    ReadString(section, LanguageName(language), out, StrW());
    if (out.length > 0 || exact)
        return;
    for (int32_t id = kLanguageEnglish; id <= kLanguageSwedish && out.length == 0; ++id)
        ReadString(section, LanguageName(id), out, StrW());
}

bool CMervaleIniFile::IsScrambled() { return scrambled; }

const StrW& CMervaleIniFile::GetFileName() { return fileName; }

void CMervaleIniFile::ReadValueNames(const StrW& section, CStrWList<void>& list) {
    list.SetCapacity(0);
    CIniSection* found = FindSection(section);
    if (!found)
        return;
    for (int32_t i = 0; i < found->values.count; ++i)
        list.Add(found->values.Name(i), nullptr);
}

void CMervaleIniFile::ReadSectionNames(CStrWList<void>& list) {
    list.SetCapacity(0);
    for (int32_t i = 0; i < sections.count; ++i)
        list.Add(sections.Name(i), nullptr);
}

void CMervaleIniFile::ReadValueTexts(const StrW& section, CStrWList<void>& list) {
    list.SetCapacity(0);
    CIniSection* found = FindSection(section);
    if (!found)
        return;
    for (int32_t i = 0; i < found->values.count; ++i)
        list.Add(found->values.Object(i)->text, nullptr);
}

void CMervaleIniFile::ReadString(const StrW& section, const StrW& name, StrW& out, const StrW& defaultValue) {
    if (!StrWIsLibraryRecord(&out))
        return;
    out = defaultValue;
    if (CIniValue* value = FindValue(section, name))
        out = value->text;
}

bool CMervaleIniFile::Save(int32_t* error) {
    int32_t local = 0;
    if (!error)
        error = &local;
    *error = 0;
    CheckWritable();
    CMemoryStream content;
    const uint8_t mark[2] = {0xFF, 0xFE};
    content.Write(mark, 2, error);
    for (int32_t s = 0; s < sections.count && *error == 0; ++s) {
        const CIniSection* section = sections.Object(s);
        StrW text = u"[" + section->name + u"]\r\n";
        for (int32_t v = 0; v < section->values.count; ++v) {
            const CIniValue* value = section->values.Object(v);
            text += value->name + u" = " + value->text + u"\r\n";
        }
        text += u"\r\n";
        AppendUtf16(content, text, error);
    }
    if (*error)
        return false;
    if (scrambled)
        IniScrambleBytes(content.GetData(), size_t(content.GetSize()));
    CFileStream file(fileName, kFileOpenCreate, error);
    if (*error)
        return false;
    int32_t size = int32_t(content.GetSize());
    bool written = true;
    if (scrambled)
        written = file.Write(kIniScrambleTag, int32_t(kIniScrambleTagSize), error) == int32_t(kIniScrambleTagSize);
    if (written && *error == 0)
        written = file.Write(content.GetData(), size, error) == size;
    if (!written || *error) {
        if (*error == 0)
            *error = files::kErrWriteShort;
        file.deleteOnClose = true; // drops the new file; the old one stays
        return false;
    }
    if (!file.Close(error))
        return false;
    modified = false;
    return true;
}

bool CMervaleIniFile::SectionExists(const StrW& section) {
    int32_t index;
    return sections.Find(section, &index);
}

void CMervaleIniFile::SetDescription(int32_t language, const StrW& text) {
    if (language < kLanguageEnglish || language > kLanguageSwedish)
        return;
    StrW section(u"Description");
    StrW name = LanguageName(language);
    DeleteValue(section, name);
    if (text.length > 0)
        WriteString(section, name, text);
}

void CMervaleIniFile::SetScrambled(bool flag) {
    CheckWritable();
    if (flag == scrambled)
        return;
    scrambled = flag;
    modified = true;
}

void CMervaleIniFile::SetFileName(const StrW& name) {
    CheckWritable();
    if (name.Equals(fileName))
        return;
    fileName = name;
    modified = true;
}

bool CMervaleIniFile::ValueExists(const StrW& section, const StrW& name) { return FindValue(section, name) != nullptr; }

void CMervaleIniFile::WriteString(const StrW& section, const StrW& name, const StrW& text) {
    CheckWritable();
    CheckEntry(section, name, text);
    CIniSection* found = FindSection(section);
    if (!found) {
        found = new CIniSection(section);
        try {
            sections.Add(section, found);
        } catch (...) {
            delete found;
            throw;
        }
        lastSection = -1; // indexes behind the new section moved
    }
    int32_t index;
    if (found->values.Find(name, &index)) {
        found->values.Object(index)->text = text;
    } else {
        CIniValue* value = new CIniValue(name, text);
        try {
            found->values.Add(name, value);
        } catch (...) {
            delete value;
            throw;
        }
    }
    modified = true;
}

CMervaleIniFile* MervaleIniFileNew(const StrW& name, const StrW& headerText) {
    return ObjectCreate<CMervaleIniFile>(name, headerText);
}

CMervaleIniFile* MervaleIniFileLoad(const StrW& name, bool readOnly) {
    return ObjectCreate<CMervaleIniFile>(name, readOnly);
}
