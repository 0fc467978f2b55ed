// Wavefront OBJ and MTL text to a design mesh visual.
#include "modelio/ObjReader.h"

#include "Sim/Mesh/SimDsgnMesh.h"
#include "Sim/Mesh/SimMesh.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/io/FileCopy.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/FileView.h"
#include "foundation/io/StreamFunctions.h"
#include "foundation/text/NumberText.h"
#include "foundation/text/TextHelpers.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr uint32_t kObjCodePage = 1252; // text without a byte-order mark that is not UTF-8

// Text without a mark is UTF-8 when it is well formed as such, as modelling programs write it
// today; older files in code page 1252 almost never are.
uint32_t CodePageOf(const uint8_t* bytes, int64_t count) {
    return platform::IsWellFormedUtf8(reinterpret_cast<const char*>(bytes), size_t(count)) ? platform::kCodePageUtf8
                                                                                           : kObjCodePage;
}

// FileReadText's result, reached directly for text of ASCII bytes (with or without the UTF-8 mark),
// which reads the same in every code page; other text goes through FileReadText.
void ReadText(const StrW& path, StrW& text, int32_t* error) {
    *error = 0;
    uint32_t codePage = kObjCodePage;
    {
        CFileStream stream(path, kFileOpenRead, error);
        if (*error != 0)
            return;
        const int64_t size = stream.GetSize();
        if (size >= 0 && size <= INT32_MAX) {
            // The bytes land in the upper half of the text's own buffer and widen in place from the
            // front: unit i is written only after byte i was read, and never over an unread byte.
            const int32_t n = int32_t(size);
            text.SetLength(n, false);
            auto* b = reinterpret_cast<uint8_t*>(text.chars) + n;
            if (n > 0 && !StreamReadBuf(&stream, b, n, error)) {
                text.Clear();
                return;
            }
            const bool utf16 = n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF));
            if (!utf16) {
                const int32_t start = n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
                uint8_t any = 0;
                for (int32_t i = start; i < n; ++i)
                    any |= b[i];
                if (any < 0x80) {
                    const int32_t units = n - start;
                    // Blocks are read whole before they are written, so each block's writes end
                    // before the first byte still unread.
                    uint8_t block[64];
                    for (int32_t i = 0; i < units; i += 64) {
                        const int32_t k = units - i < 64 ? units - i : 64;
                        std::memcpy(block, b + start + i, size_t(k));
                        for (int32_t j = 0; j < k; ++j)
                            text.chars[i + j] = char16_t(block[j]);
                    }
                    text.KeepLeft(units);
                    return;
                }
                if (start == 0)
                    codePage = CodePageOf(b, n);
            }
        }
    }
    files::FileReadText(&path, &text, codePage, error);
}

// ---- Scanning: the same rules over UTF-16 units and over 8-bit bytes -----------------------------
// 8-bit text is parsed as it lies in the file (code page 1252 or plain ASCII), which spares the
// widened copy of a large model; names convert when they are taken.

bool IsSpace(char16_t c) { return (c >= 1 && c <= 0x20) || c == 0x2028 || c == 0x2029; }
bool IsSpace(char c) { return uint8_t(c) - 1u < 0x20u; } // code page 1252 has no line or paragraph separator

template <class Ch>
bool SkipSpace(const Ch*& cursor) {
    const Ch* start = cursor;
    while (IsSpace(*cursor))
        ++cursor;
    return cursor != start;
}

template <class Ch>
void SkipRestOfLine(const Ch*& cursor) {
    while (*cursor && *cursor != Ch('\r') && *cursor != Ch('\n'))
        ++cursor;
    if (*cursor == Ch('\r') && cursor[1] == Ch('\n'))
        cursor += 2;
    else if (*cursor)
        ++cursor;
}

template <class Ch>
bool IsTokenEnd(Ch c) {
    return c == 0 || c == Ch(' ') || c == Ch('\t') || c == Ch('\r') || c == Ch('\n');
}

StrW TokenText(const char16_t* start, const char16_t* end) { return StrW(start, int32_t(end - start)); }
StrW TokenText(const char* start, const char* end) { return StrW(start, int32_t(end - start), kObjCodePage); }

