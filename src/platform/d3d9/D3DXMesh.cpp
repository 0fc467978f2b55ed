// D3DX meshes: a vertex buffer of one declaration, an index buffer and one attribute per face.
#include "platform/d3d9/D3DX9.h"

#include "platform/d3d9/D3D9Faults.h"
#include "platform/d3d9/D3D9Raw.h"
#include "platform/d3d9/PixelCodec.h"
#include "platform/d3d9/RefCounted.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

namespace d3d9 {
namespace {

// Keeps D3DX meshes on top of a device's own buffers and works on them with the CPU.
// D3DXCreateMesh checks the request, makes a SoftMesh and then fills in its declaration and
// buffers; the later passes reach those buffers as raw bytes instead of locking them. Adjacency
// pairs triangle edges over merged positions, Optimize builds a second mesh with faces and
// vertices reordered, and the tangent pass sums per-face vectors into the vertices in place. The
// passes cast ID3DXMesh to SoftMesh, so they only accept meshes made here.
class SoftMesh : public RefCounted<ID3DXMesh> {
public:
    // Takes a device reference and zeroes the attributes, but leaves the declaration and both
    // buffers null. D3DXCreateMesh sets them before it hands the mesh out, and the methods that
    // use them do not check.
    SoftMesh(IDirect3DDevice9* device, uint32_t faces, uint32_t vertices, uint32_t options, uint32_t stride)
        : device(device), faces(faces), vertices(vertices), options(options), stride(stride), attributes(faces, 0) {
        device->AddRef();
    }
    // Also reached by a mesh whose creation failed halfway, when some of these pointers are still
    // null. The device reference goes last, after the objects the device made.
    ~SoftMesh() override {
        D3DRelease(vertexBuffer);
        D3DRelease(indexBuffer);
        D3DRelease(declaration);
        device->Release();
    }

