// Frame tree to VRML: frames become Groups or Transforms, design mesh visuals Shapes with an indexed
// face set of their first level and an appearance of their first material.
#include "modelio/VRMLFrames.h"

#include "modelio/VRMLWriter.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Mesh/SimDsgnMesh.h"

#include "foundation/maths/Matrix.h"
#include "foundation/text/NumberText.h"

#include <cmath>
#include <string>
#include <unordered_set>

namespace {

// Node names as plain identifiers, each used once: a name met again gets "_2", "_3" and so on, so
// that two frames of one name stay two nodes and a frame and a visual never share a node.
class CNodeNames {
public:
    // With "Arm" taken twice the results are "Arm" and "Arm_2"; if a frame is itself called
    // "Arm_2" and comes first, the second "Arm" becomes "Arm_3". A name that reduces to nothing is
    // returned empty and not recorded, so nameless nodes get no number.
    StrW Take(const StrW& name) {
        StrW base = VRMLNameReduce(name);
        if (base.length == 0)
            return base;
        StrW candidate = base;
        for (int32_t n = 2; used.count(Key(candidate)); ++n)
            candidate = base + u"_" + IntToStr(n);
        used.insert(Key(candidate));
        return candidate;
    }

private:
    static std::u16string Key(const StrW& s) { return std::u16string(s.chars, size_t(s.length)); }
    std::unordered_set<std::u16string> used;
};

// Exchanging y and z mirrors space, which is why the writer below also negates rotation angles and
// reverses the winding of faces.
SFloat3 Swap(const SFloat3& v) { return {v.x, v.z, v.y}; }

// Keeps what follows the last separator: "C:\maps\wood.png" gives "wood.png", a path without
// separators comes back whole, and one that ends in a separator gives an empty text.
StrW UrlFileName(const StrW& path) {
    int32_t start = 0;
    for (int32_t i = 0; i < path.length; ++i)
        if (path.chars[i] == u'\\' || path.chars[i] == u':' || path.chars[i] == u'/')
            start = i + 1;
    return path.Mid(start, path.length - start);
}

// The matrix's scale (row lengths, the first negated for a mirroring matrix) and its rotation.
void SplitScale(const SDouble4x4& m, SDouble3& scale, SDouble4x4& rotation) {
    // The loop below fills the upper three by three part, so the fourth row and column keep their
    // identity values and the translation stays out of the rotation.
    MatrixIdentity_d4x4(rotation);
    double s[3];
    for (int32_t i = 0; i < 3; ++i)
        s[i] = std::sqrt(m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2]);
    // A negative determinant means the matrix mirrors, which a quaternion cannot express, so the
    // sign moves into the first scale. For a diagonal of (-2, 3, 4) the lengths are 2, 3, 4 and
    // the determinant -24, giving scale (-2, 3, 4) and an identity rotation.
    double det = m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1]) -
                 m.m[0][1] * (m.m[1][0] * m.m[2][2] - m.m[1][2] * m.m[2][0]) +
                 m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0]);
    if (det < 0)
        s[0] = -s[0];
    // A row of length zero has no direction and would divide by zero; it takes the identity's row
    // instead.
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            rotation.m[i][j] = s[i] != 0 ? m.m[i][j] / s[i] : (i == j ? 1 : 0);
    scale = {s[0], s[1], s[2]};
}

class CFrameWriter {
public:
    explicit CFrameWriter(CVRMLWriter& writer) : writer(writer) {}