// The characters up to the next space, tab, line end or the end of the text.
template <class Ch>
StrW ObjReadToken(const Ch*& cursor) {
    const Ch* start = cursor;
    while (!IsTokenEnd(*cursor))
        ++cursor;
    return TokenText(start, cursor);
}

template <class Ch>
bool TokenIs(const Ch* start, const Ch* end, const char* keyword) {
    for (; start < end; ++start, ++keyword)
        if (*keyword == 0 || *start != Ch(*keyword))
            return false;
    return *keyword == 0;
}

bool IsDigitByte(char c) { return uint8_t(c - '0') < 10; }

// The shared scanner's rules (optional sign, digits, '.', digits, exponent; mantissa digits beyond
// its limit dropped), so that both kinds of text give the same numbers.
constexpr int64_t kMantissaLimit = 922337203685477579;
constexpr int32_t kExponentLimit = 214748363;

// Exact powers of ten of a double.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
static_assert(sizeof kPow10 / sizeof kPow10[0] == 23);

// mantissa × 10^exponent correctly rounded to float. With both factors exact in a double, one
// division or product rounds correctly to a double d; rounding d to float then errs only when d
// lies exactly halfway between two floats (Clinger, "How to read floating point numbers
// accurately", 1990, for the exact operands): such values and all others take the shared
// correctly rounded conversion.
bool MantissaToFloat(int64_t mantissa, int32_t exponent, bool separator, float& value) {
    if (mantissa == 0) {
        value = 0;
        return true;
    }
    const uint64_t magnitude = mantissa < 0 ? 0 - uint64_t(mantissa) : uint64_t(mantissa);
    if (magnitude <= (uint64_t(1) << 53) && exponent >= -22 && exponent <= 22) {
        // Within 1e-22 .. 9e37: a normal float either way.
        const double d = exponent >= 0 ? double(magnitude) * kPow10[exponent] : double(magnitude) / kPow10[-exponent];
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        constexpr uint64_t kDropped = (uint64_t(1) << 29) - 1; // fraction bits a float does not keep
        if ((bits & kDropped) != (uint64_t(1) << 28)) {
            const float f = float(d);
            value = mantissa < 0 ? -f : f;
            return true;
        }
    }
    return NumberPartsToFloat(NumberParts{mantissa, exponent, separator}, value);
}

bool ParseNumber(const char16_t*& cursor, float& value) { return ParseFloat(cursor, value); }
bool ParseNumber(const char16_t*& cursor, int32_t& value) { return ParseInt(cursor, value); }

bool ParseNumber(const char*& cursor, float& value) {
    const char* p = cursor;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t mantissa = 0;
    int64_t exponent = 0;
    const char* digits = p;
    for (; IsDigitByte(*p); ++p) {
        if (mantissa < kMantissaLimit)
            mantissa = mantissa * 10 + (*p - '0');
        else
            ++exponent;
    }
    const bool intDigits = p != digits;
    const bool separator = *p == '.';
    if (separator)
        ++p;
    if (!intDigits && !separator)
        return false;
    const char* fraction = p;
    for (; IsDigitByte(*p); ++p) {
        if (mantissa < kMantissaLimit) {
            mantissa = mantissa * 10 + (*p - '0');
            --exponent;
        }
    }
    if (!intDigits && p == fraction)
        return false;
    if (negative)
        mantissa = -mantissa;
    if (*p == 'E' || *p == 'e') {
        ++p;
        bool expNegative = false;
        if (*p == '+' || *p == '-')
            expNegative = *p++ == '-';
        int32_t e = 0;
        for (; IsDigitByte(*p); ++p) {
            if (e > kExponentLimit)
                return false;
            e = e * 10 + (*p - '0');
        }
        exponent += expNegative ? -int64_t(e) : int64_t(e);
    }
    if (exponent < INT32_MIN || exponent > INT32_MAX)
        return false;
    float result;
    if (!MantissaToFloat(mantissa, int32_t(exponent), separator, result))
        return false;
    value = result;
    cursor = p;
    return true;
}