    uint32_t GetNumFaces() override { return faces; }
    uint32_t GetNumVertices() override { return vertices; }
    uint32_t GetNumBytesPerVertex() override { return stride; }
    uint32_t GetOptions() override { return options; }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* out) override {
        if (!out)
            return D3DERR_INVALIDCALL;
        // The caller's array must have room for MAXD3DDECLLENGTH + 1 elements, the longest
        // declaration plus its end marker, since that is the capacity reported here.
        uint32_t count = MAXD3DDECLLENGTH + 1;
        return declaration->GetDeclaration(out, &count);
    }
    // This getter and the two buffer getters add a reference for the caller, who must release it.
    HRESULT GetDevice(IDirect3DDevice9** out) override {
        if (!out)
            return D3DERR_INVALIDCALL;
        device->AddRef();
        *out = device;
        return D3D_OK;
    }
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** out) override {
        if (!out)
            return D3DERR_INVALIDCALL;
        vertexBuffer->AddRef();
        *out = vertexBuffer;
        return D3D_OK;
    }
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** out) override {
        if (!out)
            return D3DERR_INVALIDCALL;
        indexBuffer->AddRef();
        *out = indexBuffer;
        return D3D_OK;
    }
    // Offset and size of 0 lock the whole buffer.
    HRESULT LockVertexBuffer(uint32_t flags, void** data) override { return vertexBuffer->Lock(0, 0, data, flags); }
    HRESULT UnlockVertexBuffer() override { return vertexBuffer->Unlock(); }
    HRESULT LockIndexBuffer(uint32_t flags, void** data) override { return indexBuffer->Lock(0, 0, data, flags); }
    HRESULT UnlockIndexBuffer() override { return indexBuffer->Unlock(); }
    // Hands out the live attribute array, not a copy, so writes take effect at once. The flags are
    // ignored, and a second lock before the unlock is refused.
    HRESULT LockAttributeBuffer(uint32_t, uint32_t** data) override {
        if (!data || attributesLocked)
            return D3DERR_INVALIDCALL;
        attributesLocked = true;
        *data = attributes.data();
        return D3D_OK;
    }
    HRESULT UnlockAttributeBuffer() override {
        if (!attributesLocked)
            return D3DERR_INVALIDCALL;
        attributesLocked = false;
        return D3D_OK;
    }
    // Works on unsorted attributes too, at the price of more draw calls. With attributes 0, 0, 1,
    // 0, subset 0 takes two calls: two faces from index 0, then one face from index 9. A subset
    // without faces draws nothing and still succeeds, and the mesh's declaration and buffers stay
    // bound on the device.
    HRESULT DrawSubset(uint32_t attribute) override {
        HRESULT hr = device->SetVertexDeclaration(declaration);
        if (!D3DFailed(hr))
            hr = device->SetStreamSource(0, vertexBuffer, 0, stride);
        if (!D3DFailed(hr))
            hr = device->SetIndices(indexBuffer);
        // Runs of consecutive faces with the attribute, each drawn in one call.
        for (uint32_t face = 0; face < faces && !D3DFailed(hr);) {
            if (attributes[face] != attribute) {
                ++face;
                continue;
            }
            uint32_t end = face;
            while (end < faces && attributes[end] == attribute)
                ++end;
            // The start is counted in indices, three per face, while the length is counted in
            // faces.
            hr = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, face * 3, end - face);
            face = end;
        }
        return hr;
    }

    HRESULT GenerateAdjacency(float epsilon, uint32_t* adjacency) override;
    HRESULT Optimize(uint32_t flags, const uint32_t* adjacencyIn, uint32_t* adjacencyOut, uint32_t* faceRemap,
                     ID3DXBuffer** vertexRemap, ID3DXMesh** optimized) override;
    void OrderRunsForVertexCache(std::vector<uint32_t>& faceOrder, const std::vector<uint32_t>& indices);

    // Direct access for the D3DX functions of this file, through the buffers' raw interface (checked
    // when the mesh is made).
    BufferBytes& VertexBytes() { return *RawOf(vertexBuffer)->RawBytes(); }
    BufferBytes& IndexBytes() { return *RawOf(indexBuffer)->RawBytes(); }
    // D3DXCreateMesh picks the index buffer's format by this same bit, so the options must not
    // change once the mesh is made.
    bool Wide() const { return (options & D3DXMESH_32BIT) != 0; }
    uint32_t Index(uint32_t at) {
        const uint8_t* p = IndexBytes().data() + size_t(at) * (Wide() ? 4 : 2);
        // Zeroed first because a 16-bit index fills only the two low bytes.
        uint32_t value = 0;
        std::memcpy(&value, p, Wide() ? 4 : 2);
        return value;
    }
    // Every index at once: one trip through the raw interface instead of one per index.
    std::vector<uint32_t> AllIndices() {
        const BufferBytes& bytes = IndexBytes();
        std::vector<uint32_t> out(size_t(faces) * 3);
        if (Wide()) {
            std::memcpy(out.data(), bytes.data(), out.size() * 4);
        } else {
            // 16-bit indices are stored low byte first: bytes 34 12 (hex) become 0x1234.
            for (size_t i = 0; i < out.size(); ++i)
                out[i] = uint32_t(bytes[2 * i]) | uint32_t(bytes[2 * i + 1]) << 8;
        }
        return out;
    }
    void SetIndex(uint32_t at, uint32_t value) {
        std::memcpy(IndexBytes().data() + size_t(at) * (Wide() ? 4 : 2), &value, Wide() ? 4 : 2);
    }
    // Offset of an element of the declaration; -1 when the mesh has none such.
    int32_t ElementOffset(uint32_t usage, uint32_t usageIndex, uint8_t type) {
        D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
        if (D3DFailed(GetDeclaration(elements)))
            return -1;
        // The type must match as well, so an element with the right usage but another type counts
        // as missing. Callers rely on this when they copy a fixed 12 bytes for FLOAT3 or 8 for
        // FLOAT2.
        for (int i = 0; elements[i].Stream != 0xFF; ++i)
            if (elements[i].Usage == usage && elements[i].UsageIndex == usageIndex && elements[i].Type == type)
                return elements[i].Offset;
        return -1;
    }
    // Unchecked: the vertex must be below the vertex count and the offset must be one that
    // ElementOffset found, not -1.
    void Position(uint32_t vertex, int32_t offset, float out[3]) {
        std::memcpy(out, VertexBytes().data() + size_t(vertex) * stride + uint32_t(offset), 12);
    }

    IDirect3DDevice9* device;
    uint32_t faces, vertices, options, stride;
    // One entry per face, sized once in the constructor; a pointer from LockAttributeBuffer
    // depends on it not being resized.
    std::vector<uint32_t> attributes;
    bool attributesLocked = false;
    // The mesh owns one reference to each of these three objects.
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
};

