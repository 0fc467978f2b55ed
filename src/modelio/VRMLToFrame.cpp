// VRML to frame tree: grouping nodes become frames, shapes editable mesh visuals, transforms matrices
// and geometry changes, time sensors and interpolators key-frame animations.
#include "modelio/VRMLFrames.h"

#include "modelio/VRMLGeometry.h"
#include "modelio/VRMLReader.h"

#include "Sim/Frame/SimAnimation.h"
#include "Sim/Frame/SimFrame.h"
#include "Sim/Frame/SimFrameOps.h"
#include "Sim/Mesh/SimDsgnMesh.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"
#include "foundation/text/Guid.h"
#include "foundation/text/TextHelpers.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// These are the types ChildrenOf can take. Test a node with this first, because the casts there
// check nothing.
bool IsGrouping(int32_t type) {
    return type == kVRMLTransform || type == kVRMLCollision || type == kVRMLGroup || type == kVRMLLOD;
}

const CVRMLNodeList& ChildrenOf(CVRMLNode* node) {
    // An LOD node keeps its children in level. The conversion walks them like any other children,
    // so all the levels end up in the one frame.
    if (node->typeNumber == kVRMLLOD)
        return static_cast<CVRMLLOD*>(node)->level;
    return static_cast<CVRMLParentNode*>(node)->children;
}

// Exchanging y and z turns (1, 2, 3) into (1, 3, 2). It is a mirroring, so it also reverses the
// sense of a rotation; that is why the rotation keys and the frame matrix use negated angles.
SFloat3 Swap(const SFloat3& v) { return {v.x, v.z, v.y}; }

bool IsZeroAxis(const SFloat3& a) { return a.x == 0 && a.y == 0 && a.z == 0; }

// Rotation about the axis by the angle; the identity for a zero angle or axis.
void Rotation(const SFloat3& axis, double angle, SDouble4x4& out) {
    // A NaN or infinite angle would otherwise spread through sin and cos into the whole matrix.
    if (angle == 0 || IsZeroAxis(axis) || !std::isfinite(angle)) {
        MatrixIdentity_d4x4(out);
        return;
    }
    MatrixRotationAxis_d4x4_f3(axis, float(std::sin(angle)), float(std::cos(angle)), out);
}

// The parent only lends its manager. The new frame is not attached yet, so the caller must either
// pass it to AddChild or delete it.
CSimFrame* NewFrame(CSimFrame* parent) {
    return new CSimFrame(GUIDCreateNew(), parent->GetManager(), 0u);
}

CSimAnimation* AnimationOf(CSimFrame* frame) {
    // The sensor and the interpolators of one group share a single animation, created by whichever
    // comes first.
    if (!frame->GetAnimation())
        frame->CreateAnimation();
    return frame->GetAnimation();
}

// The file's text after its last "\" or ":" (forward slashes stay, as a relative path).
StrW UrlFileName(const StrW& url) {
    // "C:\maps\wood.png" gives "wood.png", while "textures/wood.png" stays whole because start
    // remains 0.
    int32_t start = 0;
    for (int32_t i = 0; i < url.length; ++i)
        if (url.chars[i] == u'\\' || url.chars[i] == u':')
            start = i + 1;
    return url.Mid(start, url.length - start);
}

// What the conversion of a node would build, counted through shared nodes: nodes plus corners, and
// the longest chain of nested grouping nodes. Refusing graphs beyond a bound keeps a small file
// with a chain of doubly used nodes from expanding beyond memory, or its recursion beyond the stack.
struct SExpansion {
    int64_t weight;
    int32_t height;
};

int64_t ShapeWeight(CVRMLNode* shape) {
    const CVRMLNode* geometry = static_cast<CVRMLShape*>(shape)->geometry;
    // The count includes the -1 that closes a face, so two closed triangles count 8 for 6 corners.
    if (geometry && geometry->typeNumber == kVRMLIndexedFaceSet)
        return 1 + static_cast<const CVRMLIndexedFaceSet*>(geometry)->coordIndex.count;
    return 1 + 200; // a primitive's vertices
}