bool ParseNumber(const char*& cursor, int32_t& value) {
    const char* p = cursor;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    const char* digits = p;
    uint64_t magnitude = 0;
    for (; IsDigitByte(*p); ++p)
        if (magnitude <= (uint64_t(1) << 32)) // beyond: out of range whatever follows
            magnitude = magnitude * 10 + uint64_t(*p - '0');
    if (p == digits || magnitude > (negative ? uint64_t(1) << 31 : (uint64_t(1) << 31) - 1))
        return false;
    value = negative ? int32_t(-int64_t(magnitude)) : int32_t(magnitude);
    cursor = p;
    return true;
}

// count numbers, each after the first preceded by white space; the cursor moves only on success.
template <class Ch>
bool ParseFloats(const Ch*& cursor, float* values, int32_t count) {
    const Ch* c = cursor;
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0 && !SkipSpace(c))
            return false;
        if (!ParseNumber(c, values[i]))
            return false;
    }
    cursor = c;
    return true;
}

// The token after the keyword, with '/' turned into '\', behind the OBJ file's folder.
template <class Ch>
StrW ReadFileToken(const Ch*& cursor, const StrW& objFileName) {
    SkipSpace(cursor);
    StrW name = ObjReadToken(cursor);
    name.SlashesToBackslashes();
    return PathGetDir(objFileName) + name;
}

// An optionally signed decimal digit at the cursor.
template <class Ch>
bool StartsInteger(const Ch* c) {
    if (*c == Ch('+') || *c == Ch('-'))
        ++c;
    return *c >= Ch('0') && *c <= Ch('9');
}

// v, v/vt, v/vt/vn or v//vn. False with syntaxError false: no corner stands here; false with
// syntaxError true: a corner that is not complete.
template <class Ch>
bool ObjParseCorner(const Ch*& cursor, SObjCorner& corner, bool& syntaxError) {
    syntaxError = false;
    const Ch* c = cursor;
    corner.texture = kObjNoIndex;
    corner.normal = kObjNoIndex;
    if (!ParseNumber(c, corner.position)) {
        syntaxError = StartsInteger(c); // an index beyond int32 is a bad corner, not the face's end
        return false;
    }
    if (*c == Ch('/')) {
        ++c;
        if (*c == Ch('/')) {
            ++c;
            if (!ParseNumber(c, corner.normal)) {
                syntaxError = true;
                return false;
            }
        } else {
            if (!ParseNumber(c, corner.texture)) {
                syntaxError = true;
                return false;
            }
            if (*c == Ch('/')) {
                ++c;
                if (!ParseNumber(c, corner.normal)) {
                    syntaxError = true;
                    return false;
                }
            }
        }
    }
    cursor = c;
    return true;
}

int32_t FixIndex(int32_t index, int32_t count) {
    if (index >= 0 || index == kObjNoIndex)
        return index;
    const int64_t absolute = int64_t(count) + int64_t(index) + 1;
    return absolute < 1 ? 0 : int32_t(absolute); // 0 refers to no element: refused when the mesh is built
}

void ObjFixNegativeIndices(SObjCorner& corner, int32_t positions, int32_t textures, int32_t normals) {
    corner.position = FixIndex(corner.position, positions);
    corner.texture = FixIndex(corner.texture, textures);
    corner.normal = FixIndex(corner.normal, normals);
}

bool InRange(int32_t index, int32_t count, bool optional) {
    if (optional && index == kObjNoIndex)
        return true;
    return index >= 1 && index <= count;
}

// ---- Vertices: one per distinct (position, texture, normal) triple ------------------------------
// Triples are collected while the faces are read, each position keeping a short chain of its
// (texture, normal) pairs, so no per-corner record is kept: the faces hold key numbers until the
// end. The vertices are then numbered by ascending (position, texture, normal), as a sort of all
// corners would number them, and the faces take the vertex numbers.

struct SObjKey {
    int32_t texture;
    int32_t normal;
    int32_t next; // the position's next key; -1 = none
};

// A corner whose position was not read yet when its face was (or that names none): placed at the
// end, when all positions are known.
struct SObjLateCorner {
    int32_t position, texture, normal;
    int32_t face, slot;
};

// Keys looked at before another is made: a position used with more pairs than this gets repeated
// keys, which the numbering merges, rather than a search that grows with every corner.
constexpr int32_t kObjKeySearch = 16;

