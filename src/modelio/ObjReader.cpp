// Wavefront OBJ and MTL text to a design mesh visual.
#include "modelio/ObjReader.h"

#include "Sim/Mesh/SimDsgnMesh.h"
#include "Sim/Mesh/SimMesh.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/io/FileCopy.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/StreamFunctions.h"
#include "foundation/text/NumberText.h"
#include "foundation/text/TextHelpers.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kObjCodePage = 1252; // text without a byte-order mark

// FileReadText's result, reached directly for text of ASCII bytes (with or without the UTF-8 mark),
// which reads the same in every code page; other text goes through FileReadText.
void ReadText(const StrW& path, StrW& text, int32_t* error) {
    *error = 0;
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
            }
        }
    }
    files::FileReadText(&path, &text, kObjCodePage, error);
}

bool IsTokenEnd(char16_t c) { return c == 0 || c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The characters up to the next space, tab, line end or the end of the text.
StrW ObjReadToken(const char16_t*& cursor) {
    const char16_t* start = cursor;
    while (!IsTokenEnd(*cursor))
        ++cursor;
    return StrW(start, int32_t(cursor - start));
}

bool TokenIs(const char16_t* start, const char16_t* end, const char16_t* keyword) {
    for (; start < end; ++start, ++keyword)
        if (*keyword == 0 || *start != *keyword)
            return false;
    return *keyword == 0;
}

// count numbers, each after the first preceded by white space; the cursor moves only on success.
bool ParseFloats(const char16_t*& cursor, float* values, int32_t count) {
    const char16_t* c = cursor;
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0 && !SkipWhiteSpace(c))
            return false;
        if (!ParseFloat(c, values[i]))
            return false;
    }
    cursor = c;
    return true;
}

// The token after the keyword, with '/' turned into '\', behind the OBJ file's folder.
StrW ReadFileToken(const char16_t*& cursor, const StrW& objFileName) {
    SkipWhiteSpace(cursor);
    StrW name = ObjReadToken(cursor);
    name.SlashesToBackslashes();
    return PathGetDir(objFileName) + name;
}