// An open-addressing table from keys to one uint32 each, for the pairing and matching passes below:
// no node per entry and no erase (a value may stand for "none" instead).
template <typename Key, typename Hash>
class FlatMap {
public:
    // Rounds up to a power of two with at least twice the expected entries, so 100 expected gives
    // 256 slots. The table does not grow: expected must cover every distinct key, because probing
    // ends only at a matching key or a free slot.
    explicit FlatMap(size_t expected) {
        size_t n = 16;
        while (n < expected * 2)
            n <<= 1;
        keys.resize(n);
        values.resize(n);
        used.assign(n, 0);
        mask = n - 1;
    }
    // The value of the key, inserted as `initial` when the key is new (added tells which).
    uint32_t& Get(const Key& key, uint32_t initial, bool& added) {
        // Collisions move on to the next slot, wrapping round through the mask. The returned
        // reference stays usable after later insertions, as the arrays keep their size.
        size_t slot = Hash()(key) & mask;
        while (used[slot]) {
            if (keys[slot] == key) {
                added = false;
                return values[slot];
            }
            slot = (slot + 1) & mask;
        }
        used[slot] = 1;
        keys[slot] = key;
        values[slot] = initial;
        added = true;
        return values[slot];
    }
    // Null when the key was not inserted. A key whose value stands for "none" is still found, so
    // callers test for both.
    uint32_t* Find(const Key& key) {
        for (size_t slot = Hash()(key) & mask; used[slot]; slot = (slot + 1) & mask)
            if (keys[slot] == key)
                return &values[slot];
        return nullptr;
    }

private:
    std::vector<Key> keys;
    std::vector<uint32_t> values;
    std::vector<uint8_t> used;
    size_t mask;
};

// The low bits of a product depend only on the low bits of the key, which for an edge hold just
// its second vertex. Folding the high bits down brings the first vertex into the slot number as
// well.
struct Hash64 {
    size_t operator()(uint64_t k) const {
        k *= 0x9E3779B97F4A7C15ull;
        return size_t(k ^ (k >> 29));
    }
};
// A different multiplier for each word makes the order of the words count, so rotations of one
// triangle generally land in different slots.
struct Hash96 {
    size_t operator()(const std::array<uint32_t, 3>& k) const {
        const uint64_t h = k[0] * 0x9E3779B97F4A7C15ull + k[1] * 0xBF58476D1CE4E5B9ull + k[2] * 0x94D049BB133111EBull;
        return size_t(h ^ (h >> 29));
    }
};