struct SObjLists {
    CItemArray<SFloat3> positions;
    CItemArray<SFloat2> textures;
    CItemArray<SFloat3> normals;
    CItemArray<SDsgnMeshFace> faces; // indices are key numbers until the mesh is built
    CItemArray<int32_t> heads;       // per position (index - 1): its first key; -1 = none
    CItemArray<SObjKey> keys;
    CItemArray<SObjLateCorner> late;

    // position is within 1 .. heads.count.
    int32_t KeyOf(int32_t position, int32_t texture, int32_t normal) {
        int32_t& head = heads.data[position - 1];
        int32_t k = head;
        for (int32_t steps = 0; k >= 0 && steps < kObjKeySearch; ++steps) {
            const SObjKey& key = keys.data[k];
            if (key.texture == texture && key.normal == normal)
                return k;
            k = key.next;
        }
        keys.Add(SObjKey{texture, normal, head});
        head = keys.count - 1;
        return head;
    }

    void ReachPositions(int32_t count) {
        if (count <= heads.count)
            return;
        const int32_t old = heads.count;
        // Grows as often as the positions do, not with every position.
        if (count > heads.capacity)
            heads.SetCapacity(std::max(count, positions.capacity));
        std::memset(static_cast<void*>(heads.data + old), 0xFF, size_t(count - old) * sizeof(int32_t));
        heads.count = count;
    }

    // The corner into its face's slot: a key now, or a late corner for the end.
    void PlaceCorner(const SObjCorner& c, int32_t face, int32_t slot) {
        if (c.position >= 1 && c.position <= positions.count) {
            ReachPositions(positions.count);
            faces.data[face].index[slot] = uint32_t(KeyOf(c.position, c.texture, c.normal));
        } else {
            late.Add(SObjLateCorner{c.position, c.texture, c.normal, face, slot});
        }
    }
};

