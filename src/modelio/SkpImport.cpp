// SketchUp model to frame tree.
#include "modelio/SkpImport.h"

#include "modelio/SketchUpReader.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Mesh/SimDsgnMesh.h"
#include "Sim/Mesh/SimMesh.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/io/Directories.h"
#include "foundation/io/Files.h"
#include "foundation/text/NumberText.h"
#include "platform/SystemColors.h"

#include <cmath>
#include <memory>

// Turns a SketchUp model into frames and design mesh visuals. SimFrameLoadSKP opens the model and
// hands its entities to SkpLoadLevel, which recurses through SkpLoadChild for instances and groups
// and then gathers the level's own faces into one visual with SkpAddFaceSide. Scale is taken out
// of the frame matrices and carried down the recursion, to be multiplied into translations and
// vertices. Failures travel in two ways: as codes in walk.error, tested after each call that may
// set one, and as exceptions thrown here. SkpRef and unique_ptr clean up on both ways.
void SkpThrow(SkpResult result) {
    throw CException(StrWFormat(u"The SketchUp reader failed (0x%08X).", uint32_t(result)));
}

namespace {

constexpr int32_t kErrorFileTypeUnknown = 0x1001e;
constexpr int32_t kErrorRead = 0x10005;
constexpr int32_t kErrorWrite = 0x10007;
constexpr float kInch = 0.0254f;

// Only negative results throw; a positive success code passes.
void Check(SkpResult result) {
    if (SkpFailed(result))
        SkpThrow(result);
}

// For pointers a call may leave null even without reporting failure; several callers ignore the
// result and rely on this test alone.
template <typename T>
T* NotNull(T* p) {
    if (!p)
        SkpThrow(kSkpPointer);
    return p;
}

// One reference, released when it goes out of scope: every way out of the import releases all.
template <typename T>
class SkpRef {
public:
    SkpRef() = default;
    // A copy would release the same single reference twice.
    SkpRef(const SkpRef&) = delete;
    SkpRef& operator=(const SkpRef&) = delete;
    ~SkpRef() { Reset(); }
    void Reset() {
        if (p)
            p->Release();
        // Cleared so that a later Reset or the destructor does not release again.
        p = nullptr;
    }
    // Drops the held reference first, because the called method overwrites the pointer without
    // releasing what was there.
    T** Out() {
        Reset();
        return &p;
    }
    // Lends the pointer without AddRef; the caller must not release it.
    T* get() const { return p; }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }

private:
    T* p = nullptr;
};

// False for E_NOINTERFACE; other failures throw.
template <typename T>
bool Query(ISkpUnknown* object, const KvGUID& iid, SkpRef<T>& out) {
    const SkpResult r = object->QueryInterface(iid, reinterpret_cast<void**>(out.Out()));
    if (r == kSkpNoInterface)
        return false;
    Check(r);
    // Success with a null object counts as not supported, so true guarantees a usable out.
    return out.get() != nullptr;
}

// Owns a length-prefixed copy of the text for the duration of a call into the module.
struct SkpString_ {
    explicit SkpString_(const StrW& text) : chars(SkpStringAlloc(text.chars)) {
        if (!chars)
            SkpThrow(int32_t(0x8007000Eu));
    }
    ~SkpString_() { SkpStringFree(chars); }
    SkpString chars;
};

struct VisualDeleter {
    void operator()(CSimDsgnMeshVisual* v) const { delete v; }
};
struct FrameDeleter {
    void operator()(CSimFrame* f) const { delete f; }
};

// What stays the same over the whole recursion; error is the caller's own variable. The scale is
// passed separately because it differs from level to level.
struct SkpWalk {
    int32_t imageFormat;
    bool useDefaultMaterial;
    int32_t* error;
};

// SkpAddFaceSide finds this material again by its name, so the text must be the same in both
// places.
void SkpAddDefaultMaterial(CSimDsgnMeshVisual* visual) {
    CSimDsgnMeshMaterial* m = visual->AddMaterial();
    m->SetName(StrW(u"SketchUpDefMaterial"));
    m->SetDiffuse(SFloat4{1, 1, 1, 1});
    m->SetAmbient(SFloat3{1, 1, 1});
    m->SetEmissive(SFloat3{0, 0, 0});
    m->SetSpecular(SFloat3{1, 1, 1});
    m->SetSpecularLevel(0);
    m->SetGlossiness(0);
    m->SetHeightFactor(0);
}