    // Depth first: the node is joined to its parent, then come the frame's visuals, then its
    // children. Names are taken in this order, which decides who gets the plain name and who a
    // numbered one. A null parent leaves it to the caller to place the node.
    void Frame(CSimFrame* frame, CVRMLNode** out, CVRMLNode* parent) {
        const SDouble4x4& m = *frame->GetEffectiveMatrix();
        StrW name = names.Take(*frame->GetName());
        CVRMLParentNode* node;
        if (MatrixIsIdentity_d4x4(m)) {
            node = writer.GetOrCreate<CVRMLGroup>(name, kVRMLGroup);
        } else {
            auto* t = writer.GetOrCreate<CVRMLTransform>(name, kVRMLTransform);
            // The translation is in the fourth row; (1, 2, 3) there becomes (1, 3, 2) with y and z
            // exchanged.
            t->translation = {float(m.m[3][0]), float(m.m[3][2]), float(m.m[3][1])};
            SDouble3 scale;
            SDouble4x4 rotation;
            SplitScale(m, scale, rotation);
            if (scale.x != 1 || scale.y != 1 || scale.z != 1)
                t->scale = {float(scale.x), float(scale.z), float(scale.y)};
            SDouble4 q;
            QuatFromMatrix_d(rotation, q);
            SFloat3 axis;
            float angle;
            QuatToAxisAngle_d(q, axis, angle);
            // Mirroring reverses the sense of a turn, so exchanging the axis components alone
            // would turn the wrong way: 90 degrees about (0, 1, 0) becomes -90 degrees about (0,
            // 0, 1).
            if (-angle != 0)
                t->rotation = {axis.x, axis.z, axis.y, -angle};
            node = t;
        }
        *out = node;
        if (parent)
            static_cast<CVRMLParentNode*>(parent)->children.Append(node);
        for (int32_t i = 0; i < frame->GetVisualCount(); ++i)
            if (auto* visual = dynamic_cast<CSimDsgnMeshVisual*>(frame->GetVisual(i)))
                Shape(visual, node);
        for (int32_t i = 0; i < frame->GetChildCount(); ++i) {
            CVRMLNode* child = nullptr;
            Frame(SimFrameOf(frame->GetChild(i)), &child, node);
        }
    }

private:
    // Without materials the shape keeps no appearance, and without levels no geometry, but it is
    // still appended. The counts are checked here because Appearance and FaceSet take entry 0
    // unasked.
    void Shape(CSimDsgnMeshVisual* visual, CVRMLParentNode* parent) {
        auto* shape = writer.GetOrCreate<CVRMLShape>(names.Take(*visual->GetName()), kVRMLShape);
        if (visual->GetMaterialCount() > 0)
            shape->appearance = Appearance(visual);
        if (visual->GetLODCount() > 0)
            shape->geometry = FaceSet(visual->GetLOD(0));
        parent->children.Append(shape);
    }

    CVRMLNode* Appearance(CSimDsgnMeshVisual* visual) {
        auto* appearance = writer.GetOrCreate<CVRMLAppearance>(StrW(), kVRMLAppearance);
        auto* material = writer.GetOrCreate<CVRMLMaterial>(StrW(), kVRMLMaterial);
        appearance->material = material;
        CSimDsgnMeshMaterial* source = visual->GetMaterial(0);
        MeshMaterialToVRMLMaterial(source, material);
        const StrW& texture = *source->GetTextureDiffuseFileName();
        if (texture.length > 0) {
            auto* image = writer.GetOrCreate<CVRMLImageTexture>(StrW(), kVRMLImageTexture);
            // The file name alone goes into the url, so a viewer looks for the image beside the
            // VRML file.
            image->url.Add(UrlFileName(texture), nullptr);
            appearance->texture = image;
        }
        return appearance;
    }