// Vertices whose positions lie within epsilon of each other (per coordinate) share a representative.
std::vector<uint32_t> PositionRepresentatives(SoftMesh& mesh, int32_t offset, float epsilon) {
    std::vector<uint32_t> order(mesh.vertices), rep(mesh.vertices);
    std::iota(order.begin(), order.end(), 0u);
    std::iota(rep.begin(), rep.end(), 0u);
    // Without a FLOAT3 position each vertex stands for itself, and adjacency then rests on shared
    // indices alone.
    if (offset < 0)
        return rep;
    std::vector<std::array<float, 3>> p(mesh.vertices);
    const uint8_t* bytes = mesh.VertexBytes().data() + offset;
    for (uint32_t v = 0; v < mesh.vertices; ++v)
        std::memcpy(p[v].data(), bytes + size_t(v) * mesh.stride, 12);
    if (epsilon == 0) {
        // Equal positions only: found through a hash of their bits (zeros of both signs alike, a NaN
        // position alone), the first of each position its representative.
        FlatMap<std::array<uint32_t, 3>, Hash96> first(mesh.vertices);
        for (uint32_t v = 0; v < mesh.vertices; ++v) {
            std::array<uint32_t, 3> key;
            bool nan = false;
            for (int k = 0; k < 3; ++k) {
                // Minus zero compares equal to zero but has other bits, so it is replaced before
                // the bits become the key.
                const float c = p[v][size_t(k)] == 0 ? 0.0f : p[v][size_t(k)];
                nan = nan || c != c;
                std::memcpy(&key[size_t(k)], &c, 4);
            }
            bool added;
            if (!nan)
                rep[v] = first.Get(key, v, added);
        }
        return rep;
    }
    // Sorted by x, the candidates for a vertex follow it directly, and the scan can stop at the
    // first one more than epsilon away.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return p[a][0] < p[b][0]; });
    for (size_t i = 0; i < order.size(); ++i) {
        uint32_t a = order[i];
        // Merging does not chain. With epsilon 0.1 and x of 0, 0.08 and 0.16, y and z being equal,
        // the second joins the first and is skipped here, so the third stays alone. A
        // representative therefore always represents itself, and one lookup is enough.
        if (rep[a] != a)
            continue;
        for (size_t j = i + 1; j < order.size() && p[order[j]][0] - p[a][0] <= epsilon; ++j) {
            uint32_t b = order[j];
            if (rep[b] == b && std::fabs(p[b][1] - p[a][1]) <= epsilon && std::fabs(p[b][2] - p[a][2]) <= epsilon)
                rep[b] = a;
        }
    }
    return rep;
}

HRESULT SoftMesh::GenerateAdjacency(float epsilon, uint32_t* adjacency) {
    // Written as a negated comparison so that a NaN epsilon is refused along with negative ones.
    if (!adjacency || !(epsilon >= 0))
        return D3DERR_INVALIDCALL;
    std::vector<uint32_t> rep = PositionRepresentatives(*this, ElementOffset(D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3), epsilon);
    const std::vector<uint32_t> indices = AllIndices();
    // Edges that find no partner keep this value. The caller's array must hold three entries per
    // face.
    std::fill(adjacency, adjacency + size_t(faces) * 3, 0xFFFFFFFFu);
    // Directed edges not yet paired, keyed by their two representatives: per key a stack of
    // face * 3 + edge, the newest on top, chained through `below`.
    FlatMap<uint64_t, Hash64> open(size_t(faces) * 3);
    std::vector<uint32_t> below(size_t(faces) * 3);
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    for (uint32_t f = 0; f < faces; ++f)
        for (uint32_t e = 0; e < 3; ++e) {
            uint32_t a = indices[f * 3 + e], b = indices[f * 3 + (e + 1) % 3];
            // Indices are checked as they are met, so on this failure the adjacency may already be
            // partly filled.
            if (a >= vertices || b >= vertices)
                return D3DERR_INVALIDCALL;
            a = rep[a];
            b = rep[b];
            // Merging the positions has shrunk this edge to a point, so it gets no neighbour.
            if (a == b)
                continue;
            // Neighbours wound the same way run along their shared edge in opposite directions, so
            // the partner of a to b is an open b to a. For faces (0,1,2) and (2,1,3), the first
            // leaves 1 to 2 open as entry 1; the second's edge 2 to 1 finds it, which sets
            // adjacency[3] to 0 and adjacency[1] to 1.
            uint32_t* reverse = open.Find(uint64_t(b) << 32 | a);
            if (reverse && *reverse != kNone) {
                // The partner is taken off its stack, so an edge pairs only once; where three
                // faces meet at one edge, one of them is left without a neighbour there.
                const uint32_t other = *reverse;
                *reverse = below[other];
                adjacency[f * 3 + e] = other / 3;
                adjacency[other] = f;
            } else {
                bool added;
                uint32_t& top = open.Get(uint64_t(a) << 32 | b, kNone, added);
                // For a new key the old top is kNone, which marks the bottom of the stack.
                below[f * 3 + e] = top;
                top = f * 3 + e;
            }
        }
    return D3D_OK;
}