// OLE colours: 0x00BBGGRR, or a system colour index behind the high byte 0x80.
uint32_t TranslateColor(uint32_t color) {
    // 0x000000FF has high byte 0 and is returned as it is; 0x80000005 asks for system colour 5.
    // Any other high byte, or an index past the table, throws.
    const uint32_t kind = color >> 24;
    if (kind == 0)
        return color & 0xFFFFFFu;
    if (kind == 0x80 && (color & 0xFFFFFFu) < uint32_t(platform::kSystemColorCount))
        return platform::SystemColorGet(int(color & 0xFFFFFFu)) & 0xFFFFFFu;
    SkpThrow(kSkpInvalidArg);
}

// Returns the index of the material in this visual, creating it at first use. The name is the key:
// a second material of the same name gets the first one's index. Returns -1 with walk.error set
// when the texture image cannot be written.
int32_t SkpGetMaterial(CSimDsgnMeshVisual* visual, ISkpReaderMaterial* material, SkpWalk& walk) {
    *walk.error = 0;
    NotNull(material);
    SkpString raw = nullptr;
    Check(material->GetName(&raw));
    StrW name(raw ? raw : u"");
    // The name came from the module but is ours to free; it is null if the module gave none, which
    // SkpStringFree accepts.
    SkpStringFree(raw);
    int32_t index = -1;
    if (visual->FindMaterial(name, &index))
        return index;
    CSimDsgnMeshMaterial* m = visual->AddMaterial();
    m->SetName(name);
    m->SetEmissive(SFloat3{0, 0, 0});
    m->SetSpecular(SFloat3{0, 0, 0});
    m->SetSpecularLevel(0);
    m->SetGlossiness(0);
    m->SetHeightFactor(0);
    // Without a used colour or texture the material would be black, and without a used opacity it
    // is opaque.
    float r = 0, g = 0, b = 0, a = 1;
    int32_t flag = 0;
    Check(material->GetOpacityUsed(&flag));
    if (flag) {
        double opacity = 1;
        Check(material->GetOpacity(&opacity));
        a = float(opacity);
    }
    Check(material->GetColorUsed(&flag));
    if (flag) {
        uint32_t color = 0;
        Check(material->GetColor(&color));
        const uint32_t rgb = TranslateColor(color);
        // Red sits in the low byte: 0x00336699 gives r = 0x99 / 255 = 0.6, g = 0.4 and b = 0.2.
        r = float(rgb & 0xFF) / 255.0f;
        g = float((rgb >> 8) & 0xFF) / 255.0f;
        b = float((rgb >> 16) & 0xFF) / 255.0f;
    }
    Check(material->GetTextured(&flag));
    if (flag) {
        // A texture replaces the material's colour with white; the opacity in a is kept.
        r = g = b = 1;
        static const char16_t* const extensions[] = {u".bmp", u".jpg", u".png"};
        // Tested before the value indexes the table. Only textured materials come here, so a bad
        // format goes unnoticed in a model without textures.
        if (walk.imageFormat < 0 || walk.imageFormat > 2)
            throw CException(u"unknown file-extension");
        // WriteImage receives nothing but a path, so the extension is all that carries the image
        // format to the module.
        const StrW path = files::FileCreateUniqueStr(files::TempDirGetPrivate(), StrW(u"tex") + extensions[walk.imageFormat], walk.error);
        if (*walk.error != 0)
            return -1;
        SkpRef<ISkpReaderTexture> texture;
        Check(material->GetTexture(texture.Out()));
        NotNull(texture.get());
        SkpString_ target(path);
        // Stricter than Check: any result but kSkpOk counts as failure, and it ends the import
        // with a code instead of an exception. The half-filled material goes away with the visual,
        // which SkpLoadLevel then deletes.
        if (texture->WriteImage(target.chars) != kSkpOk) {
            *walk.error = kErrorWrite;
            return -1;
        }
        m->SetTextureDiffuseFileName(path);
    }
    m->SetDiffuse(SFloat4{r, g, b, a});
    m->SetAmbient(SFloat3{r, g, b});
    // Relies on AddMaterial appending at the end.
    return visual->GetMaterialCount() - 1;
}