// Keys to vertices and faces; false when an index names no element of the file.
bool BuildMesh(CSimDsgnMeshVisual* visual, SObjLists& lists) {
    const int32_t positionCount = lists.positions.count;
    lists.ReachPositions(positionCount);
    for (int32_t i = 0; i < lists.late.count; ++i) {
        const SObjLateCorner& c = lists.late.data[i];
        if (!InRange(c.position, positionCount, false))
            return false;
        lists.faces.data[c.face].index[c.slot] = uint32_t(lists.KeyOf(c.position, c.texture, c.normal));
    }
    lists.late.Clear();
    const CItemArray<SObjKey>& keys = lists.keys;
    bool missingNormal = false;
    for (int32_t k = 0; k < keys.count; ++k) {
        if (!InRange(keys.data[k].texture, lists.textures.count, true) ||
            !InRange(keys.data[k].normal, lists.normals.count, true))
            return false;
        missingNormal |= keys.data[k].normal == kObjNoIndex;
    }
    // Vertices in ascending (position, texture, normal); an absent index (0x7FFFFFFF) sorts last.
    CItemArray<SMeshVertex> vertices;
    vertices.SetCapacity(keys.count);
    CItemArray<int32_t> vertexOf; // per key
    vertexOf.SetCapacity(keys.count);
    vertexOf.count = keys.count;
    CItemArray<int32_t> chain;
    auto pairLess = [&keys](int32_t a, int32_t b) {
        const SObjKey &ka = keys.data[a], &kb = keys.data[b];
        return ka.texture != kb.texture ? ka.texture < kb.texture : ka.normal < kb.normal;
    };
    for (int32_t p = 0; p < lists.heads.count; ++p) {
        chain.count = 0;
        for (int32_t k = lists.heads.data[p]; k >= 0; k = keys.data[k].next)
            chain.Add(k);
        if (chain.count > 1)
            std::sort(chain.data, chain.data + chain.count, pairLess);
        for (int32_t i = 0; i < chain.count; ++i) {
            const SObjKey& key = keys.data[chain.data[i]];
            if (i == 0 || pairLess(chain.data[i - 1], chain.data[i])) {
                SMeshVertex v{};
                v.position = lists.positions.data[p];
                if (key.texture != kObjNoIndex) {
                    v.u = lists.textures.data[key.texture - 1].x;
                    v.v = lists.textures.data[key.texture - 1].y;
                }
                if (key.normal != kObjNoIndex)
                    v.normal = lists.normals.data[key.normal - 1];
                MeshVertexWeights(v)[0] = 1.0f;
                vertices.data[vertices.count++] = v;
            }
            vertexOf.data[chain.data[i]] = vertices.count - 1;
        }
    }
    if (vertices.count < vertices.capacity)
        vertices.SetCapacity(vertices.count);
    int32_t defaultMaterial = -1;
    CItemArray<SDsgnMeshFace>& faces = lists.faces;
    for (int32_t i = 0; i < faces.count; ++i) {
        SDsgnMeshFace& face = faces.data[i];
        for (uint32_t& index : face.index)
            index = uint32_t(vertexOf.data[index]);
        if (face.material < 0 || face.material >= visual->GetMaterialCount()) {
            if (defaultMaterial < 0) {
                ObjAddDefaultMaterial(visual);
                defaultMaterial = visual->GetMaterialCount() - 1;
            }
            face.material = defaultMaterial;
        }
    }
    if (faces.count < faces.capacity)
        faces.SetCapacity(faces.count);
    CSimDsgnMeshLOD* level = visual->AddLOD();
    level->TakeGeometry(vertices, faces);
    if (missingNormal)
        level->CalcNormals();
    return true;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

const char16_t* NextLine(const char16_t* p) {
    while (*p && *p != u'\n')
        ++p;
    return *p ? p + 1 : nullptr;
}
const char* NextLine(const char* p) {
    p = std::strchr(p, '\n');
    return p ? p + 1 : nullptr;
}

// The lists sized once from the statements that open lines, as a program writes them, so that a
// large model does not move its lists at every growth step. Only an estimate: lists still grow
// where the text holds more.
template <class Ch>
void ReserveLists(const Ch* p, SObjLists& lists) {
    int64_t positions = 0, textures = 0, normals = 0, triangles = 0;
    for (; p; p = NextLine(p)) {
        while (IsBlank(*p))
            ++p;
        if (p[0] == Ch('v')) {
            if (IsBlank(p[1]))
                ++positions;
            else if ((p[1] == Ch('t') || p[1] == Ch('n')) && IsBlank(p[2]))
                ++(p[1] == Ch('t') ? textures : normals);
        } else if (p[0] == Ch('f') && IsBlank(p[1])) {
            int64_t corners = 0;
            for (++p; *p && *p != Ch('\n') && *p != Ch('\r') && *p != Ch('#');) {
                while (IsBlank(*p))
                    ++p;
                if (!*p || *p == Ch('\n') || *p == Ch('\r') || *p == Ch('#'))
                    break;
                ++corners;
                while (*p && !IsBlank(*p) && *p != Ch('\n') && *p != Ch('\r'))
                    ++p;
            }
            triangles += corners > 2 ? corners - 2 : 0;
        }
    }
    // Each statement takes at least two characters of the text, which caps the counts.
    lists.positions.SetCapacity(int32_t(positions));
    lists.textures.SetCapacity(int32_t(textures));
    lists.normals.SetCapacity(int32_t(normals));
    lists.faces.SetCapacity(int32_t(triangles));
    lists.keys.SetCapacity(int32_t(positions));
}

template <class Ch>
void ParseObjText(CSimDsgnMeshVisual* visual, const StrW& objFileName, const Ch* cursor, bool useDefaultMaterial,
                  int32_t* error) {
    SObjLists lists;
    ReserveLists(cursor, lists);
    int32_t material = 0;
    for (;;) {
        SkipSpace(cursor);
        if (*cursor == 0)
            break;
        const Ch* start = cursor;
        while (!IsTokenEnd(*cursor))
            ++cursor;
        const Ch* end = cursor;
        const int64_t length = end - start;
        float f[3];
        if (length == 1 && *start == Ch('v')) {
            SkipSpace(cursor);
            if (!ParseFloats(cursor, f, 3)) {
                *error = kObjSyntaxError;
                return;
            }
            lists.positions.Add(SFloat3{f[0], f[2], f[1]});
        } else if (length == 2 && start[0] == Ch('v') && start[1] == Ch('t')) {
            SkipSpace(cursor);
            if (!ParseFloats(cursor, f, 2)) {
                *error = kObjSyntaxError;
                return;
            }
            lists.textures.Add(SFloat2{f[0] * -1.0f, f[1]});
        } else if (length == 2 && start[0] == Ch('v') && start[1] == Ch('n')) {
            SkipSpace(cursor);
            if (!ParseFloats(cursor, f, 3)) {
                *error = kObjSyntaxError;
                return;
            }
            lists.normals.Add(SFloat3{f[0], f[2], f[1]});
        } else if (TokenIs(start, end, "f") || TokenIs(start, end, "fo")) {
            SObjCorner a, b, c;
            bool bad;
            SkipSpace(cursor);
            if (!ObjParseCorner(cursor, a, bad)) {
                *error = kObjSyntaxError;
                return;
            }
            SkipSpace(cursor);
            if (!ObjParseCorner(cursor, b, bad)) {
                *error = kObjSyntaxError;
                return;
            }
            const int32_t np = lists.positions.count, nt = lists.textures.count, nn = lists.normals.count;
            ObjFixNegativeIndices(a, np, nt, nn);
            ObjFixNegativeIndices(b, np, nt, nn);
            for (;;) {
                const Ch* before = cursor;
                SkipSpace(cursor);
                if (!ObjParseCorner(cursor, c, bad)) {
                    if (bad) {
                        *error = kObjSyntaxError;
                        return;
                    }
                    cursor = before;
                    break;
                }
                ObjFixNegativeIndices(c, np, nt, nn);
                const bool an = a.normal != kObjNoIndex, at = a.texture != kObjNoIndex;
                if ((b.normal != kObjNoIndex) != an || (c.normal != kObjNoIndex) != an ||
                    (b.texture != kObjNoIndex) != at || (c.texture != kObjNoIndex) != at) {
                    *error = kObjSyntaxError;
                    return;
                }
                // y up to z up reverses the winding: corners A, B, C go to slots 0, 2, 1.
                const int32_t face = lists.faces.count;
                lists.faces.Add(SDsgnMeshFace{{0, 0, 0}, material});
                lists.PlaceCorner(a, face, 0);
                lists.PlaceCorner(b, face, 2);
                lists.PlaceCorner(c, face, 1);
                b = c;
            }
        } else if (TokenIs(start, end, "mtllib")) {
            const StrW path = ReadFileToken(cursor, objFileName);
            StrW text;
            ReadText(path, text, error);
            if (*error != 0)
                return;
            MtlParse(visual, objFileName, text.chars, error);
            if (*error != 0)
                return;
        } else if (TokenIs(start, end, "usemtl")) {
            SkipSpace(cursor);
            const StrW name = ObjReadToken(cursor);
            if (!visual->FindMaterial(name, &material) && useDefaultMaterial)
                visual->FindMaterial(StrW(u"ObjDefMaterial"), &material);
        } else if (TokenIs(start, end, "#")) {
            SkipRestOfLine(cursor);
        }
    }
    if (!BuildMesh(visual, lists))
        *error = kObjSyntaxError;
}

// The model's text as 8-bit bytes where it has no other encoding: no byte-order mark and not UTF-8
// beyond ASCII (code page 1252), or the UTF-8 mark before ASCII only. Null when it must be decoded
// first.
const char* EightBitText(const CFileView& view) {
    const auto* b = reinterpret_cast<const uint8_t*>(view.data);
    const int64_t n = view.size;
    if (!b || n > INT32_MAX)
        return nullptr;
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)))
        return nullptr;
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        uint8_t any = 0;
        for (int64_t i = 3; i < n; ++i)
            any |= b[i];
        return any < 0x80 ? view.data + 3 : nullptr;
    }
    return CodePageOf(b, n) == kObjCodePage ? view.data : nullptr;
}

} // namespace