// Within each run of faces with one attribute, the face order of meshoptimizer's vertex-cache
// optimisation (Forsyth's method). It copies triangles whole, so each output triangle is matched back
// to a face of the run by its three indices; equal triangles take their faces in run order.
void SoftMesh::OrderRunsForVertexCache(std::vector<uint32_t>& faceOrder, const std::vector<uint32_t>& indices) {
    std::vector<uint32_t> in, out, next(faces);
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Faces move only inside their own run, so the sequence of attributes, and with it the number
    // of draws per subset, stays as it was.
    for (size_t begin = 0; begin < faceOrder.size();) {
        size_t end = begin + 1;
        while (end < faceOrder.size() && attributes[faceOrder[end]] == attributes[faceOrder[begin]])
            ++end;
        // Per triangle the first face of the run not yet placed, its later equals chained through
        // `next` behind the last one met.
        FlatMap<std::array<uint32_t, 3>, Hash96> firstOf(end - begin), lastOf(end - begin);
        in.clear();
        for (size_t i = begin; i < end; ++i) {
            const uint32_t f = faceOrder[i];
            const std::array<uint32_t, 3> tri = {indices[f * 3], indices[f * 3 + 1], indices[f * 3 + 2]};
            in.insert(in.end(), tri.begin(), tri.end());
            next[f] = kNone;
            bool added;
            // For equal triangles in faces 4, 7 and 9, firstOf keeps 4, the links run 4 to 7 to 9,
            // and lastOf ends at 9. The last face is recorded only from the second equal triangle
            // on, starting from the first.
            const uint32_t first = firstOf.Get(tri, f, added);
            if (!added) {
                uint32_t& last = lastOf.Get(tri, first, added);
                next[last] = f;
                last = f;
            }
        }
        out.resize(in.size());
        // Every index must be below the vertex count; Optimize has checked that before it calls
        // this method.
        meshopt_optimizeVertexCache(out.data(), in.data(), in.size(), vertices);
        for (size_t t = 0; t < out.size() / 3; ++t) {
            // The lookup needs the three indices in their original order and each input triangle
            // back exactly once. The result is used without a null check, so an optimiser that
            // rotated triangles could not be put in here.
            uint32_t* face = firstOf.Find({out[3 * t], out[3 * t + 1], out[3 * t + 2]});
            faceOrder[begin + t] = *face;
            *face = next[*face];
        }
        begin = end;
    }
}