// Adds one side of a face: a triangle with three vertices of its own per mesh polygon, so nothing
// is shared between triangles or sides. Both sides read the same mesh; front selects the winding
// and the texture coordinate call.
void SkpAddFaceSide(ISkpReaderMaterial* material, CSimDsgnMeshVisual* visual, ISkpReaderMesh* mesh,
                    ISkpReaderTexCoords* texCoords, CItemArray<SMeshVertex>& vertices,
                    CItemArray<SDsgnMeshFace>& faces, bool front, float scale, SkpWalk& walk) {
    *walk.error = 0;
    // A material with neither colour nor texture is treated like no material.
    bool usable = false;
    if (material) {
        int32_t flag = 0;
        Check(material->GetColorUsed(&flag));
        if (!flag)
            Check(material->GetTextured(&flag));
        usable = flag != 0;
    }
    int32_t materialIndex = -1;
    if (usable) {
        materialIndex = SkpGetMaterial(visual, material, walk);
        if (*walk.error != 0)
            return;
    } else {
        // Without a default material, a side that has no usable material produces no geometry.
        if (!walk.useDefaultMaterial)
            return;
        // SkpLoadLevel has added this material before the first face.
        visual->FindMaterial(StrW(u"SketchUpDefMaterial"), &materialIndex);
    }
    bool textured = false;
    if (material) {
        int32_t flag = 0;
        Check(material->GetTextured(&flag));
        textured = flag != 0;
    }
    // Polygons and corners count from 1, unlike the items of ISkpList.
    for (int32_t p = 1;; ++p) {
        int32_t count = 0;
        Check(mesh->GetPolygonCount(&count));
        if (p > count)
            break;
        // The face is stored before its vertices, so base is the index the first of them will get.
        // With 6 vertices present the front becomes {7, 6, 8} and the back {6, 7, 8}. Mirroring y
        // reverses the winding; the swap restores it for the front, while the back stays reversed
        // and faces the other way.
        const uint32_t base = uint32_t(vertices.count);
        faces.Add(front ? SDsgnMeshFace{{base + 1, base, base + 2}, materialIndex}
                        : SDsgnMeshFace{{base, base + 1, base + 2}, materialIndex});
        for (int32_t k = 1; k <= 3; ++k) {
            SkpRef<ISkpReaderPoint> point;
            mesh->GetPoint(p, k, point.Out());
            NotNull(point.get());
            double x = 0, y = 0, z = 0;
            Check(point->GetX(&x));
            Check(point->GetY(&y));
            Check(point->GetZ(&z));
            SMeshVertex v{};
            // Inches to metres with y mirrored, as in SkpConvertTransform, times the scales
            // removed from the frames above: x = 10 at scale 2 gives 10 * 0.0254 * 2 = 0.508.
            v.position = SFloat3{float(x) * kInch * scale, -float(y) * kInch * scale, float(z) * kInch * scale};
            if (textured) {
                double u = 0, tv = 0, q = 0;
                NotNull(texCoords);
                // The lookup takes the point in the module's own coordinates, before mirroring and
                // scaling.
                Check(front ? texCoords->GetFrontUVQ(x, y, z, &u, &tv, &q) : texCoords->GetBackUVQ(x, y, z, &u, &tv, &q));
                v.u = float(u);
                // The v axis is turned over: 0.25 becomes 0.75.
                v.v = float(1.0 - tv);
            }
            MeshVertexWeights(v)[0] = 1.0f;
            vertices.Add(v);
        }
    }
}

// Declared ahead because SkpLoadChild and SkpLoadLevel call each other.
void SkpLoadLevel(CSimFrame* levelFrame, ISkpReaderEntities* container, double scale, SkpWalk& walk);