// Walks the graph depth first with its own stack, so the check itself cannot exhaust the call
// stack. Each group is expanded once per root at most, but its weight is added for every use: 30
// groups that each hold the next one twice give 30 entries in done and a weight of 2^30 - 1.
bool ExpansionWithin(CVRMLNodeList& roots, int64_t limit) {
    std::unordered_map<CVRMLNode*, SExpansion> done;
    struct SStep {
        CVRMLNode* node;
        int32_t next; // the child to visit next
    };
    std::vector<SStep> stack;
    int64_t total = 0;
    for (int32_t r = 0; r < roots.count; ++r) {
        CVRMLNode* root = roots.items[r];
        if (!IsGrouping(root->typeNumber))
            continue;
        stack.push_back({root, 0});
        while (!stack.empty()) {
            SStep& step = stack.back();
            const CVRMLNodeList& children = ChildrenOf(step.node);
            if (step.next < children.count) {
                CVRMLNode* child = children.items[step.next++];
                if (IsGrouping(child->typeNumber) && !done.count(child)) {
                    // The stack holds the chain from the root to the current group. A cycle would
                    // also end here, since its nodes never reach done.
                    if (int32_t(stack.size()) >= kVRMLMaxDepth)
                        return false;
                    // May reallocate the stack and leave step dangling, so the loop starts over
                    // without touching step again.
                    stack.push_back({child, 0});
                }
                continue;
            }
            SExpansion e{1, 1};
            for (int32_t i = 0; i < children.count; ++i) {
                CVRMLNode* child = children.items[i];
                if (IsGrouping(child->typeNumber)) {
                    // By now each grouping child has been measured, so this lookup finds an entry
                    // and inserts nothing.
                    const SExpansion& c = done[child];
                    // The cap keeps repeated doubling from overflowing 64 bits; limit + 1 is
                    // enough to fail the test below.
                    e.weight = std::min(e.weight + c.weight, limit + 1);
                    e.height = std::max(e.height, c.height + 1);
                } else if (child->typeNumber == kVRMLShape) {
                    e.weight = std::min(e.weight + ShapeWeight(child), limit + 1);
                }
            }
            // The stack test alone would miss shared chains, because a measured child is not
            // pushed again. A group 600 levels down that uses a measured chain of 600 never makes
            // the stack deep, but the height adds up to 1200.
            if (e.height > kVRMLMaxDepth || e.weight > limit)
                return false;
            done[step.node] = e;
            stack.pop_back();
        }
        total = std::min(total + done[root].weight, limit + 1);
        if (total > limit)
            return false;
    }
    return true;
}

// Applies a sensor or interpolator to the frame of the group that holds it; other node types are
// ignored. ROUTE statements play no part, so position in the tree alone decides which frame is
// animated.
void AddKeys(CSimFrame* frame, CVRMLNode* child) {
    if (child->typeNumber == kVRMLTimeSensor) {
        auto* sensor = static_cast<CVRMLTimeSensor*>(child);
        CSimAnimation* animation = AnimationOf(frame);
        animation->looped = sensor->loop;
        animation->period = sensor->cycleInterval;
    } else if (child->typeNumber == kVRMLPositionInterpolator) {
        auto* p = static_cast<CVRMLPositionInterpolator*>(child);
        CSimAnimation* animation = AnimationOf(frame);
        // Keys without a value are skipped.
        for (int32_t i = 0; i < p->key.count && i < p->keyValue.count; ++i) {
            const SFloat3& v = p->keyValue.data[i];
            animation->AddPosKey(p->key.data[i], SDouble3{v.x, v.z, v.y});
        }
    } else if (child->typeNumber == kVRMLOrientationInterpolator) {
        auto* o = static_cast<CVRMLOrientationInterpolator*>(child);
        CSimAnimation* animation = AnimationOf(frame);
        for (int32_t i = 0; i < o->key.count && i < o->keyValue.count; ++i) {
            const SFloat4& r = o->keyValue.data[i];
            SDouble3 axis{r.x, r.z, r.y};
            double length = VecLength_d3(axis);
            // Written as a negated comparison so that a NaN length is skipped too.
            if (!(length > 0) || !std::isfinite(length))
                continue; // a zero-length axis has no direction
            // The axis had y and z exchanged, so the angle changes sign to keep the same motion.
            animation->AddRotKeyAxisAngle(o->key.data[i], VecNormalize_d3(axis), -double(r.w));
        }
    }
}

// Tangents are calculated for shapes below a grouping node, but not for a shape that is converted
// as a node of its own.
void AddShape(CSimFrame* frame, CVRMLNode* shape, const StrW& folder, bool withTangents) {
    CSimDsgnMeshVisual* visual = new CSimDsgnMeshVisual(frame->GetManager());
    try {
        CreateFromVRMLNode(visual, static_cast<CVRMLShape*>(shape), folder);
        if (withTangents)
            visual->CalcTangents();
    } catch (...) {
        // The frame does not know the visual until AddVisual, so nothing else would free it here.
        delete visual;
        throw;
    }
    frame->AddVisual(visual);
}