void ObjAddDefaultMaterial(CSimDsgnMeshVisual* visual) {
    CSimDsgnMeshMaterial* m = visual->AddMaterial();
    m->SetName(StrW(u"ObjDefMaterial"));
    m->SetDiffuse(SFloat4{1, 1, 1, 1});
    m->SetAmbient(SFloat3{1, 1, 1});
    m->SetEmissive(SFloat3{0, 0, 0});
    m->SetGlossiness(0);
    m->SetSpecular(SFloat3{1, 1, 1});
    m->SetSpecularLevel(0);
    m->SetHeightFactor(0);
}

void MtlParse(CSimDsgnMeshVisual* visual, const StrW& objFileName, const char16_t* cursor, int32_t* error) {
    int32_t current = 0;
    auto material = [&]() -> CSimDsgnMeshMaterial* {
        return current >= 0 && current < visual->GetMaterialCount() ? visual->GetMaterial(current) : nullptr;
    };
    for (;;) {
        SkipSpace(cursor);
        if (*cursor == 0)
            return;
        const char16_t* start = cursor;
        while (!IsTokenEnd(*cursor))
            ++cursor;
        const char16_t* end = cursor;
        float f[3];
        if (TokenIs(start, end, "#")) {
            SkipRestOfLine(cursor);
        } else if (TokenIs(start, end, "newmtl")) {
            SkipSpace(cursor);
            const StrW name = ObjReadToken(cursor);
            current = visual->GetMaterialCount();
            CSimDsgnMeshMaterial* m = visual->AddMaterial();
            m->SetName(name);
            m->SetDiffuse(SFloat4{0, 0, 0, 1});
            m->SetAmbient(SFloat3{0, 0, 0});
            m->SetEmissive(SFloat3{0, 0, 0});
            m->SetGlossiness(0);
            m->SetSpecular(SFloat3{0, 0, 0});
            m->SetSpecularLevel(0);
            m->SetHeightFactor(0);
        } else if (TokenIs(start, end, "Ka") || TokenIs(start, end, "Kd") || TokenIs(start, end, "Ks")) {
            SkipSpace(cursor);
            if (!ParseFloats(cursor, f, 3)) {
                *error = kObjSyntaxError;
                return;
            }
            // Lines before the first material of the visual have nothing to set.
            if (CSimDsgnMeshMaterial* m = material()) {
                const SFloat3 rgb{f[0], f[1], f[2]};
                if (start[1] == u'a')
                    m->SetAmbient(rgb);
                else if (start[1] == u'd')
                    m->SetDiffuseColor(rgb);
                else
                    m->SetSpecular(rgb);
            }
        } else if (TokenIs(start, end, "d") || TokenIs(start, end, "Tr")) {
            SkipSpace(cursor);
            if (!ParseFloats(cursor, f, 1)) {
                *error = kObjSyntaxError;
                return;
            }
            if (CSimDsgnMeshMaterial* m = material())
                m->SetDiffuseAlpha(f[0]);
        } else if (TokenIs(start, end, "map_Kd") || TokenIs(start, end, "map_Bump")) {
            const StrW file = ReadFileToken(cursor, objFileName);
            if (CSimDsgnMeshMaterial* m = material()) {
                if (start[4] == u'K')
                    m->SetTextureDiffuseFileName(file);
                else
                    m->SetTextureBumpFileName(file);
            }
        }
    }
}