// Leaves this mesh unchanged and returns a new one. The order of steps matters: the face order
// must be final before vertices are numbered by first use, and both must be known before anything
// is copied.
HRESULT SoftMesh::Optimize(uint32_t flags, const uint32_t* adjacencyIn, uint32_t* adjacencyOut, uint32_t* faceRemap,
                           ID3DXBuffer** vertexRemap, ID3DXMesh** optimized) {
    if (!optimized)
        return D3DERR_INVALIDCALL;
    *optimized = nullptr;
    std::vector<uint32_t> faceOrder(faces);
    std::iota(faceOrder.begin(), faceOrder.end(), 0u);
    // A stable sort keeps faces with equal attributes in their old order. Without this flag the
    // faces start in their present order.
    if (flags & D3DXMESHOPT_ATTRSORT)
        std::stable_sort(faceOrder.begin(), faceOrder.end(),
                         [&](uint32_t a, uint32_t b) { return attributes[a] < attributes[b]; });
    const std::vector<uint32_t> indices = AllIndices();
    // Checked before the indices are used as subscripts below and passed to the vertex-cache pass.
    for (uint32_t index : indices)
        if (index >= vertices)
            return D3DERR_INVALIDCALL;
    if (flags & D3DXMESHOPT_VERTEXCACHE)
        OrderRunsForVertexCache(faceOrder, indices);
    // Vertices in the order the sorted faces first use them, the unused ones after.
    std::vector<uint32_t> newOfOld(vertices, 0xFFFFFFFFu), oldOfNew;
    for (uint32_t f : faceOrder)
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t v = indices[f * 3 + k];
            // The first use fixes the number: if the sorted faces begin with vertices 5, 2, 7,
            // these become 0, 1 and 2. The two arrays are inverses of each other.
            if (newOfOld[v] == 0xFFFFFFFFu) {
                newOfOld[v] = uint32_t(oldOfNew.size());
                oldOfNew.push_back(v);
            }
        }
    // Unused vertices are kept, so the vertex count does not change and the remap covers every
    // vertex.
    for (uint32_t v = 0; v < vertices; ++v)
        if (newOfOld[v] == 0xFFFFFFFFu) {
            newOfOld[v] = uint32_t(oldOfNew.size());
            oldOfNew.push_back(v);
        }
    D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
    GetDeclaration(elements);
    ID3DXMesh* made = nullptr;
    // Only the low 24 bits of the flags serve as creation options. The index width thus comes from
    // the flags, not from this mesh, and creation fails if 16-bit indices are asked for with too
    // many faces or vertices.
    HRESULT hr = D3DXCreateMesh(faces, vertices, flags & 0x00FFFFFFu, elements, device, &made);
    if (D3DFailed(hr))
        return hr;
    auto* out = static_cast<SoftMesh*>(made);
    uint8_t* to = out->VertexBytes().data();
    const uint8_t* from = VertexBytes().data();
    // Both meshes share one declaration and so one stride, which lets whole vertices be copied.
    for (uint32_t v = 0; v < vertices; ++v)
        std::memcpy(to + size_t(v) * stride, from + size_t(oldOfNew[v]) * stride, stride);
    uint8_t* outIndices = out->IndexBytes().data();
    // The new mesh's width, which may differ from the source's; the copy below takes that many low
    // bytes of each new index.
    const size_t indexSize = out->Wide() ? 4 : 2;
    std::vector<uint32_t> newFaceOf(faces);
    for (uint32_t nf = 0; nf < faces; ++nf) {
        uint32_t f = faceOrder[nf];
        newFaceOf[f] = nf;
        for (uint32_t k = 0; k < 3; ++k)
            std::memcpy(outIndices + (size_t(nf) * 3 + k) * indexSize, &newOfOld[indices[f * 3 + k]], indexSize);
        out->attributes[nf] = attributes[f];
        // The face remap goes from new to old: entry nf names the face that now stands at nf.
        if (faceRemap)
            faceRemap[nf] = f;
    }
    // Runs after the copy loop because it needs newFaceOf complete. Both the place and the value
    // are translated, while edge k stays k since corners are not rotated. The output must not be
    // the input array, which is still being read.
    if (adjacencyIn && adjacencyOut)
        for (uint32_t nf = 0; nf < faces; ++nf)
            for (uint32_t k = 0; k < 3; ++k) {
                uint32_t other = adjacencyIn[faceOrder[nf] * 3 + k];
                adjacencyOut[nf * 3 + k] = other < faces ? newFaceOf[other] : 0xFFFFFFFFu;
            }
    // Like the face remap, this lists the old vertex for each new one. If the buffer cannot be
    // made, the new mesh is released and the caller's mesh pointer stays null, though the face
    // remap and adjacency may already be written.
    if (vertexRemap) {
        hr = D3DXCreateBuffer(vertices * 4, vertexRemap);
        if (D3DFailed(hr)) {
            made->Release();
            return hr;
        }
        std::memcpy((*vertexRemap)->GetBufferPointer(), oldOfNew.data(), size_t(vertices) * 4);
    }
    *optimized = made;
    return D3D_OK;
}

// The system memory bit wins when both are set; with neither, the default pool is used.
D3DPOOL PoolOf(uint32_t options, uint32_t systemBit, uint32_t managedBit) {
    if (options & systemBit)
        return D3DPOOL_SYSTEMMEM;
    if (options & managedBit)
        return D3DPOOL_MANAGED;
    return D3DPOOL_DEFAULT;
}

} // namespace
} // namespace d3d9

using namespace d3d9;