// A single convertible root goes straight into the given frame, several get a child frame each,
// and none leaves the frame as it was. Other top-level nodes are skipped: a Transform beside a
// TimeSensor counts as one root, and the sensor has no effect.
void LoadFromReader(CVRMLReader& reader, CSimFrame* frame, const StrW& folder, int32_t* error) {
    CVRMLNodeList& roots = reader.rootNodes;
    int32_t count = 0;
    CVRMLNode* only = nullptr;
    for (int32_t i = 0; i < roots.count; ++i) {
        if (IsGrouping(roots.items[i]->typeNumber) || roots.items[i]->typeNumber == kVRMLShape) {
            ++count;
            only = roots.items[i];
        }
    }
    // The bound grows with the text: 1,000,000 units allow a weight of at least 64,000,000. The
    // cast comes before the multiplication, which would overflow 32 bits from about 33.5 million
    // units on.
    int64_t limit = std::max<int64_t>(kVRMLMinExpansion, int64_t(reader.text.length) * 64);
    // Must run before any conversion, because AssignVRMLNode recurses and allocates without limits
    // of its own.
    if (!ExpansionWithin(roots, limit)) {
        *error = kErrorVRMLSyntax;
        return;
    }
    if (count == 1) {
        AssignVRMLNode(only, frame, folder);
        return;
    }
    for (int32_t i = 0; count > 1 && i < roots.count; ++i) {
        CVRMLNode* node = roots.items[i];
        if (!IsGrouping(node->typeNumber) && node->typeNumber != kVRMLShape)
            continue;
        CSimFrame* child = NewFrame(frame);
        try {
            AssignVRMLNode(node, child, folder);
        } catch (...) {
            // Only the unfinished child is deleted; children added in earlier rounds stay in the
            // frame.
            delete child;
            throw;
        }
        frame->AddChild(child);
    }
}

template <class T>
void SwapArrays(CItemArray<T>& a, CItemArray<T>& b) {
    // All three members have to change sides together, since capacity and count describe the
    // buffer behind data. Whatever a held before is then released with b.
    std::swap(a.capacity, b.capacity);
    std::swap(a.count, b.count);
    std::swap(a.data, b.data);
}

} // namespace

// Converts one grouping node or Shape into the frame and recurses into nested groups. Other node
// types must not be passed, as ChildrenOf would cast them wrongly. A node used in several places
// is converted anew for each use.
void AssignVRMLNode(CVRMLNode* node, CSimFrame* frame, const StrW& folder) {
    StrW name = VRMLNameFromNode(node);
    frame->SetName(&name);
    if (node->typeNumber == kVRMLShape) {
        AddShape(frame, node, folder, false);
        return;
    }
    const CVRMLNodeList& children = ChildrenOf(node);
    for (int32_t i = 0; i < children.count; ++i) {
        CVRMLNode* child = children.items[i];
        if (IsGrouping(child->typeNumber)) {
            CSimFrame* sub = NewFrame(frame);
            try {
                AssignVRMLNode(child, sub, folder);
            } catch (...) {
                delete sub;
                throw;
            }
            frame->AddChild(sub);
        } else if (child->typeNumber == kVRMLShape) {
            AddShape(frame, child, folder, true);
        } else {
            AddKeys(frame, child);
        }
    }
    // Has to follow the children: the offset, scale orientation and scale are applied to what the
    // frame already holds, and anything added later would miss them.
    if (node->typeNumber == kVRMLTransform)
        ApplyVRMLTransform(frame, static_cast<CVRMLTransform*>(node));
}

void CreateFromVRMLNode(CSimDsgnMeshVisual* visual, CVRMLShape* shape, const StrW& folder) {
    StrW name = VRMLNameFromNode(shape);
    visual->SetName(name);
    const CVRMLNode* geometry = shape->geometry;
    if (geometry) {
        int32_t t = geometry->typeNumber;
        // Other geometry types leave the visual without a level, but it still gets its name and a
        // material.
        if (t == kVRMLBox || t == kVRMLCone || t == kVRMLCylinder || t == kVRMLIndexedFaceSet || t == kVRMLSphere)
            VRMLGeometryToLOD(geometry, visual->AddLOD());
    }
    // Added before the appearance is looked at, so a shape without one still has a material with
    // default values.
    CSimDsgnMeshMaterial* material = visual->AddMaterial();
    if (!shape->appearance || shape->appearance->typeNumber != kVRMLAppearance)
        return;
    auto* appearance = static_cast<CVRMLAppearance*>(shape->appearance);
    material->SetName(appearance->name);
    if (appearance->material && appearance->material->typeNumber == kVRMLMaterial)
        VRMLMaterialToMeshMaterial(static_cast<CVRMLMaterial*>(appearance->material), material);
    if (appearance->texture && appearance->texture->typeNumber == kVRMLImageTexture) {
        auto* texture = static_cast<CVRMLImageTexture*>(appearance->texture);
        if (texture->url.count > 0) {
            // Only the first url is used. The folder is joined as it stands, so it has to bring
            // its own closing separator.
            material->SetTextureDiffuseFileName(folder + UrlFileName(*texture->url.items[0].name));
            // White keeps the material colour from tinting the texture. This must come after the
            // material conversion, which would overwrite it and which supplies the alpha kept
            // here.
            material->SetDiffuse(SFloat4{1, 1, 1, material->GetDiffuse()->w});
            material->SetAmbient(SFloat3{1, 1, 1});
        }
    }
}