// An instance's or group's level below levelFrame; false after an error code.
bool SkpLoadChild(CSimFrame* levelFrame, ISkpReaderEntities* entities, ISkpReaderTransform* transform, double scale,
                  SkpWalk& walk) {
    NotNull(transform);
    double raw[16], m[16], own = 1;
    Check(transform->GetMatrix(raw));
    SkpConvertTransform(raw, m, &own);
    SDouble4x4 matrix;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            matrix.m[i][j] = m[i * 4 + j];
    // Translations are in inches of the level, which the scales above it have stretched.
    for (int j = 0; j < 3; ++j)
        matrix.m[3][j] *= 0.0254 * scale;
    std::unique_ptr<CSimFrame, FrameDeleter> child(new CSimFrame(GUID{}, levelFrame->GetManager(), 0));
    child->SetMatrix(&matrix);
    // The child's contents take its own scale too, its translation only those above: a group
    // scaled by 3 in a level at 2 has its offset multiplied by 2 and its vertices by 6.
    SkpLoadLevel(child.get(), entities, scale * own, walk);
    if (*walk.error != 0)
        return false;
    // Attached only once its whole subtree is read; on an error the unique_ptr deletes it.
    // Siblings attached earlier stay in levelFrame.
    levelFrame->AddChild(child.release());
    return true;
}

// Reads child levels first, then the level's own faces. A definition is read anew for each
// instance, so every instance gets its own frames and meshes.
void SkpLoadLevel(CSimFrame* levelFrame, ISkpReaderEntities* container, double scale, SkpWalk& walk) {
    *walk.error = 0;
    {
        SkpRef<ISkpList> instances;
        container->GetComponentInstances(instances.Out());
        NotNull(instances.get());
        int32_t count = 0;
        instances->GetCount(&count);
        for (int32_t i = 0; i < count; ++i) {
            SkpRef<ISkpUnknown> item;
            instances->GetItem(i, item.Out());
            // No interface query here: the list must hand out its items as this very interface.
            auto* instance = static_cast<ISkpComponentInstance*>(NotNull(item.get()));
            SkpRef<ISkpUnknown> definition;
            instance->GetDefinition(definition.Out());
            SkpRef<ISkpReaderEntities> entities;
            // A definition that holds no entities is skipped, not reported.
            if (!definition || !Query(definition.get(), kIIDSkpReaderEntities, entities))
                continue;
            SkpRef<ISkpReaderTransform> transform;
            instance->GetTransform(transform.Out());
            if (!SkpLoadChild(levelFrame, entities.get(), transform.get(), scale, walk))
                return;
        }
    }
    {
        SkpRef<ISkpList> groups;
        container->GetGroups(groups.Out());
        NotNull(groups.get());
        int32_t count = 0;
        groups->GetCount(&count);
        for (int32_t i = 0; i < count; ++i) {
            SkpRef<ISkpUnknown> item;
            groups->GetItem(i, item.Out());
            auto* group = static_cast<ISkpGroup*>(NotNull(item.get()));
            SkpRef<ISkpReaderEntities> entities;
            // A group is its own container, so it is queried directly, where an instance goes
            // through its definition.
            if (!Query(group, kIIDSkpReaderEntities, entities))
                continue;
            SkpRef<ISkpReaderTransform> transform;
            group->GetTransform(transform.Out());
            if (!SkpLoadChild(levelFrame, entities.get(), transform.get(), scale, walk))
                return;
        }
    }
    SkpRef<ISkpList> faceList;
    container->GetFaces(faceList.Out());
    NotNull(faceList.get());
    int32_t count = 0;
    faceList->GetCount(&count);
    std::unique_ptr<CSimDsgnMeshVisual, VisualDeleter> visual(new CSimDsgnMeshVisual(levelFrame->GetManager()));
    // Must precede the faces, which look the material up by name.
    if (count > 0 && walk.useDefaultMaterial)
        SkpAddDefaultMaterial(visual.get());
    // Collected over all faces of the level, so that they end up in one level of detail.
    CItemArray<SMeshVertex> vertices;
    CItemArray<SDsgnMeshFace> faces;
    for (int32_t i = 0; i < count; ++i) {
        SkpRef<ISkpUnknown> item;
        faceList->GetItem(i, item.Out());
        auto* face = static_cast<ISkpReaderFace*>(NotNull(item.get()));
        SkpRef<ISkpReaderMaterial> back, front;
        SkpRef<ISkpReaderTexCoords> texCoords;
        SkpRef<ISkpReaderMesh> mesh;
        Check(face->GetBackMaterial(back.Out()));
        Check(face->GetFrontMaterial(front.Out()));
        // Fetched before the mesh, because GetMesh takes it as an argument.
        Check(face->GetTexCoords(1, 1, 0, texCoords.Out()));
        Check(face->GetMesh(7, texCoords.get(), mesh.Out()));
        NotNull(mesh.get());
        SkpAddFaceSide(front.get(), visual.get(), mesh.get(), texCoords.get(), vertices, faces, true, float(scale), walk);
        if (*walk.error != 0)
            return;
        SkpAddFaceSide(back.get(), visual.get(), mesh.get(), texCoords.get(), vertices, faces, false, float(scale), walk);
        if (*walk.error != 0)
            return;
    }
    // A level without geometry gets no visual; the unused one is deleted on return.
    if (vertices.count > 0 && faces.count > 0) {
        visual->AddLOD()->SetGeometry(vertices.data, vertices.count, faces.data, faces.count);
        // Normals and tangents come after SetGeometry, as they are computed from it.
        visual->CalcNormals();
        visual->CalcTangents();
        levelFrame->AddVisual(visual.release());
    }
}

} // namespace