HRESULT D3DXCreateMesh(uint32_t faces, uint32_t vertices, uint32_t options, const D3DVERTEXELEMENT9* declaration,
                       IDirect3DDevice9* device, ID3DXMesh** mesh) {
    D3D9_HOOK("D3DXCreateMesh");
    if (!declaration || !device || !mesh || faces == 0 || vertices == 0)
        return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    const bool wide = (options & D3DXMESH_32BIT) != 0;
    // Without the 32-bit option both counts are capped at 65535, the faces as well as the
    // vertices.
    if (!wide && (vertices > 65535 || faces > 65535))
        return D3DERR_INVALIDCALL;
    uint32_t stride = 0;
    for (int32_t i = 0; declaration[i].Stream != 0xFF; ++i) {
        // Allows MAXD3DDECLLENGTH elements followed by the end marker, and stops reading if the
        // marker has not come by then.
        if (i >= MAXD3DDECLLENGTH || declaration[i].Stream != 0)
            return D3DERR_INVALIDCALL; // meshes hold one stream
        // The stride is the furthest end of any element, whatever their order: a FLOAT3 at 0 and a
        // FLOAT2 at 12 give 20.
        stride = std::max(stride, uint32_t(declaration[i].Offset) + DeclTypeSize(declaration[i].Type));
    }
    if (stride == 0)
        return D3DERR_INVALIDCALL;
    // Buffer lengths are 32-bit: counts whose buffers would not fit are refused rather than wrapped.
    if (uint64_t(vertices) * stride > UINT32_MAX || uint64_t(faces) * 3 * (wide ? 4 : 2) > UINT32_MAX)
        return D3DERR_INVALIDCALL;
    // From here on the mesh owns whatever gets created, so each failure below is only noted in hr,
    // the remaining steps are skipped, and one Release at the end cleans up.
    auto* made = new SoftMesh(device, faces, vertices, options, stride);
    uint32_t vbUsage = (options & D3DXMESH_VB_DYNAMIC) ? D3DUSAGE_DYNAMIC : 0;
    uint32_t ibUsage = (options & D3DXMESH_IB_DYNAMIC) ? D3DUSAGE_DYNAMIC : 0;
    HRESULT hr = device->CreateVertexDeclaration(declaration, &made->declaration);
    if (!D3DFailed(hr))
        hr = device->CreateVertexBuffer(vertices * stride, vbUsage, 0,
                                        PoolOf(options, D3DXMESH_VB_SYSTEMMEM, D3DXMESH_VB_MANAGED),
                                        &made->vertexBuffer, nullptr);
    if (!D3DFailed(hr))
        hr = device->CreateIndexBuffer(faces * 3 * (wide ? 4 : 2), ibUsage, wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                       PoolOf(options, D3DXMESH_IB_SYSTEMMEM, D3DXMESH_IB_MANAGED),
                                       &made->indexBuffer, nullptr);
    // A device whose buffers give no raw bytes cannot hold a mesh.
    auto hasBytes = [](IUnknownD3D* buffer) {
        ID3D9Raw* raw = RawOf(buffer);
        return raw && raw->RawBytes();
    };
    if (!D3DFailed(hr) && (!hasBytes(made->vertexBuffer) || !hasBytes(made->indexBuffer)))
        hr = D3DERR_NOTAVAILABLE;
    if (D3DFailed(hr)) {
        made->Release();
        return hr;
    }
    *mesh = made;
    return D3D_OK;
}