void ObjParse(CSimDsgnMeshVisual* visual, const StrW& objFileName, const char16_t* cursor, bool useDefaultMaterial,
              int32_t* error) {
    ParseObjText(visual, objFileName, cursor, useDefaultMaterial, error);
}

void ObjParseBytes(CSimDsgnMeshVisual* visual, const StrW& objFileName, const char* cursor, bool useDefaultMaterial,
                   int32_t* error) {
    ParseObjText(visual, objFileName, cursor, useDefaultMaterial, error);
}

void SimFrameLoadOBJ(CSimFrame* frame, const StrW& fileName, bool useDefaultMaterial, int32_t* error) {
    *error = 0;
    CSimDsgnMeshVisual* visual = nullptr;
    try {
        // 8-bit text is parsed as read; other text is widened first.
        CFileView view(fileName, error);
        if (*error != 0)
            return;
        const char* bytes = EightBitText(view);
        StrW text;
        if (!bytes) {
            ReadText(fileName, text, error);
            if (*error != 0)
                return;
        }
        visual = new CSimDsgnMeshVisual(frame->GetManager());
        if (useDefaultMaterial)
            ObjAddDefaultMaterial(visual);
        if (bytes)
            ObjParseBytes(visual, fileName, bytes, useDefaultMaterial, error);
        else
            ObjParse(visual, fileName, text.chars, useDefaultMaterial, error);
    } catch (...) {
        delete visual;
        throw;
    }
    if (*error != 0) {
        delete visual;
        return;
    }
    visual->CalcTangents();
    frame->AddVisual(visual);
}