// v, v/vt, v/vt/vn or v//vn. False with *more false: no corner stands here; false with *more true:
// a corner that is not complete.
bool ObjParseCorner(const char16_t*& cursor, SObjCorner& corner, bool& syntaxError) {
    syntaxError = false;
    const char16_t* c = cursor;
    corner.texture = kObjNoIndex;
    corner.normal = kObjNoIndex;
    if (!ParseInt(c, corner.position))
        return false;
    if (*c == u'/') {
        ++c;
        if (*c == u'/') {
            ++c;
            if (!ParseInt(c, corner.normal)) {
                syntaxError = true;
                return false;
            }
        } else {
            if (!ParseInt(c, corner.texture)) {
                syntaxError = true;
                return false;
            }
            if (*c == u'/') {
                ++c;
                if (!ParseInt(c, corner.normal)) {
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

bool SameIndices(const SObjCorner& a, const SObjCorner& b) {
    return a.position == b.position && a.texture == b.texture && a.normal == b.normal;
}

bool InRange(int32_t index, int32_t count, bool optional) {
    if (optional && index == kObjNoIndex)
        return true;
    return index >= 1 && index <= count;
}

struct SObjLists {
    CItemArray<SFloat3> positions;
    CItemArray<SFloat2> textures;
    CItemArray<SFloat3> normals;
    CItemArray<SObjCorner> corners;
    int32_t triangleCount = 0;
};

// Corners to shared vertices and triangles; false when an index names no element of the file.
bool BuildMesh(CSimDsgnMeshVisual* visual, SObjLists& lists) {
    CItemArray<SObjCorner>& corners = lists.corners;
    for (int32_t i = 0; i < corners.count; ++i) {
        const SObjCorner& c = corners.data[i];
        if (!InRange(c.position, lists.positions.count, false) || !InRange(c.texture, lists.textures.count, true) ||
            !InRange(c.normal, lists.normals.count, true))
            return false;
    }
    // Vertices are numbered by ascending (position, texture, normal); equal triples share one vertex, so
    // the order among equal corners does not matter.
    if (corners.count >= 2)
        std::sort(corners.data, corners.data + corners.count, [](const SObjCorner& a, const SObjCorner& b) {
            if (a.position != b.position)
                return a.position < b.position;
            if (a.texture != b.texture)
                return a.texture < b.texture;
            return a.normal < b.normal;
        });
    CItemArray<SMeshVertex> vertices;
    CItemArray<SDsgnMeshFace> faces;
    faces.SetCount(lists.triangleCount);
    bool missingNormal = false;
    int32_t vertexCount = 0;
    for (int32_t i = 0; i < corners.count; ++i) {
        const SObjCorner& c = corners.data[i];
        if (i == 0 || !SameIndices(c, corners.data[i - 1])) {
            SMeshVertex v{};
            v.position = lists.positions.data[c.position - 1];
            if (c.texture != kObjNoIndex) {
                v.u = lists.textures.data[c.texture - 1].x;
                v.v = lists.textures.data[c.texture - 1].y;
            }
            if (c.normal != kObjNoIndex)
                v.normal = lists.normals.data[c.normal - 1];
            else
                missingNormal = true;
            MeshVertexWeights(v)[0] = 1.0f;
            vertices.Add(v);
            ++vertexCount;
        }
        SDsgnMeshFace& face = faces.data[c.triangle];
        face.index[c.slot] = uint32_t(vertexCount - 1);
        face.material = c.material;
    }
    // y up to z up reverses the winding.
    int32_t defaultMaterial = -1;
    for (int32_t i = 0; i < faces.count; ++i) {
        SDsgnMeshFace& face = faces.data[i];
        std::swap(face.index[1], face.index[2]);
        if (face.material < 0 || face.material >= visual->GetMaterialCount()) {
            if (defaultMaterial < 0) {
                ObjAddDefaultMaterial(visual);
                defaultMaterial = visual->GetMaterialCount() - 1;
            }
            face.material = defaultMaterial;
        }
    }
    CSimDsgnMeshLOD* level = visual->AddLOD();
    level->SetGeometry(vertices.data, vertices.count, faces.data, faces.count);
    if (missingNormal)
        level->CalcNormals();
    return true;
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
        SkipWhiteSpace(cursor);
        if (*cursor == 0)
            return;
        const char16_t* start = cursor;
        while (!IsTokenEnd(*cursor))
            ++cursor;
        const char16_t* end = cursor;
        float f[3];
        if (TokenIs(start, end, u"#")) {
            SkipLine(cursor);
        } else if (TokenIs(start, end, u"newmtl")) {
            SkipWhiteSpace(cursor);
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
        } else if (TokenIs(start, end, u"Ka") || TokenIs(start, end, u"Kd") || TokenIs(start, end, u"Ks")) {
            SkipWhiteSpace(cursor);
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
        } else if (TokenIs(start, end, u"d") || TokenIs(start, end, u"Tr")) {
            SkipWhiteSpace(cursor);
            if (!ParseFloats(cursor, f, 1)) {
                *error = kObjSyntaxError;
                return;
            }
            if (CSimDsgnMeshMaterial* m = material())
                m->SetDiffuseAlpha(f[0]);
        } else if (TokenIs(start, end, u"map_Kd") || TokenIs(start, end, u"map_Bump")) {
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
    SObjLists lists;
    // Room for the corners of a typical text, so that large models do not copy their corners on
    // every growth step.
    int64_t length = 0;
    while (cursor[length])
        ++length;
    lists.corners.SetCount(int32_t(std::min<int64_t>(length / 40, INT32_MAX / 2)));
    lists.corners.SetCount(0);
    int32_t material = 0;
    for (;;) {
        SkipWhiteSpace(cursor);
        if (*cursor == 0)
            break;
        const char16_t* start = cursor;
        while (!IsTokenEnd(*cursor))
            ++cursor;
        const char16_t* end = cursor;
        const int64_t length = end - start;
        float f[3];
        if (length == 1 && *start == u'v') {
            SkipWhiteSpace(cursor);
            if (!ParseFloats(cursor, f, 3)) {
                *error = kObjSyntaxError;
                return;
            }
            lists.positions.Add(SFloat3{f[0], f[2], f[1]});
        } else if (length == 2 && start[0] == u'v' && start[1] == u't') {
            SkipWhiteSpace(cursor);
            if (!ParseFloats(cursor, f, 2)) {
                *error = kObjSyntaxError;
                return;
            }
            lists.textures.Add(SFloat2{f[0] * -1.0f, f[1]});
        } else if (length == 2 && start[0] == u'v' && start[1] == u'n') {
            SkipWhiteSpace(cursor);
            if (!ParseFloats(cursor, f, 3)) {
                *error = kObjSyntaxError;
                return;
            }
            lists.normals.Add(SFloat3{f[0], f[2], f[1]});
        } else if (TokenIs(start, end, u"f") || TokenIs(start, end, u"fo")) {
            SObjCorner a, b, c;
            bool bad;
            SkipWhiteSpace(cursor);
            if (!ObjParseCorner(cursor, a, bad)) {
                *error = kObjSyntaxError;
                return;
            }
            SkipWhiteSpace(cursor);
            if (!ObjParseCorner(cursor, b, bad)) {
                *error = kObjSyntaxError;
                return;
            }
            const int32_t np = lists.positions.count, nt = lists.textures.count, nn = lists.normals.count;
            ObjFixNegativeIndices(a, np, nt, nn);
            ObjFixNegativeIndices(b, np, nt, nn);
            for (;;) {
                const char16_t* before = cursor;
                SkipWhiteSpace(cursor);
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
                const SObjCorner* triangle[3] = {&a, &b, &c};
                for (int32_t slot = 0; slot < 3; ++slot) {
                    SObjCorner corner = *triangle[slot];
                    corner.triangle = lists.triangleCount;
                    corner.slot = slot;
                    corner.material = material;
                    lists.corners.Add(corner);
                }
                ++lists.triangleCount;
                b = c;
            }
        } else if (TokenIs(start, end, u"mtllib")) {
            const StrW path = ReadFileToken(cursor, objFileName);
            StrW text;
            ReadText(path, text, error);
            if (*error != 0)
                return;
            MtlParse(visual, objFileName, text.chars, error);
            if (*error != 0)
                return;
        } else if (TokenIs(start, end, u"usemtl")) {
            SkipWhiteSpace(cursor);
            const StrW name = ObjReadToken(cursor);
            if (!visual->FindMaterial(name, &material) && useDefaultMaterial)
                visual->FindMaterial(StrW(u"ObjDefMaterial"), &material);
        } else if (TokenIs(start, end, u"#")) {
            SkipLine(cursor);
        }
    }
    if (!BuildMesh(visual, lists))
        *error = kObjSyntaxError;
}

void SimFrameLoadOBJ(CSimFrame* frame, const StrW& fileName, bool useDefaultMaterial, int32_t* error) {
    *error = 0;
    StrW text;
    ReadText(fileName, text, error);
    if (*error != 0)
        return;
    CSimDsgnMeshVisual* visual = new CSimDsgnMeshVisual(frame->GetManager());
    try {
        if (useDefaultMaterial)
            ObjAddDefaultMaterial(visual);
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