    CVRMLNode* FaceSet(CSimDsgnMeshLOD* level) {
        auto* set = writer.GetOrCreate<CVRMLIndexedFaceSet>(StrW(), kVRMLIndexedFaceSet);
        auto* coord = writer.GetOrCreate<CVRMLCoordinate>(StrW(), kVRMLCoordinate);
        auto* normal = writer.GetOrCreate<CVRMLNormal>(StrW(), kVRMLNormal);
        auto* tex = writer.GetOrCreate<CVRMLTextureCoordinate>(StrW(), kVRMLTextureCoordinate);
        int32_t n = level->GetVertexCount();
        const SMeshVertex* v = level->GetVertices();
        CItemArray<SFloat3> points, normals;
        CItemArray<SFloat2> uvs;
        points.SetCount(n);
        normals.SetCount(n);
        uvs.SetCount(n);
        // The texture's v runs the other way in VRML: 0.25 becomes 0.75.
        for (int32_t i = 0; i < n; ++i) {
            points.data[i] = Swap(v[i].position);
            normals.data[i] = Swap(v[i].normal);
            uvs.data[i] = {v[i].u, 1 - v[i].v};
        }
        // An empty level has no arrays: the pointers are null then, and nothing is copied.
        coord->SetPoints(n, reinterpret_cast<const float*>(points.data));
        normal->SetVectors(n, reinterpret_cast<const float*>(normals.data));
        tex->SetPoints(n, reinterpret_cast<const float*>(uvs.data));
        // The three arrays run parallel by vertex, so the one index list below serves positions,
        // normals and texture coordinates.
        set->coord = coord;
        set->normal = normal;
        set->texCoord = tex;
        const SDsgnMeshFace* faces = level->GetFaces();
        set->coordIndex.SetCapacity(level->GetFaceCount() * 4);
        // Four entries a face: three corners and the -1 that ends it. The last two corners change
        // places to undo the mirroring by Swap, so face (0, 1, 2) is written as 0, 2, 1, -1.
        for (int32_t f = 0; f < level->GetFaceCount(); ++f) {
            set->coordIndex.Add(int32_t(faces[f].index[0]));
            set->coordIndex.Add(int32_t(faces[f].index[2]));
            set->coordIndex.Add(int32_t(faces[f].index[1]));
            set->coordIndex.Add(-1);
        }
        return set;
    }

    CVRMLWriter& writer;
    CNodeNames names;
};

} // namespace

void MeshMaterialToVRMLMaterial(CSimDsgnMeshMaterial* source, CVRMLMaterial* material) {
    const SFloat4& diffuse = *source->GetDiffuse();
    const SFloat3& ambient = *source->GetAmbient();
    material->diffuseColor = {diffuse.x, diffuse.y, diffuse.z};
    material->transparency = 1 - diffuse.w;
    material->emissiveColor = *source->GetEmissive();
    float glossiness = source->GetGlossiness();
    // With next to no glossiness the highlight is switched off by a black specular colour, and the
    // source's specular is ignored.
    if (std::fabs(glossiness) >= 0.001f) {
        material->specularColor = *source->GetSpecular();
        material->shininess = glossiness;
    } else {
        material->specularColor = {0, 0, 0};
        material->shininess = 0.2f;
    }
    const float d[3] = {diffuse.x, diffuse.y, diffuse.z}, a[3] = {ambient.x, ambient.y, ambient.z};
    float sum = 0;
    int32_t channels = 0;
    // VRML has one ambient factor on the diffuse colour, so the ratios of the channels are
    // averaged. Diffuse (0.5, 1, 0) with ambient (0.1, 0.4, 0.3) gives 0.2 and 0.4, hence 0.3; the
    // dark third channel is skipped, as it would divide by zero. A black diffuse gives 0.
    for (int32_t c = 0; c < 3; ++c) {
        if (d[c] >= 0.001f) {
            sum += a[c] / d[c];
            ++channels;
        }
    }
    material->ambientIntensity = channels ? sum / float(channels) : 0;
}

// The names taken live as long as this one call, so numbering starts afresh with the next.
void FrameToVRMLNode(CSimFrame* frame, CVRMLNode** node, CVRMLNode* parent, CVRMLWriter& writer) {
    CFrameWriter(writer).Frame(frame, node, parent);
}

void SimFrameSaveVRML(CSimFrame* root, const StrW& fileName, const StrW& creator, int32_t* error) {
    *error = 0;
    CVRMLWriter writer(fileName, creator, error);
    if (*error)
        return;
    CVRMLNode* node = nullptr;
    FrameToVRMLNode(root, &node, nullptr, writer);
    // The root has no parent node to hang from, so it goes into the root list, and must be there
    // before Finish.
    writer.rootList.Append(node);
    writer.Finish(error);
}