HRESULT D3DXComputeTangentFrameEx(ID3DXMesh* meshIn, uint32_t textureInSemantic, uint32_t textureInIndex,
                                  uint32_t uPartialOutSemantic, uint32_t uPartialOutIndex,
                                  uint32_t vPartialOutSemantic, uint32_t vPartialOutIndex, uint32_t normalOutSemantic,
                                  uint32_t normalOutIndex, uint32_t options, const uint32_t*, float, float, float,
                                  ID3DXMesh** meshOut, ID3DXBuffer** vertexMapping) {
    D3D9_HOOK("D3DXComputeTangentFrameEx");
    // Only the in-place form is supported, so asking for an output mesh or a vertex mapping is
    // refused. The adjacency and the three float arguments are ignored.
    if (!meshIn || !(options & D3DXTANGENT_GENERATE_IN_PLACE) || meshOut || vertexMapping)
        return D3DERR_INVALIDCALL;
    auto& mesh = *static_cast<SoftMesh*>(meshIn);
    const int32_t position = mesh.ElementOffset(D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3);
    const int32_t texture = mesh.ElementOffset(textureInSemantic, textureInIndex, D3DDECLTYPE_FLOAT2);
    const int32_t uOut = mesh.ElementOffset(uPartialOutSemantic, uPartialOutIndex, D3DDECLTYPE_FLOAT3);
    const int32_t vOut = mesh.ElementOffset(vPartialOutSemantic, vPartialOutIndex, D3DDECLTYPE_FLOAT3);
    // D3DX_DEFAULT as the normal's semantic means no normals are wanted; any other semantic must
    // exist in the declaration as a FLOAT3.
    const bool writeNormal = normalOutSemantic != D3DX_DEFAULT;
    const int32_t nOut = writeNormal ? mesh.ElementOffset(normalOutSemantic, normalOutIndex, D3DDECLTYPE_FLOAT3) : -1;
    if (position < 0 || texture < 0 || uOut < 0 || vOut < 0 || (writeNormal && nOut < 0))
        return D3DERR_INVALIDCALL;
    std::vector<std::array<float, 9>> sums(mesh.vertices, std::array<float, 9>{}); // du, dv, normal
    uint8_t* bytes = mesh.VertexBytes().data();
    for (uint32_t f = 0; f < mesh.faces; ++f) {
        uint32_t v[3];
        float p[3][3], t[3][2];
        for (int k = 0; k < 3; ++k) {
            v[k] = mesh.Index(f * 3 + uint32_t(k));
            // Nothing is written to the vertices until all faces have been read, so a bad index
            // leaves the mesh as it was.
            if (v[k] >= mesh.vertices)
                return D3DERR_INVALIDCALL;
            mesh.Position(v[k], position, p[k]);
            std::memcpy(t[k], bytes + size_t(v[k]) * mesh.stride + uint32_t(texture), 8);
        }
        float e1[3], e2[3], n[3];
        for (int i = 0; i < 3; ++i) {
            e1[i] = p[1][i] - p[0][i];
            e2[i] = p[2][i] - p[0][i];
        }
        // The cross product is left unnormalised; its length is twice the triangle's area, so
        // larger faces weigh more in a vertex's normal.
        n[0] = e1[1] * e2[2] - e1[2] * e2[1];
        n[1] = e1[2] * e2[0] - e1[0] * e2[2];
        n[2] = e1[0] * e2[1] - e1[1] * e2[0];
        float du1 = t[1][0] - t[0][0], dv1 = t[1][1] - t[0][1], du2 = t[2][0] - t[0][0], dv2 = t[2][1] - t[0][1];
        // The determinant of the texture edges, used to solve for how position changes along u and
        // v. With e1 = (2,0,0), e2 = (0,2,0) and texture edges (0.5,0) and (0,1), r is 0.5, which
        // gives (4,0,0) for u and (0,2,0) for v.
        float r = du1 * dv2 - du2 * dv1;
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 3; ++i) {
                if (std::fabs(r) > 1e-20f) { // faces without a texture mapping add no partials
                    sums[v[k]][i] += (e1[i] * dv2 - e2[i] * dv1) / r;
                    sums[v[k]][3 + i] += (e2[i] * du1 - e1[i] * du2) / r;
                }
                sums[v[k]][6 + i] += n[i];
            }
    }
    auto store = [&](uint32_t vertex, int32_t offset, const float* value, bool normalize) {
        float out[3] = {value[0], value[1], value[2]};
        float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
        // A zero sum, as for a vertex no face uses, is stored as zeros rather than divided by its
        // length.
        if (normalize && length > 0)
            for (float& c : out)
                c /= length;
        std::memcpy(bytes + size_t(vertex) * mesh.stride + uint32_t(offset), out, 12);
    };
    // The option affects only the two partials; normals are normalised regardless.
    const bool normalizePartials = !(options & D3DXTANGENT_DONT_NORMALIZE_PARTIALS);
    for (uint32_t vertex = 0; vertex < mesh.vertices; ++vertex) {
        store(vertex, uOut, &sums[vertex][0], normalizePartials);
        store(vertex, vOut, &sums[vertex][3], normalizePartials);
        if (writeNormal)
            store(vertex, nOut, &sums[vertex][6], true);
    }
    return D3D_OK;
}
