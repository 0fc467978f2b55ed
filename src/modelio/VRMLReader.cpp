// The VRML 97 reader: header, statements, nodes and their bodies, field values, routes and errors.
#include "modelio/VRMLReader.h"

#include "modelio/VRMLNodes.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/MemMgr.h"
#include "foundation/io/FileStream.h"
#include "foundation/text/NumberText.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>

namespace {

// Only the ASCII digits count, so a unit that passes can be narrowed to char and turned into its
// value by subtracting u'0'.
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A keyword counts only when one of these four units follows it. A comma, a '#' or the end of the
// text does not end it, and the word is then treated as an ordinary identifier.
bool IsKeywordEnd(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

// Length of the identifier at p, 0 when none starts there.
int32_t IdentLength(const char16_t* p) {
    // A sign or a digit cannot start an identifier, because that would make it look like a number;
    // inside one they are accepted wherever VRMLIsIdentChar allows them.
    char16_t c = *p;
    if (!VRMLIsIdentChar(c) || c == u'+' || c == u'-' || IsDigit(c))
        return 0;
    int32_t n = 1;
    while (VRMLIsIdentChar(p[n]))
        ++n;
    return n;
}

// Matches the whole identifier, not a prefix. If the word is shorter, its zero unit differs from p
// and ends the loop before anything past it is read; if it is longer, the last test fails, as for
// "USE" against "USED", where word[3] is 'D'.
bool IdentIs(const char16_t* p, int32_t length, const char16_t* word) {
    int32_t i = 0;
    for (; i < length; ++i)
        if (word[i] != p[i])
            return false;
    return word[i] == 0;
}

// ReadFieldType takes the type number from the position here plus one, so the order must follow
// the kVRML type constants from kVRMLSFBool to kVRMLMFVec3f.
const char16_t* const kFieldTypeNames[] = {
    u"SFBool", u"SFColor", u"MFColor", u"SFFloat", u"MFFloat", u"SFInt32", u"MFInt32", u"SFNode", u"MFNode",
    u"SFRotation", u"MFRotation", u"SFString", u"MFString", u"SFTime", u"MFTime", u"SFVec2f", u"MFVec2f",
    u"SFVec3f", u"MFVec3f"};
// This catches a name added or removed on one side only; two names in swapped order would still
// compile.
static_assert(sizeof(kFieldTypeNames) / sizeof(kFieldTypeNames[0]) == kVRMLMFVec3f);

// Indexed by error number minus one, in the order of the error constants; VRMLSyntaxMessage does
// the lookup.
const char16_t* const kMessages[] = {
    u"Identifier expected", u"Unknown node type", u"Unknown type identifier", u"Undeclared identifier",
    u"'{' expected", u"']' expected", u"'[' expected", u"'.' expected", u"Number expected",
    u"Unknown property", u"Type mismatch", u"string expected", u"Boolean expected", u"'TO' expected",
    u"'PROTO' found. Prototypes are not supported.", u"'EXTERNPROTO' found. Prototypes are not supported.",
    u"Nodes nested too deeply", u"Node used inside its own definition"};
static_assert(sizeof(kMessages) / sizeof(kMessages[0]) == kVRMLCyclicUse);

// Storage for a declared field's value, which is read and dropped.
struct STemporaryValue {
    bool b = false;
    float f = 0;
    int32_t i = 0;
    double t = 0;
    SFloat2 v2{};
    SFloat3 v3{};
    SFloat4 r{};
    StrW s;
    // Not owned here: a node read into this pointer was made by NewNode, which put it into
    // allNodes.
    CVRMLNode* node = nullptr;
    CItemArray<float> floats;
    CItemArray<int32_t> ints;
    CItemArray<double> times;
    CItemArray<SFloat2> vec2s;
    CItemArray<SFloat3> vec3s;
    CItemArray<SFloat4> rotations;
    CVRMLNodeList nodes;
    CVRMLStringList strings;

    // Returns the member whose C++ type is the one ReadValue casts to for the same type number, so
    // the two switches must change together. Colours share the vector members because both are
    // read as SFloat3. The default serves kVRMLMFString, the one type without a case of its own.
    void* For(int32_t type) {
        switch (type) {
        case kVRMLSFBool: return &b;
        case kVRMLSFFloat: return &f;
        case kVRMLSFInt32: return &i;
        case kVRMLSFTime: return &t;
        case kVRMLSFVec2f: return &v2;
        case kVRMLSFVec3f: case kVRMLSFColor: return &v3;
        case kVRMLSFRotation: return &r;
        case kVRMLSFString: return &s;
        case kVRMLSFNode: return &node;
        case kVRMLMFFloat: return &floats;
        case kVRMLMFInt32: return &ints;
        case kVRMLMFTime: return &times;
        case kVRMLMFVec2f: return &vec2s;
        case kVRMLMFVec3f: case kVRMLMFColor: return &vec3s;
        case kVRMLMFRotation: return &rotations;
        case kVRMLMFNode: return &nodes;
        default: return &strings;
        }
    }
};

// The decimal exponent of the leading digit of a number token whose conversion left the range:
// at least 0 means it overflowed, below 0 that it fell to zero.
int64_t LeadingExponent(const char* s, size_t n) {
    size_t i = 0;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    // Digits are numbered from the left across the point, leading zeros included; firstNonZero
    // stays -1 while only zeros have been seen.
    int64_t intDigits = 0, digitIndex = 0, firstNonZero = -1;
    bool point = false;
    for (; i < n && s[i] != 'e' && s[i] != 'E'; ++i) {
        if (s[i] == '.') {
            point = true;
            continue;
        }
        if (!point)
            ++intDigits;
        if (s[i] != '0' && firstNonZero < 0)
            firstNonZero = digitIndex;
        ++digitIndex;
    }
    // A mantissa of zeros alone is zero whatever its exponent, so it is reported on the side that
    // fell to zero.
    if (firstNonZero < 0)
        return -1;
    int64_t exponent = 0;
    if (i < n) {
        ++i;
        bool negative = i < n && s[i] == '-';
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        // The exponent stops growing once it reaches 100000000, so a very long run of exponent
        // digits cannot overflow. The characters are taken for digits without a test, since
        // ScanDecimal has already checked the token.
        for (; i < n; ++i)
            exponent = exponent < 100000000 ? exponent * 10 + (s[i] - '0') : exponent;
        if (negative)
            exponent = -exponent;
    }
    // For "0.00123e5" there is one integer digit, the first non-zero digit has index 3 and the
    // exponent is 5: 1 - 1 - 3 + 5 = 2, which fits the value 1.23e2.
    return intDigits - 1 - firstNonZero + exponent;
}

// The length of a valid UTF-8 sequence at b (n bytes left) and its code point; 0 when invalid.
int32_t DecodeUtf8(const uint8_t* b, int64_t n, uint32_t& c) {
    uint8_t b0 = b[0];
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    // Lead bytes from 0x80 to 0xC1 give 0: they are continuation bytes, or 0xC0 and 0xC1, which
    // could only begin an overlong form of an ASCII character.
    int32_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
    // A sequence cut off by the end of the buffer also returns 0, just like a malformed one.
    // ReadText has to tell the two apart by how many bytes are left.
    if (length == 0 || length > n || b0 > 0xF4)
        return 0;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    // For E2 82 AC, c goes from 0x2 to 0x82 to 0x20AC.
    c = b0 & (0x7F >> length);
    for (int32_t i = 1; i < length; ++i) {
        if ((b[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b[i] & 0x3F);
    }
    static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, values beyond Unicode's last code point and encoded surrogates,
    // which would otherwise put lone surrogate units into the UTF-16 text.
    if (c < kMin[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

// Clinger's fast path (W. D. Clinger, "How to Read Floating Point Numbers Accurately", PLDI 1990):
// a decimal whose digits form an integer exact in T, scaled by a power of ten also exact in T, is
// one correctly rounded multiplication or division, the same value a full conversion gives. Float:
// mantissa below 2^24 and powers up to 10^10 (5^10 < 2^24); double: 2^53 and 10^22. False for every
// other token (long mantissas, large exponents), which takes the full conversion.
template <class T>
struct SDecimalLimits;
template <>
struct SDecimalLimits<float> {
    static constexpr uint64_t kMantissaEnd = uint64_t(1) << 24;
    static constexpr int32_t kMaxPower = 10;
};
template <>
struct SDecimalLimits<double> {
    static constexpr uint64_t kMantissaEnd = uint64_t(1) << 53;
    static constexpr int32_t kMaxPower = 22;
};

// Indexed by the absolute value of the scale. The 23 entries reach the double limit of 22; float
// uses only the first 11, which stay exact when cast to float.
constexpr double kExactPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A number token: optional sign, digits, optional point and digits (one digit at least), optional
// exponent with its own digits. One scan finds its end and gathers what the fast path needs.
struct SDecimalToken {
    int32_t length = 0;    // units of the token
    bool negative = false;
    uint64_t mantissa = 0; // the digits without the point; meaningful while digits <= 19
    int32_t digits = 0;    // digits of the mantissa, leading zeros included
    int64_t scale = 0;     // the power of ten of the mantissa's last digit, the exponent included
};

// Looks at the token without moving the reader's cursor; the caller advances by token.length once
// a value has been obtained. On false the token is only partly filled.
bool ScanDecimal(const char16_t* start, SDecimalToken& token) {
    const char16_t* p = start;
    token.negative = *p == u'-';
    if (*p == u'+' || *p == u'-')
        ++p;
    const char16_t* digits = p;
    // A long token may wrap this unsigned value. That does no harm, because FastDecimal looks at
    // the digit count before it uses the mantissa.
    uint64_t mantissa = 0;
    for (; IsDigit(*p); ++p)
        mantissa = mantissa * 10 + uint64_t(*p - u'0');
    const int64_t integerDigits = p - digits;
    int64_t fractionDigits = 0;
    if (*p == u'.') {
        const char16_t* fraction = ++p;
        for (; IsDigit(*p); ++p)
            mantissa = mantissa * 10 + uint64_t(*p - u'0');
        fractionDigits = p - fraction;
    }
    const int64_t allDigits = integerDigits + fractionDigits;
    // One digit on either side of the point is enough, so "5." and ".5" are numbers, while "." and
    // a sign alone are not.
    if (allDigits == 0)
        return false;
    int64_t exponent = 0;
    if (*p == u'e' || *p == u'E') {
        const char16_t* e = p + 1;
        bool down = *e == u'-';
        if (*e == u'+' || *e == u'-')
            ++e;
        // An 'e' without digits after it is not part of the token: "1e" gives a token of length 1,
        // and the 'e' is left for whatever reads next.
        if (IsDigit(*e)) {
            // The capped exponent is still far outside the fast path's range, and the full
            // conversion reads the exponent again from the characters, so the cap never changes a
            // result.
            for (; IsDigit(*e); ++e)
                exponent = exponent < 1000000 ? exponent * 10 + (*e - u'0') : exponent;
            exponent = down ? -exponent : exponent;
            p = e;
        }
    }
    token.length = int32_t(p - start);
    token.mantissa = mantissa;
    token.digits = int32_t(std::min<int64_t>(allDigits, INT32_MAX));
    // "12.50e3" has mantissa 1250, two fraction digits and exponent 3, so the scale is 1 and the
    // value 1250 * 10 = 12500.
    token.scale = exponent - fractionDigits;
    return true;
}

// Leaves value untouched when it returns false, so the caller can go on to the full conversion.
// "-2.5" arrives as mantissa 25 with scale -1 and becomes 25 / 10, then negated.
template <class T>
bool FastDecimal(const SDecimalToken& token, T& value) {
    // 19 digits cannot wrap a 64-bit mantissa; leading zeros count too, so some exact cases fall back.
    if (token.digits > 19 || token.mantissa >= SDecimalLimits<T>::kMantissaEnd)
        return false;
    int64_t scale = token.scale;
    if (scale < -SDecimalLimits<T>::kMaxPower || scale > SDecimalLimits<T>::kMaxPower)
        return false;
    T m = T(token.mantissa);
    T power = T(kExactPowers[scale < 0 ? -scale : scale]);
    // A negative scale divides by the positive power, because 0.1 and its like are not exact in
    // binary and multiplying by them would round twice.
    T result = scale < 0 ? m / power : m * power;
    // The sign is applied last, so "-0" keeps its negative zero; the mantissa itself is unsigned.
    value = token.negative ? -result : result;
    return true;
}

} // namespace

// Numbers outside the table, 0 included, give an empty string, so a caller may pass any value.
const char16_t* VRMLSyntaxMessage(int32_t number) {
    return number >= 1 && number <= kVRMLCyclicUse ? kMessages[number - 1] : u"";
}

// Parses "ROUTE node.event TO node.event". The caller must already have matched the keyword with
// AtKeyword, since its five units are skipped unchecked. A constructor has no return value, so
// success is known only from *error.
CVRMLRoute::CVRMLRoute(CVRMLReader& reader, int32_t* error) {
    *error = 0;
    reader.Advance(5);
    reader.SkipSpace();
    CVRMLNode* node = nullptr;
    StrW event;
    // The node must have been defined by a DEF earlier in the text, since the lookup sees only
    // names registered so far.
    if (!reader.ReadNodeReference(&node, error) || !reader.ExpectPeriod(error))
        return;
    if (!reader.ReadIdentifier(event)) {
        reader.SetError(kVRMLIdentifierExpected, error);
        return;
    }
    // ReadIdentifier has already skipped the space after the event name, so the cursor stands on
    // the next token. Testing the first unit first keeps the second read inside the text when the
    // text ends here.
    if (reader.cursor[0] != u'T' || reader.cursor[1] != u'O') {
        reader.SetError(kVRMLToExpected, error);
        return;
    }
    reader.Advance(2);
    reader.SkipSpace();
    if (!reader.ReadNodeReference(&node, error) || !reader.ExpectPeriod(error))
        return;
    if (!reader.ReadIdentifier(event))
        reader.SetError(kVRMLIdentifierExpected, error);
}

CVRMLReader::CVRMLReader(const StrW& fileName, int32_t* error) : names(false) {
    *error = 0;
    // allNodes is the owner of the nodes that NewNode makes. Root lists, fields and DEF lookups
    // only point at them, which is what lets several USEs share one node.
    allNodes.ownsItems = true;
    routes.ownsItems = true;
    // Set before the early returns, so the cursor points at the text even when the file cannot be
    // opened.
    cursor = text.chars;
    CFileStream stream(fileName, kFileOpenRead, error);
    if (*error)
        return;
    int64_t size = stream.GetSize();
    if (size >= INT32_MAX) {
        *error = kErrorFileFormat; // the UTF-16 text could not be held
        return;
    }
    if (ReadText(stream, size, error))
        ParseText(error);
}

// Decodes the file block by block into a text of one unit per byte, the most it can need; only a
// file with multi-byte characters is cut to its length afterwards. No copy of the whole file's bytes
// is held beside the text.
bool CVRMLReader::ReadText(CFileStream& stream, int64_t size, int32_t* error) {
    constexpr int32_t kBlock = 1 << 20;
    char* block = static_cast<char*>(MemMgrHeapAlloc(kBlock));
    if (!block) {
        *error = kErrorOutOfMemory;
        return false;
    }
    // One unit per byte is always enough: sequences of one to three bytes give one unit, four
    // bytes give a pair, and an invalid byte gives one replacement unit.
    text.SetLength(int32_t(size), false);
    char16_t* out = text.chars;
    char16_t* const limit = text.chars + size;
    int32_t kept = 0; // bytes of a sequence cut by the block's end, moved to its start
    int64_t left = size;
    while (left > 0 || kept > 0) {
        // New bytes go behind the kept ones, so a sequence split between two reads becomes
        // contiguous again. With nothing left to read, n is 0 and only the kept bytes are handled.
        int32_t n = left > 0 ? stream.Read(block + kept, int32_t(std::min<int64_t>(kBlock - kept, left)), error) : 0;
        if (*error)
            break;
        if (n <= 0)
            left = 0; // the file ended early: decode what is there
        left -= n;
        int32_t end = kept + n, i = 0;
        const uint8_t* b = reinterpret_cast<const uint8_t*>(block);
        while (i < end && out < limit) {
            // Runs of ASCII, most of a model file, widen sixteen bytes at a time.
            while (end - i >= 16 && limit - out >= 16) {
                uint8_t bytes[16]; // a local copy: the block's bytes could alias the text for the compiler
                std::memcpy(bytes, b + i, 16);
                uint64_t words[2];
                std::memcpy(words, bytes, 16);
                // The mask tests the top bit of all sixteen bytes at once. A block with any
                // non-ASCII byte goes to the single-character path below, which returns here after
                // each character.
                if ((words[0] | words[1]) & 0x8080808080808080ull)
                    break;
                for (int32_t k = 0; k < 16; ++k)
                    out[k] = bytes[k];
                out += 16;
                i += 16;
            }
            // The fast loop may have used up exactly the last byte or unit; without this test b[i]
            // would be read past the valid bytes.
            if (i == end || out == limit)
                break;
            if (b[i] < 0x80) {
                *out++ = b[i++];
                continue;
            }
            uint32_t c = 0;
            int32_t length = DecodeUtf8(b + i, end - i, c);
            // If the block ends in E2 82 and the next one starts with AC, the two bytes are kept
            // and decode as U+20AC on the next round. Four or more bytes at hand mean the sequence
            // is really invalid, and so does a file with nothing left.
            if (length == 0 && left > 0 && end - i < 4)
                break; // possibly a sequence that the next block completes
            if (length == 0) {
                *out++ = 0xFFFD;
                // Only one byte is skipped, so decoding picks up again at the very next byte and a
                // valid character after a bad one is not lost.
                ++i;
            } else if (c >= 0x10000) {
                *out++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
                *out++ = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
                i += length;
            } else {
                *out++ = char16_t(c);
                i += length;
            }
        }
        kept = end - i;
        // memmove rather than memcpy, because the kept bytes may overlap their new place at the
        // start of the block.
        std::memmove(block, block + i, size_t(kept));
        // Without this the loop condition would stay true on the kept bytes and the loop would not
        // end.
        if (left <= 0 && kept > 0 && n <= 0)
            kept = 0; // nothing more will come for the cut bytes
    }
    // Errors inside the loop break instead of returning, so the block is freed on that path too.
    MemMgrHeapFree(block);
    if (*error)
        return false;
    int32_t units = int32_t(out - text.chars);
    *out = 0;
    if (units < text.length)
        text.KeepLeft(units);
    // The cursor set in the constructor belonged to the text as it was before its length was set,
    // so it is taken anew.
    cursor = text.chars;
    return true;
}

CVRMLReader::CVRMLReader(const char* bytes, int64_t byteCount, int32_t* error) : names(false) {
    *error = 0;
    allNodes.ownsItems = true;
    routes.ownsItems = true;
    cursor = text.chars;
    // The same limit as for files: the text's length is an int32_t.
    if (byteCount >= INT32_MAX) {
        *error = kErrorFileFormat;
        return;
    }
    Parse(bytes, byteCount, error);
}

CVRMLReader::~CVRMLReader() = default;

// UTF-8 to UTF-16 straight into the text's buffer: one pass to count, one to write. A byte that
// starts no valid sequence becomes U+FFFD.
static void Utf8ToText(const char* bytes, int64_t byteCount, StrW& text) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes);
    int64_t units = 0;
    uint32_t c = 0;
    for (int64_t i = 0; i < byteCount;) {
        if (b[i] < 0x80) { // the common case, without the decoder
            ++units;
            ++i;
            continue;
        }
        // This counting must take the same steps as the writing pass below, because the buffer
        // gets exactly this many units: two for a four-byte sequence, one for anything else, and a
        // step of one byte when n is 0.
        int32_t n = DecodeUtf8(b + i, byteCount - i, c);
        units += n == 4 ? 2 : 1;
        i += n ? n : 1;
    }
    text.SetLength(int32_t(units), false);
    char16_t* out = text.chars;
    for (int64_t i = 0; i < byteCount;) {
        if (b[i] < 0x80) {
            *out++ = b[i++];
            continue;
        }
        int32_t n = DecodeUtf8(b + i, byteCount - i, c);
        if (n == 0) {
            *out++ = 0xFFFD;
            ++i;
            continue;
        }
        // Code points from U+10000 up become a surrogate pair: U+1F600 leaves 0xF600 after the
        // subtraction, whose upper part 0x3D gives D83D and whose lower ten bits 0x200 give DE00.
        if (c >= 0x10000) {
            *out++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            *out++ = char16_t(c);
        }
        i += n;
    }
    *out = 0;
}

void CVRMLReader::Parse(const char* bytes, int64_t byteCount, int32_t* error) {
    // With no bytes the text stays empty and ParseText reports a file format error, since the
    // header is missing.
    if (byteCount > 0)
        Utf8ToText(bytes, byteCount, text);
    ParseText(error);
}

// Whether the text at p begins with the word (a zero unit in the text ends it first).
static bool StartsWith(const char16_t* p, const char16_t* word) {
    for (; *word; ++p, ++word)
        if (*p != *word)
            return false;
    return true;
}

// Needs the complete text in place. Header faults set only the error code; line, column and
// message exist only for syntax errors, which go through SetError. Root nodes read before an error
// stay in rootNodes.
void CVRMLReader::ParseText(int32_t* error) {
    cursor = text.chars;
    // The length of "#VRML V2.0 " with its closing space, so the cursor lands on the encoding
    // name.
    constexpr int32_t kHeaderLength = 11;
    if (!StartsWith(cursor, u"#VRML V2.0 ")) {
        *error = StartsWith(cursor, u"#VRML V1.0 ") ? int32_t(kErrorVRMLVersion) : int32_t(kErrorFileFormat);
        return;
    }
    cursor += kHeaderLength;
    // The units are compared in order and the first mismatch stops the test, so a text that ends
    // early is not read past its zero unit.
    if (!(cursor[0] == u'u' && cursor[1] == u't' && cursor[2] == u'f' && cursor[3] == u'8')) {
        *error = kErrorFileFormat;
        return;
    }
    // Whatever follows the encoding name on the header line is dropped as a comment.
    while (*cursor && *cursor != u'\r' && *cursor != u'\n')
        ++cursor;
    SkipSpace();
    ReadStatements(rootNodes, false, error);
}

// Commas count as white space, so "1, 2, 3" and "1 2 3" read alike. The token readers call this
// after each token they take, so the next one can test *cursor directly. A '#' inside a string is
// not affected, because ReadSFString scans its own characters.
bool CVRMLReader::SkipSpace() {
    const char16_t* start = cursor;
    for (;;) {
        char16_t c = *cursor;
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u',') {
            ++cursor;
        } else if (c == u'#') {
            while (*cursor && *cursor != u'\r' && *cursor != u'\n')
                ++cursor;
        } else {
            break;
        }
    }
    return cursor != start;
}

// Looks ahead without moving the cursor. The test of the unit after the word matters in node
// bodies: at "fieldOfView" the word "field" matches, but 'O' follows, so it is read as a field
// name.
bool CVRMLReader::AtKeyword(const char16_t* word) const {
    int32_t i = 0;
    for (; word[i]; ++i)
        if (cursor[i] != word[i])
            return false;
    return IsKeywordEnd(cursor[i]);
}

// Returns false without setting an error, so the caller picks the message. The name is appended to
// out; pass an empty string to get the name alone.
bool CVRMLReader::ReadIdentifier(StrW& out) {
    int32_t n = IdentLength(cursor);
    if (n == 0)
        return false;
    out.Append(StrW(cursor, n));
    cursor += n;
    SkipSpace();
    return true;
}

// Always returns false, so callers can return its result directly. The position is that of the
// cursor, which therefore has to stand on the faulty token at the time of the call.
bool CVRMLReader::SetError(int32_t number, int32_t* error) {
    *error = kErrorVRMLSyntax;
    lastErrorNumber = number;
    int32_t line = 1, column = 1;
    for (const char16_t* p = text.chars; p < cursor; ++p) {
        if (*p == u'\n') {
            ++line;
            column = 1;
        } else if (*p != u'\r') {
            ++column;
        }
    }
    lastErrorLine = line;
    lastErrorColumn = column;
    lastErrorText = StrW(u"Syntax error (") + IntToStr(line) + u", " + IntToStr(column) + u"): " +
                    VRMLSyntaxMessage(number);
    return false;
}

bool CVRMLReader::ReadNodeTypeName(int32_t* number, int32_t* error) {
    *error = 0;
    int32_t n = IdentLength(cursor);
    if (n == 0)
        return SetError(kVRMLIdentifierExpected, error);
    // The cursor moves only after the name is known, so the error position points at the unknown
    // name.
    if (!VRMLNodeTypeFromChars(cursor, n, number))
        return SetError(kVRMLUnknownNodeType, error);
    cursor += n;
    SkipSpace();
    return true;
}

bool CVRMLReader::ReadNodeReference(CVRMLNode** node, int32_t* error) {
    *error = 0;
    int32_t n = IdentLength(cursor);
    if (n == 0)
        return SetError(kVRMLIdentifierExpected, error);
    // Finds the most recent DEF of the name before this place in the text. On failure neither
    // *node nor the cursor changes.
    auto found = latestDef.find(std::u16string(cursor, size_t(n)));
    if (found == latestDef.end())
        return SetError(kVRMLUndeclaredIdentifier, error);
    *node = found->second;
    cursor += n;
    SkipSpace();
    return true;
}

bool CVRMLReader::ExpectPeriod(int32_t* error) {
    *error = 0;
    if (*cursor != u'.')
        return SetError(kVRMLPeriodExpected, error);
    ++cursor;
    SkipSpace();
    return true;
}

bool CVRMLReader::ReadFieldType(int32_t* type, int32_t* error) {
    *error = 0;
    int32_t n = IdentLength(cursor);
    if (n == 0)
        return SetError(kVRMLIdentifierExpected, error);
    for (int32_t t = kVRMLSFBool; t <= kVRMLMFVec3f; ++t) {
        if (IdentIs(cursor, n, kFieldTypeNames[t - 1])) {
            *type = t;
            cursor += n;
            SkipSpace();
            return true;
        }
    }
    return SetError(kVRMLUnknownTypeIdentifier, error);
}

// Serves both the top level of the file, without brackets, and the bracketed value of an MFNode
// field, so ROUTE statements may stand among the nodes in either place.
bool CVRMLReader::ReadStatements(CVRMLNodeList& list, bool bracketed, int32_t* error) {
    *error = 0;
    if (bracketed) {
        if (*cursor != u'[')
            return SetError(kVRMLOpenBracketExpected, error);
        ++cursor;
        SkipSpace();
    }
    while (*cursor && *cursor != u']') {
        if (AtKeyword(u"ROUTE")) {
            CVRMLRoute* route = new CVRMLRoute(*this, error);
            // Appended before the error is tested, so that routes owns the object and frees it
            // even when its parsing failed.
            routes.Append(route);
            if (*error)
                return false;
        } else if (AtKeyword(u"PROTO")) {
            return SetError(kVRMLProtoFound, error);
        } else if (AtKeyword(u"EXTERNPROTO")) {
            return SetError(kVRMLExternProtoFound, error);
        } else {
            CVRMLNode* node = nullptr;
            if (!ReadNode(&node, error))
                return *error == 0; // NULL ends the list where it stands
            list.Append(node);
            SkipSpace();
        }
    }
    if (bracketed) {
        // The loop also stops at the end of the text, so a list that was never closed is reported
        // here.
        if (*cursor != u']')
            return SetError(kVRMLCloseBracketExpected, error);
        ++cursor;
        SkipSpace();
    }
    return true;
}

// The node is registered before its body is read, so one abandoned after a syntax error still has
// an owner.
CVRMLNode* CVRMLReader::NewNode(int32_t type) {
    CVRMLNode* node = VRMLNodeCreate(type);
    allNodes.Append(node);
    return node;
}

// Has three outcomes: true with a node; false with *error set; false with *error 0 for NULL, where
// *node is null. Callers that accept NULL must therefore test *error and not the result.
bool CVRMLReader::ReadNode(CVRMLNode** node, int32_t* error) {
    *error = 0;
    *node = nullptr;
    int32_t n = IdentLength(cursor);
    if (n == 0)
        return SetError(kVRMLIdentifierExpected, error);
    if (IdentIs(cursor, n, u"NULL")) {
        cursor += n;
        SkipSpace();
        return false;
    }
    if (IdentIs(cursor, n, u"USE")) {
        cursor += n;
        SkipSpace();
        // Remembered so that a cyclic USE is reported at the name rather than after it.
        const char16_t* at = cursor;
        CVRMLNode* used = nullptr;
        if (!ReadNodeReference(&used, error))
            return false;
        // In "DEF A Group { children [ USE A ] }" the name A is already known while its body is
        // open, and the reference would make the graph contain itself. Inside a field declaration
        // it is let through, because that value is dropped and links nothing.
        if (used->bodyOpen && declarationDepth == 0) {
            cursor = at;
            return SetError(kVRMLCyclicUse, error);
        }
        *node = used;
        return true;
    }
    StrW defName;
    bool isDef = IdentIs(cursor, n, u"DEF");
    if (isDef) {
        cursor += n;
        SkipSpace();
        if (!ReadIdentifier(defName))
            return SetError(kVRMLIdentifierExpected, error);
    }
    // Nested nodes are read by recursion, so this limit bounds the use of the call stack.
    if (depth >= kVRMLMaxDepth)
        return SetError(kVRMLNestingTooDeep, error);
    int32_t type = 0;
    if (!ReadNodeTypeName(&type, error))
        return false;
    CVRMLNode* created = NewNode(type);
    if (isDef) {
        // The name is registered before the body is read, which lets routes inside the body refer
        // to the node and lets a USE there be recognised as cyclic.
        names.Add(defName, created);
        // A repeated DEF replaces the entry: a later USE gets the new node, while those already
        // read keep the old one.
        latestDef[std::u16string(defName.chars, size_t(defName.length))] = created;
        created->name = defName;
    }
    *node = created;
    // No return may come between these two steps, or the depth would drift and later nodes would
    // be refused.
    ++depth;
    bool ok = ReadNodeBody(created, error);
    --depth;
    return ok;
}

bool CVRMLReader::ReadNodeOfType(CVRMLNode** node, int32_t type, int32_t* error) {
    // NULL is accepted for any required type; only a real node has its type compared, and by then
    // its body has been read completely.
    if (!ReadNode(node, error))
        return *error == 0;
    if ((*node)->typeNumber != type)
        return SetError(kVRMLTypeMismatch, error);
    return true;
}

bool CVRMLReader::ReadNodeBody(CVRMLNode* node, int32_t* error) {
    *error = 0;
    if (*cursor != u'{')
        return SetError(kVRMLBraceExpected, error);
    ++cursor;
    SkipSpace();
    node->bodyOpen = true;
    // The end of the text needs no test of its own: no identifier starts at the zero unit, so the
    // last branch sets an error and the loop ends.
    while (*cursor != u'}') {
        if (AtKeyword(u"ROUTE")) {
            CVRMLRoute* route = new CVRMLRoute(*this, error);
            routes.Append(route);
        } else if (AtKeyword(u"eventIn")) {
            ReadEventInDeclaration(error);
        } else if (AtKeyword(u"eventOut")) {
            ReadEventOutDeclaration(error);
        } else if (AtKeyword(u"field")) {
            ReadFieldDeclaration(error);
        } else {
            StrW fieldName;
            if (!ReadIdentifier(fieldName))
                SetError(kVRMLIdentifierExpected, error);
            else
                node->ReadField(*this, fieldName, error);
        }
        // One test covers all the branches, which is why their return values are ignored; each of
        // them has to report failure through *error.
        if (*error) {
            node->bodyOpen = false;
            return false;
        }
    }
    node->bodyOpen = false;
    ++cursor;
    SkipSpace();
    return true;
}

// Reads the part that event and field declarations share, the type and the name. A field also
// carries a value, which has to be parsed in full just to find where it ends.
bool CVRMLReader::ReadDeclarationTail(bool withValue, int32_t* error) {
    SkipSpace();
    int32_t type = 0;
    if (!ReadFieldType(&type, error))
        return false;
    StrW name;
    if (!ReadIdentifier(name))
        return SetError(kVRMLIdentifierExpected, error);
    if (!withValue)
        return true;
    STemporaryValue value;
    // A counter and not a flag, because a node inside the value can hold field declarations of its
    // own.
    ++declarationDepth;
    bool ok = ReadValue(type, value.For(type), error);
    --declarationDepth;
    return ok;
}

bool CVRMLReader::ReadEventInDeclaration(int32_t* error) {
    *error = 0;
    // The length of "eventIn"; the two methods below skip 8 and 5 units in the same way. AtKeyword
    // must have matched the word first.
    cursor += 7;
    return ReadDeclarationTail(false, error);
}

bool CVRMLReader::ReadEventOutDeclaration(int32_t* error) {
    *error = 0;
    cursor += 8;
    return ReadDeclarationTail(false, error);
}

bool CVRMLReader::ReadFieldDeclaration(int32_t* error) {
    *error = 0;
    cursor += 5;
    return ReadDeclarationTail(true, error);
}

// Tries the fast path first and leaves the rest to std::from_chars, which converts straight to T,
// so a float is not rounded by way of double. On failure value is unchanged and the cursor stays
// at the token's start.
template <class T>
bool CVRMLReader::ReadReal(T& value, int32_t* error) {
    *error = 0;
    SDecimalToken token;
    if (!ScanDecimal(cursor, token))
        return SetError(kVRMLNumberExpected, error);
    const char16_t* start = cursor;
    const int32_t length = token.length;
    if (FastDecimal(token, value)) {
        cursor = start + length;
        SkipSpace();
        return true;
    }
    // The token is ASCII: narrow it for the correctly rounded conversion.
    char small[64];
    std::string large;
    char* s = small;
    // Tokens of 64 units or more go to the string, which must live as long as s is in use.
    if (length >= int32_t(sizeof(small))) {
        large.resize(size_t(length));
        s = large.data();
    }
    // std::from_chars accepts a leading minus but not a plus, so a plus is left out.
    int32_t skip = start[0] == u'+' ? 1 : 0;
    for (int32_t i = skip; i < length; ++i)
        s[i - skip] = char(start[i]);
    size_t n = size_t(length - skip);
    T result{};
    auto [end, ec] = std::from_chars(s, s + n, result);
    // The same code is returned for both ends of the range. "1e999" has leading exponent 999 and
    // is an error; "1e-999" has -999 and is read as zero.
    if (ec == std::errc::result_out_of_range) {
        if (LeadingExponent(s, n) >= 0)
            return SetError(kVRMLNumberExpected, error); // overflows to infinity
        // The zero keeps the sign of the token.
        result = s[0] == '-' ? -T(0) : T(0);
    } else if (ec != std::errc() || end != s + n) {
        return SetError(kVRMLNumberExpected, error);
    }
    value = result;
    cursor = start + length;
    SkipSpace();
    return true;
}

bool CVRMLReader::ReadSFFloat(float& value, int32_t* error) { return ReadReal(value, error); }
bool CVRMLReader::ReadSFTime(double& value, int32_t* error) { return ReadReal(value, error); }

bool CVRMLReader::ReadSFBool(bool& value, int32_t* error) {
    *error = 0;
    int32_t n = IdentLength(cursor);
    if (n == 0)
        return SetError(kVRMLIdentifierExpected, error);
    // Only the upper-case words are accepted; anything else leaves value unchanged and the cursor
    // on the word.
    if (IdentIs(cursor, n, u"TRUE"))
        value = true;
    else if (IdentIs(cursor, n, u"FALSE"))
        value = false;
    else
        return SetError(kVRMLBooleanExpected, error);
    cursor += n;
    SkipSpace();
    return true;
}

// Hexadecimal integers ("0x" or "-0x" and hex digits), rare enough to stay out of the decimal path.
[[gnu::noinline]] bool CVRMLReader::ReadHexInt32(int32_t& value, int32_t* error) {
    const char16_t* p = cursor;
    bool negative = *p == u'-';
    p += negative ? 3 : 2;
    const char16_t* digits = p;
    int64_t v = 0;
    for (int32_t d; (d = HexDigitValue(*p)) >= 0; ++p) {
        v = v * 16 + d;
        // One more than INT32_MAX is let through for now, because "-0x80000000" is the smallest
        // int32_t. Testing at each digit also keeps v from overflowing on long input.
        if (v > int64_t(INT32_MAX) + 1)
            return SetError(kVRMLNumberExpected, error);
    }
    // Refuses a prefix without digits, and positive values above INT32_MAX: "0xFFFFFFFF" is an
    // error and not -1.
    if (p == digits || (!negative && v > INT32_MAX))
        return SetError(kVRMLNumberExpected, error);
    value = int32_t(negative ? -v : v);
    cursor = p;
    SkipSpace();
    return true;
}

bool CVRMLReader::ReadSFInt32(int32_t& value, int32_t* error) {
    *error = 0;
    const char16_t* p = cursor;
    // Tested first, because the decimal loop would stop after the 0 and leave the 'x' behind. Only
    // a lower-case 'x' is recognised.
    if ((p[0] == u'0' && p[1] == u'x') || (p[0] == u'-' && p[1] == u'0' && p[2] == u'x'))
        return ReadHexInt32(value, error);
    bool negative = false;
    if (*p == u'+' || *p == u'-')
        negative = *p++ == u'-';
    const char16_t* digits = p;
    int64_t v = 0;
    while (IsDigit(*p)) {
        v = v * 10 + (*p++ - u'0');
        if (v > int64_t(INT32_MAX) + 1)
            return SetError(kVRMLNumberExpected, error);
    }
    // "-2147483648" passes with v one above INT32_MAX, while "2147483648" is refused, as is a sign
    // with no digit after it.
    if (p == digits || (!negative && v > INT32_MAX))
        return SetError(kVRMLNumberExpected, error);
    value = int32_t(negative ? -v : v);
    cursor = p;
    SkipSpace();
    return true;
}

bool CVRMLReader::ReadSFVec2f(SFloat2& value, int32_t* error) {
    // The && fixes the reading order and stops at the first failure, so a later component cannot
    // reset *error. Components read before it keep their new values.
    return ReadReal(value.x, error) && ReadReal(value.y, error);
}

bool CVRMLReader::ReadSFVec3f(SFloat3& value, int32_t* error) {
    return ReadReal(value.x, error) && ReadReal(value.y, error) && ReadReal(value.z, error);
}

bool CVRMLReader::ReadSFColor(SFloat3& value, int32_t* error) {
    if (!ReadSFVec3f(value, error))
        return false;
    // Components outside 0 to 1 are clamped and not refused: 1.2 becomes 1 and -0.1 becomes 0.
    for (float* c : {&value.x, &value.y, &value.z})
        *c = *c < 0 ? 0 : *c > 1 ? 1 : *c;
    return true;
}

bool CVRMLReader::ReadSFRotation(SFloat4& value, int32_t* error) {
    return ReadReal(value.x, error) && ReadReal(value.y, error) && ReadReal(value.z, error) &&
           ReadReal(value.w, error);
}

bool CVRMLReader::ReadSFString(StrW& value, int32_t* error) {
    *error = 0;
    if (*cursor != u'"')
        return SetError(kVRMLStringExpected, error);
    std::u16string out;
    const char16_t* p = cursor + 1;
    for (;;) {
        char16_t c = *p;
        if (c == 0) {
            // The cursor is moved to the end of the text, so an unclosed string is reported there
            // and not at its opening quote.
            cursor = p;
            return SetError(kVRMLStringExpected, error);
        }
        if (c == u'"')
            break;
        // Only an escaped quote and an escaped backslash are special. Any other backslash stays in
        // the string as it is, and so do line breaks.
        if (c == u'\\' && (p[1] == u'"' || p[1] == u'\\')) {
            out += p[1];
            p += 2;
            continue;
        }
        out += c;
        ++p;
    }
    value = StrW(out.data(), int32_t(out.size()));
    cursor = p + 1;
    SkipSpace();
    return true;
}

// Shared by the numeric lists. readOne must read one element, move past the space after it and set
// *error when it fails. A single value without brackets makes a list of one.
template <class T, class ReadOne>
bool CVRMLReader::ReadList(CItemArray<T>& value, ReadOne readOne, int32_t* error) {
    *error = 0;
    value.SetCount(0);
    T element{};
    if (*cursor != u'[') {
        if (!readOne(element))
            return false;
        value.Add(element);
        return true;
    }
    ++cursor;
    SkipSpace();
    // Doubling keeps the copies of long lists linear in their length, and costs less than a pass
    // that counts the list's tokens first: the text is several times the size of the values, and
    // large blocks grow by remapping their pages, not by copies.
    while (*cursor != u']') {
        // Tested before the element, so a list cut off by the end of the text reports the missing
        // bracket and not a missing number.
        if (*cursor == 0)
            return SetError(kVRMLCloseBracketExpected, error);
        if (!readOne(element))
            return false;
        if (value.count == value.capacity)
            value.SetCapacity(value.capacity < 16 ? 16 : value.capacity * 2);
        value.Add(element);
    }
    // 1000 values end in a capacity of 1024, and the 24 spare places are kept; 1100 values end in
    // 2048, and the 948 spare places are given back.
    if (value.capacity - value.count > 64)
        value.SetCapacity(value.count);
    ++cursor;
    SkipSpace();
    return true;
}

bool CVRMLReader::ReadMFColor(CItemArray<SFloat3>& value, int32_t* error) {
    return ReadList(value, [&](SFloat3& e) { return ReadSFColor(e, error); }, error);
}
bool CVRMLReader::ReadMFFloat(CItemArray<float>& value, int32_t* error) {
    return ReadList(value, [&](float& e) { return ReadReal(e, error); }, error);
}
bool CVRMLReader::ReadMFInt32(CItemArray<int32_t>& value, int32_t* error) {
    return ReadList(value, [&](int32_t& e) { return ReadSFInt32(e, error); }, error);
}
bool CVRMLReader::ReadMFRotation(CItemArray<SFloat4>& value, int32_t* error) {
    return ReadList(value, [&](SFloat4& e) { return ReadSFRotation(e, error); }, error);
}
bool CVRMLReader::ReadMFTime(CItemArray<double>& value, int32_t* error) {
    return ReadList(value, [&](double& e) { return ReadReal(e, error); }, error);
}
bool CVRMLReader::ReadMFVec2f(CItemArray<SFloat2>& value, int32_t* error) {
    return ReadList(value, [&](SFloat2& e) { return ReadSFVec2f(e, error); }, error);
}
bool CVRMLReader::ReadMFVec3f(CItemArray<SFloat3>& value, int32_t* error) {
    // An incomplete last element is an error: "[1 2 3 4]" reads one vector and then meets ']'
    // where the second one needs its y.
    return ReadList(value, [&](SFloat3& e) { return ReadSFVec3f(e, error); }, error);
}

bool CVRMLReader::ReadMFString(CVRMLStringList& value, int32_t* error) {
    *error = 0;
    value.SetCount(0);
    StrW element;
    if (*cursor != u'[') {
        if (!ReadSFString(element, error))
            return false;
        value.Add(element, nullptr);
        return true;
    }
    ++cursor;
    SkipSpace();
    while (*cursor != u']') {
        // Gives the missing bracket as the error where ReadSFString would ask for a string.
        if (*cursor == 0)
            return SetError(kVRMLCloseBracketExpected, error);
        if (!ReadSFString(element, error))
            return false;
        value.Add(element, nullptr);
    }
    ++cursor;
    SkipSpace();
    return true;
}

bool CVRMLReader::ReadMFNode(CVRMLNodeList& value, int32_t* error) {
    *error = 0;
    // Emptied first, so reading the same field twice keeps only the nodes of the last value.
    value.Clear();
    if (*cursor == u'[')
        return ReadStatements(value, true, error);
    CVRMLNode* node = nullptr;
    // A NULL without brackets leaves the list empty and counts as success.
    if (!ReadNode(&node, error))
        return *error == 0;
    value.Append(node);
    return true;
}

// value must point to an object of exactly the type that the case casts to; nothing checks this,
// and a wrong type number would write through a wrong pointer.
bool CVRMLReader::ReadValue(int32_t type, void* value, int32_t* error) {
    switch (type) {
    case kVRMLSFBool: return ReadSFBool(*static_cast<bool*>(value), error);
    case kVRMLSFColor: return ReadSFColor(*static_cast<SFloat3*>(value), error);
    case kVRMLMFColor: return ReadMFColor(*static_cast<CItemArray<SFloat3>*>(value), error);
    case kVRMLSFFloat: return ReadSFFloat(*static_cast<float*>(value), error);
    case kVRMLMFFloat: return ReadMFFloat(*static_cast<CItemArray<float>*>(value), error);
    case kVRMLSFInt32: return ReadSFInt32(*static_cast<int32_t*>(value), error);
    case kVRMLMFInt32: return ReadMFInt32(*static_cast<CItemArray<int32_t>*>(value), error);
    // The result comes from *error, because ReadNode also returns false for NULL, which is a valid
    // value here.
    case kVRMLSFNode: ReadNode(static_cast<CVRMLNode**>(value), error); return *error == 0;
    case kVRMLMFNode: return ReadMFNode(*static_cast<CVRMLNodeList*>(value), error);
    case kVRMLSFRotation: return ReadSFRotation(*static_cast<SFloat4*>(value), error);
    case kVRMLMFRotation: return ReadMFRotation(*static_cast<CItemArray<SFloat4>*>(value), error);
    case kVRMLSFString: return ReadSFString(*static_cast<StrW*>(value), error);
    case kVRMLMFString: return ReadMFString(*static_cast<CVRMLStringList*>(value), error);
    case kVRMLSFTime: return ReadSFTime(*static_cast<double*>(value), error);
    case kVRMLMFTime: return ReadMFTime(*static_cast<CItemArray<double>*>(value), error);
    case kVRMLSFVec2f: return ReadSFVec2f(*static_cast<SFloat2*>(value), error);
    case kVRMLMFVec2f: return ReadMFVec2f(*static_cast<CItemArray<SFloat2>*>(value), error);
    case kVRMLSFVec3f: return ReadSFVec3f(*static_cast<SFloat3*>(value), error);
    case kVRMLMFVec3f: return ReadMFVec3f(*static_cast<CItemArray<SFloat3>*>(value), error);
    default: return SetError(kVRMLUnknownTypeIdentifier, error);
    }
}

bool CVRMLReader::ReadFieldValue(const SVRMLField& field, int32_t* error) {
    // An admittedType of 0 means that a node of any type may stand here. The restriction applies
    // to single nodes only; the elements of an MFNode list are not compared with it.
    if (field.type == kVRMLSFNode && field.admittedType != 0)
        return ReadNodeOfType(static_cast<CVRMLNode**>(field.value), field.admittedType, error);
    return ReadValue(field.type, field.value, error);
}
