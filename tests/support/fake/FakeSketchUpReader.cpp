// A stand-in for the SketchUp reader module, built only for the tests: it serves the model a test
// hands it through the module's interfaces and counts the references it has handed out.
#include "support/FakeSketchUpModel.h"

#include <cstdio>
#include <string>

namespace {

// Serves a test's model through reader interfaces in the manner of COM. The entry point hands out
// an application, whose OpenModel gives the entities of definition 0; from there lists, faces,
// groups and instances are made as the caller asks for them. Most of these objects only refer into
// the model given to FakeSkpSetModel, so the model has to be set first and stay unchanged while
// they live. The shared base class keeps one total of outstanding references, which a test can
// read to find leaks.
const FakeSkpModel* model = nullptr;
// Counts references, not objects: one object held twice adds 2. It returns to its earlier value
// once a caller has released everything it took.
int32_t live = 0;
int32_t entryCalls = 0;

bool Same(const KvGUID& a, const KvGUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <typename I>
class Obj : public I {
public:
    // A new object already carries one reference, the caller's, so code that returns a fresh
    // object doesn't call AddRef.
    Obj() { ++live; }
    virtual ~Obj() = default;
    SkpResult QueryInterface(const KvGUID& iid, void** out) override {
        *out = nullptr;
        // Answer lends a pointer without a reference; the AddRef below creates the one the caller
        // must release.
        ISkpUnknown* found = Answer(iid);
        if (!found)
            return kSkpNoInterface;
        found->AddRef();
        *out = found;
        return kSkpOk;
    }
    uint32_t AddRef() override {
        ++live;
        return uint32_t(++refs);
    }
    uint32_t Release() override {
        --live;
        // After the delete, refs no longer exists, so this path returns a literal 0 instead of
        // reading the field.
        if (--refs == 0) {
            delete this;
            return 0;
        }
        return uint32_t(refs);
    }
    // Subclasses override this to name the object that stands for an interface id. By default
    // there is none, so a query ends in kSkpNoInterface with a null result.
    virtual ISkpUnknown* Answer(const KvGUID&) { return nullptr; }

private:
    int32_t refs = 1;
};

// Overrides an interface method that the fake gives no behaviour, so UNUSED(3) defines Unused3. A
// reader that calls one gets kSkpFail.
#define UNUSED(n) \
    SkpResult Unused##n() override { return kSkpFail; }

template <typename T>
T* Hand(T* object) {
    return object;
}

class Point : public Obj<ISkpReaderPoint> {
public:
    explicit Point(FakeSkpPoint p) : p(p) {}
    UNUSED(3)
    SkpResult GetX(double* v) override { return *v = p.x, kSkpOk; }
    SkpResult GetY(double* v) override { return *v = p.y, kSkpOk; }
    SkpResult GetZ(double* v) override { return *v = p.z, kSkpOk; }
    // A copy, so a point stays valid on its own, unlike the wrappers that hold a reference into
    // the model.
    FakeSkpPoint p;
};

// Polygons and corners are numbered from 1: GetPoint(1, 3, ...) reads polygons[0][2]. There is no
// range check, so callers must stay within the counts.
class Mesh : public Obj<ISkpReaderMesh> {
public:
    explicit Mesh(const FakeSkpFace& f) : face(f) {}
    SkpResult GetPolygonCount(int32_t* count) override { return *count = int32_t(face.polygons.size()), kSkpOk; }
    UNUSED(4) UNUSED(5) UNUSED(6) UNUSED(7) UNUSED(8) UNUSED(9) UNUSED(10) UNUSED(11) UNUSED(12)
    SkpResult GetPoint(int32_t polygon, int32_t corner, ISkpReaderPoint** point) override {
        *point = new Point(face.polygons[size_t(polygon - 1)][size_t(corner - 1)]);
        return kSkpOk;
    }
    const FakeSkpFace& face;
};

class TexCoords : public Obj<ISkpReaderTexCoords> {
public:
    explicit TexCoords(const FakeSkpFace& f) : face(f) {}
    // The position is ignored and the face's fixed u and v come back. With q at 1, a caller that
    // divides by q gets the same two values.
    SkpResult GetFrontUVQ(double, double, double, double* u, double* v, double* q) override {
        *u = face.u, *v = face.v, *q = 1;
        return kSkpOk;
    }
    SkpResult GetBackUVQ(double x, double y, double z, double* u, double* v, double* q) override {
        return GetFrontUVQ(x, y, z, u, v, q);
    }
    const FakeSkpFace& face;
};

class Texture : public Obj<ISkpReaderTexture> {
public:
    explicit Texture(const FakeSkpMaterial& m) : material(m) {}
    UNUSED(3) UNUSED(4) UNUSED(5) UNUSED(6) UNUSED(7)
    SkpResult WriteImage(SkpString path) override {
        // A result other than kSkpOk in the model makes the write fail before any file is created.
        if (material.writeResult != kSkpOk)
            return material.writeResult;
        std::string file;
        // Backslashes become slashes so that a Windows-style path opens here: out\a.png turns into
        // out/a.png. Each UTF-16 unit is cut to one byte, which keeps ASCII paths intact.
        for (uint32_t i = 0; i < SkpStringUnits(path); ++i)
            file += path[i] == u'\\' ? '/' : char(path[i]);
        FILE* out = std::fopen(file.c_str(), "wb");
        if (!out)
            return kSkpFail;
        // The content is a fixed word, not picture data; it only lets a test see that a file was
        // written.
        std::fputs("image", out);
        std::fclose(out);
        return kSkpOk;
    }
    const FakeSkpMaterial& material;
};

class Material : public Obj<ISkpReaderMaterial> {
public:
    explicit Material(const FakeSkpMaterial& m) : m(m) {}
    SkpResult GetName(SkpString* name) override { return *name = SkpStringAlloc(m.name), kSkpOk; }
    SkpResult GetColorUsed(int32_t* v) override { return *v = m.colorUsed, kSkpOk; }
    SkpResult GetTextured(int32_t* v) override { return *v = m.textured, kSkpOk; }
    SkpResult GetColor(uint32_t* v) override { return *v = m.color, kSkpOk; }
    SkpResult GetTexture(ISkpReaderTexture** t) override { return *t = new Texture(m), kSkpOk; }
    SkpResult GetOpacity(double* v) override { return *v = m.opacity, kSkpOk; }
    SkpResult GetOpacityUsed(int32_t* v) override { return *v = m.opacityUsed, kSkpOk; }
    const FakeSkpMaterial& m;
};

// A negative index means that the face has no material. The getters then return a null pointer
// together with kSkpOk, so callers must test the pointer too.
ISkpReaderMaterial* MaterialAt(int32_t index) {
    return index < 0 ? nullptr : new Material(model->materials[size_t(index)]);
}

class Face : public Obj<ISkpReaderFace> {
public:
    explicit Face(const FakeSkpFace& f) : face(f) {}
    UNUSED(3) UNUSED(4) UNUSED(5) UNUSED(6) UNUSED(7) UNUSED(8) UNUSED(9) UNUSED(10) UNUSED(11)
    SkpResult GetBackMaterial(ISkpReaderMaterial** m) override { return *m = MaterialAt(face.back), kSkpOk; }
    SkpResult GetFrontMaterial(ISkpReaderMaterial** m) override { return *m = MaterialAt(face.front), kSkpOk; }
    UNUSED(14)
    SkpResult GetTexCoords(int32_t a, int32_t b, int32_t c, ISkpReaderTexCoords** t) override {
        // Only the argument set 1, 1, 0 is accepted, so a reader that asks for other coordinates
        // fails visibly.
        if (a != 1 || b != 1 || c != 0)
            return kSkpInvalidArg;
        return *t = new TexCoords(face), kSkpOk;
    }
    UNUSED(16)
    SkpResult GetMesh(int32_t flags, ISkpReaderTexCoords* coords, ISkpReaderMesh** mesh) override {
        // The mesh needs exactly these flags and a texture coordinate object. The object is only
        // checked for null; it is neither kept nor released here.
        if (flags != 7 || !coords)
            return kSkpInvalidArg;
        return *mesh = new Mesh(face), kSkpOk;
    }
    const FakeSkpFace& face;
};

class Transform : public Obj<ISkpReaderTransform> {
public:
    explicit Transform(const std::array<double, 16>& t) : t(t) {}
    SkpResult GetMatrix(double* out) override {
        for (size_t i = 0; i < 16; ++i)
            out[i] = t[i];
        return kSkpOk;
    }
    const std::array<double, 16>& t;
};

class Entities;

// Items are made when asked for.
class List : public Obj<ISkpList> {
public:
    using Make = ISkpUnknown* (*)(const void* item);
    // The array is untyped: GetItem steps index times stride bytes from the start, counting from
    // 0, and make casts the address back to the element type. The stride must therefore be the
    // size of the type that make expects. Asking twice for the same index gives two separate
    // objects, each with its own reference.
    List(const void* items, size_t stride, size_t count, Make make) : items(items), stride(stride), count(count), make(make) {}
    SkpResult GetCount(int32_t* n) override { return *n = int32_t(count), kSkpOk; }
    SkpResult GetItem(int32_t index, ISkpUnknown** item) override {
        *item = make(static_cast<const char*>(items) + size_t(index) * stride);
        return kSkpOk;
    }
    const void* items;
    size_t stride, count;
    Make make;
};

// Declared ahead because objects further down reach nested entities by definition index. Each call
// makes a new object that belongs to the caller.
ISkpUnknown* NewEntities(int32_t definition);

class Entities : public Obj<ISkpReaderEntities> {
public:
    explicit Entities(const FakeSkpEntities& e) : e(e) {}
    ISkpUnknown* Answer(const KvGUID& iid) override { return Same(iid, kIIDSkpReaderEntities) ? this : nullptr; }
    UNUSED(3) UNUSED(4)
    SkpResult GetFaces(ISkpList** list) override {
        *list = new List(e.faces.data(), sizeof(FakeSkpFace), e.faces.size(),
                         [](const void* f) -> ISkpUnknown* { return new Face(*static_cast<const FakeSkpFace*>(f)); });
        return kSkpOk;
    }
    UNUSED(6) UNUSED(7) UNUSED(8) UNUSED(9) UNUSED(10)
    SkpResult GetGroups(ISkpList** list) override;
    UNUSED(12) UNUSED(13) UNUSED(14)
    SkpResult GetComponentInstances(ISkpList** list) override;
    const FakeSkpEntities& e;
};

ISkpUnknown* NewEntities(int32_t definition) {
    return new Entities(model->definitions[size_t(definition)]);
}

// A definition answers IReaderEntities only when it has one.
class Definition : public Obj<ISkpReaderTransform> {
public:
    // A negative index stands for a definition without entities, for which the query is refused.
    explicit Definition(int32_t d) : d(d) {}
    ISkpUnknown* Answer(const KvGUID& iid) override {
        if (d < 0 || !Same(iid, kIIDSkpReaderEntities))
            return nullptr;
        // Made on the first query and then kept, so repeated queries give the same object. The
        // definition holds one reference and each successful query adds another.
        if (!entities)
            entities = NewEntities(d);
        return entities;
    }
    ~Definition() override {
        // Drops only the definition's own reference; entities that a caller still holds live on.
        if (entities)
            entities->Release();
    }
    SkpResult GetMatrix(double*) override { return kSkpFail; }
    int32_t d;
    ISkpUnknown* entities = nullptr;
};

class Instance : public Obj<ISkpComponentInstance> {
public:
    explicit Instance(const FakeSkpChild& c) : c(c) {}
    SkpResult GetDefinition(ISkpUnknown** d) override { return *d = new Definition(c.definition), kSkpOk; }
    SkpResult GetTransform(ISkpReaderTransform** t) override { return *t = new Transform(c.transform), kSkpOk; }
    const FakeSkpChild& c;
};

class Group : public Obj<ISkpGroup> {
public:
    explicit Group(const FakeSkpChild& c) : c(c) {}
    // Replaces the base query, because a group has no definition object in between and is asked
    // for entities directly. Each success makes new entities whose first reference goes to the
    // caller, so no AddRef follows.
    SkpResult QueryInterface(const KvGUID& iid, void** out) override {
        *out = nullptr;
        // Lets a test make the query fail with a result of its choice; the output is already null
        // by then.
        if (model->groupQueryResult != kSkpOk)
            return model->groupQueryResult;
        if (c.definition < 0 || !Same(iid, kIIDSkpReaderEntities))
            return kSkpNoInterface;
        *out = NewEntities(c.definition);
        return kSkpOk;
    }
    UNUSED(3) UNUSED(4)
    SkpResult GetTransform(ISkpReaderTransform** t) override { return *t = new Transform(c.transform), kSkpOk; }
    const FakeSkpChild& c;
};

// Defined down here because the lambda needs the complete Group class, which follows Entities.
SkpResult Entities::GetGroups(ISkpList** list) {
    *list = new List(e.groups.data(), sizeof(FakeSkpChild), e.groups.size(),
                     [](const void* c) -> ISkpUnknown* { return new Group(*static_cast<const FakeSkpChild*>(c)); });
    return kSkpOk;
}

SkpResult Entities::GetComponentInstances(ISkpList** list) {
    *list = new List(e.instances.data(), sizeof(FakeSkpChild), e.instances.size(),
                     [](const void* c) -> ISkpUnknown* { return new Instance(*static_cast<const FakeSkpChild*>(c)); });
    return kSkpOk;
}

class Application : public Obj<ISkpReaderApplication> {
public:
    ISkpUnknown* Answer(const KvGUID& iid) override { return Same(iid, kIIDSkpReaderApplication) ? this : nullptr; }
    SkpResult OpenModel(SkpString path, ISkpUnknown** document) override {
        *document = nullptr;
        // A model that can't be opened still answers kSkpOk; the null document is the only sign of
        // failure.
        if (!path || !model || !model->opens || model->definitions.empty())
            return kSkpOk;
        *document = NewEntities(0);
        return kSkpOk;
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) SkpResult GetSketchUpSkpApplication(ISkpUnknown** application) {
    // Counted before anything else and never reset, so tests should compare differences.
    ++entryCalls;
    *application = new Application();
    return kSkpOk;
}

// Keeps the pointer without copying: the caller owns the model and must keep it alive while reader
// objects are in use.
extern "C" __attribute__((visibility("default"))) void FakeSkpSetModel(const FakeSkpModel* m) { model = m; }
extern "C" __attribute__((visibility("default"))) int32_t FakeSkpLive() { return live; }
extern "C" __attribute__((visibility("default"))) int32_t FakeSkpEntryCalls() { return entryCalls; }