// Mirrors y on both the incoming and the outgoing side, so elements with exactly one index on y
// change sign and element 5, negated twice, stays.
void SkpConvertTransform(const double* s, double* out, double* scale) {
    for (int i = 0; i < 16; ++i)
        out[i] = s[i];
    out[0 * 4 + 1] = -out[0 * 4 + 1];
    out[1 * 4 + 0] = -out[1 * 4 + 0];
    out[1 * 4 + 2] = -out[1 * 4 + 2];
    out[2 * 4 + 1] = -out[2 * 4 + 1];
    out[3 * 4 + 1] = -out[3 * 4 + 1];
    // The last column is forced to that of an affine matrix, whatever the source held there.
    out[3] = out[7] = out[11] = 0;
    out[15] = 1;
    const double length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    // A degenerate transform keeps its values rather than turning them into NaN.
    *scale = std::isfinite(length) && length > 0 ? length : 1.0;
    // All three rows are divided by the first row's length: scales 2, 4, 2 give *scale = 2 and
    // leave 1, 2, 1 in the matrix. The translation is not divided; SkpLoadChild scales it.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i * 4 + j] /= *scale;
}

void SimFrameLoadSKP(CSimFrame* frame, const StrW& fileName, int32_t imageFormat, bool useDefaultMaterial,
                     int32_t* error) {
    *error = 0;
    const GetSketchUpSkpApplicationFunc entry = SketchUpReaderGetApplicationFunc();
    if (!entry) {
        *error = kErrorFileTypeUnknown;
        return;
    }
    // Created by the first import and kept for later ones until SketchUpReaderFree. If the entry
    // point left it null, NotNull throws and the next import tries again.
    if (!SketchUpApplication)
        entry(&SketchUpApplication);
    NotNull(SketchUpApplication);
    SkpRef<ISkpReaderApplication> application;
    if (!Query(SketchUpApplication, kIIDSkpReaderApplication, application))
        SkpThrow(kSkpNoInterface);
    SkpRef<ISkpUnknown> document;
    {
        SkpString_ path(fileName);
        Check(application->OpenModel(path.chars, document.Out()));
    }
    // A failed open has already thrown; this is a success that delivered no model.
    if (!document) {
        *error = kErrorRead;
        return;
    }
    SkpRef<ISkpReaderEntities> entities;
    if (!Query(document.get(), kIIDSkpReaderEntities, entities))
        SkpThrow(kSkpPointer);
    SkpWalk walk{imageFormat, useDefaultMaterial, error};
    // The model's top level goes straight into the given frame, without a frame in between, at
    // scale 1.
    SkpLoadLevel(frame, entities.get(), 1.0, walk);
}