void VRMLMaterialToMeshMaterial(const CVRMLMaterial* m, CSimDsgnMeshMaterial* out) {
    const SFloat3& d = m->diffuseColor;
    // Transparency becomes opacity: 0.25 gives an alpha of 0.75.
    out->SetDiffuse(SFloat4{d.x, d.y, d.z, 1 - m->transparency});
    out->SetAmbient(d);
    out->SetEmissive(m->emissiveColor);
    const SFloat3& s = m->specularColor;
    // Specular colour and glossiness are kept or cleared together; a nearly black highlight or a
    // shininess of zero clears both.
    bool shiny = (s.x >= 0.001f || s.y >= 0.001f || s.z >= 0.001f) && m->shininess >= 1e-20f;
    out->SetSpecular(shiny ? s : SFloat3{0, 0, 0});
    out->SetGlossiness(shiny ? m->shininess : 0);
    out->SetSpecularLevel(0);
    out->SetHeightFactor(0);
}

// Splits the transform in two. The centre offset and the scale along its orientation are worked
// into the frame's contents, so the frame matrix holds just rotation and translation. With centre
// x 1 and scale 2, a point at x 3 moves to 2, is scaled to 4, and the matrix adds the centre back:
// 5, which is 1 + 2 * (3 - 1).
void ApplyVRMLTransform(CSimFrame* frame, const CVRMLTransform* t) {
    SFloat3 c = Swap(t->center), tr = Swap(t->translation), s = Swap(t->scale);
    SFloat3 r{t->rotation.x, t->rotation.z, t->rotation.y};
    SFloat3 o{t->scaleOrientation.x, t->scaleOrientation.z, t->scaleOrientation.y};
    double a = t->rotation.w, b = t->scaleOrientation.w;
    bool oriented = b != 0 && !IsZeroAxis(o);

    SDouble4x4 m;
    Rotation(o, oriented ? b : 0, m);
    SDouble4x4 shift;
    MatrixIdentity_d4x4(shift);
    shift.m[3][0] = -c.x;
    shift.m[3][1] = -c.y;
    shift.m[3][2] = -c.z;
    // The shift is the left factor and has its translation in row 3, so points move to the centre
    // before they are turned.
    MatrixMultiply_d4x4(shift, m, m);
    SimFrameTransform(frame, &m);
    if (s.x != 1 || s.y != 1 || s.z != 1) {
        SDouble3 factors{s.x, s.y, s.z};
        SimFrameScale(frame, &factors);
    }
    // Turns the contents back after scaling, so the orientation affects only the directions of the
    // scale.
    if (oriented) {
        Rotation(o, -b, m);
        SimFrameTransform(frame, &m);
    }
    Rotation(r, -a, m);
    // Puts back the centre taken off above, together with the node's own translation.
    m.m[3][0] = double(c.x) + tr.x;
    m.m[3][1] = double(c.y) + tr.y;
    m.m[3][2] = double(c.z) + tr.z;
    frame->SetMatrix(&m);
}

void VRMLGeometryToLOD(const CVRMLNode* geometry, CSimDsgnMeshLOD* level) {
    SVRMLMesh mesh;
    // On failure the level stays as AddLOD made it.
    if (!VRMLGeometryToMesh(geometry, mesh))
        return;
    // The arrays move into the level instead of being copied: a large face set's vertices are tens of
    // megabytes. SetGeometry first, for its flags and marks.
    level->SetGeometry(nullptr, 0, nullptr, 0);
    SwapArrays(level->vertices, mesh.vertices);
    SwapArrays(level->faces, mesh.faces);
    // SetGeometry saw no data, so the marks are set again now that the real arrays are in place.
    level->MarkOwnerBounds();
    level->MarkOwner();
    if (mesh.needsNormals)
        level->CalcNormals();
}

void SimFrameLoadVRMLBytes(CSimFrame* frame, const char* bytes, int64_t byteCount, const StrW& folder,
                           int32_t* error) {
    *error = 0;
    // The reader owns the nodes and dies on return, so the frame tree must not keep pointers to
    // them. After a parse error the frame is untouched.
    CVRMLReader reader(bytes, byteCount, error);
    if (*error == 0)
        LoadFromReader(reader, frame, folder, error);
}

void SimFrameLoadVRML(CSimFrame* frame, const StrW& fileName, int32_t* error) {
    *error = 0;
    CVRMLReader reader(fileName, error);
    // Texture names are looked up relative to the directory of the VRML file.
    if (*error == 0)
        LoadFromReader(reader, frame, PathGetDir(fileName), error);
}
