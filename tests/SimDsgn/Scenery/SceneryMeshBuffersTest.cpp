// The design terrain's render buffers and tile record: detail counts, pass order, index widths, the
// bytes of every buffer against a Python reference written from the pass rules, drawing, and a tile
// file parsed with Python's struct.
#include "SimDsgn/Scenery/SceneryMeshBuffers.h"

#include "SimDsgn/Scenery/DsgnSceneryFixture.h"
#include "SimDsgn/Scenery/DsgnSceneryMaterial.h"
#include "SimDsgn/Scenery/DsgnSceneryMesh.h"

#include "Sim/Scenery/SceneryTileFile.h"
#include "Sim/Scenery/SimSceneryMaterial.h"

#include "Q3D/Q3DBuffers.h"
#include "foundation/containers/StrWList.h"
#include "support/RunTool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>

namespace {

using namespace dsgnscenerytest;

// Builds small meshes from short vertex lists and reads the resulting buffers back as byte
// strings, so that tests can compare whole buffers.
class TerrainBuffers : public DsgnSceneryMeshTest {
protected:
    // Vertices (x, y, material index or -1) and faces over materials named "0", "1", ...
    void Add(const std::vector<std::array<double, 3>>& vertices, const std::vector<IOFaceStruct>& faces,
             int32_t materials) {
        // The height is derived as half of x, the normal points up and the texture coordinates are
        // zero. The Python input in the last test repeats this rule, so the two must change
        // together.
        std::vector<IOVertexStruct> records;
        for (const auto& v : vertices)
            records.push_back({{v[0], v[1], 0.5 * v[0]}, {0, 0, 1}, {0, 0}, int32_t(v[2])});
        CStrWList<void> names;
        // A name is the single character '0' + k, which is a digit for up to ten materials.
        for (int32_t k = 0; k < materials; ++k)
            names.Add(StrW(std::u16string(1, char16_t(u'0' + k)).c_str()), nullptr);
        // Starts at -1, so that a call that leaves the error unset fails the check below as well.
        int32_t error = -1;
        mesh->AddGeometry(records.data(), int32_t(records.size()), faces.data(), int32_t(faces.size()), &names,
                          &error);
        ASSERT_EQ(error, 0);
    }
    // The lock taken here is released in Read, after the bytes have been copied out.
    std::string Bytes(CQ3DVertexBuffer* b) { return Read(b->buffer->Lock(0, 0, 0), b->count * b->elementSize, b); }
    std::string Bytes(CQ3DIndexBuffer* b) {
        // The index width follows the buffer's format, which depends on the vertex count, so the
        // byte size cannot be a fixed multiple of the count.
        const uint32_t width = b->format == D3DFMT_INDEX16 ? 2 : 4;
        return Read(b->buffer->Lock(0, 0, 0), b->count * width, b);
    }
    template <typename Buffer>
    std::string Read(void* data, uint32_t size, Buffer* b) {
        // The copy must come before Unlock, as the locked pointer must not be used afterwards.
        std::string out(static_cast<const char*>(data), size);
        b->buffer->Unlock();
        return out;
    }
};

TEST_F(TerrainBuffers, DetailCountsFollowTheVisibleMaterialsOnEachFace) {
    struct Case {
        const char* what;
        std::vector<std::array<double, 3>> vertices;
        std::vector<IOFaceStruct> faces;
        int32_t hidden; // material made invisible, or -1
        // A pass draws every face that has its material on at least one corner, with all three
        // corners. One face with three materials thus gives 3 passes of 3 vertices, 9 in all.
        // Within a pass shared corners are stored once: two faces sharing an edge give 4 vertices
        // and 6 indices.
        int32_t vertices_, indices, ranges;
    } cases[] = {
        {"three materials on one face: three passes", {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}}, {{0, 1, 2}}, -1, 9, 9, 3},
        {"a hidden material makes no pass", {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}}, {{0, 1, 2}}, 1, 6, 6, 2},
        {"one material on a shared corner: both faces", {{0, 0, 0}, {1, 0, -1}, {0, 1, -1}, {-1, 0, -1}},
         {{0, 1, 2}, {0, 2, 3}}, -1, 4, 6, 1},
        {"no material on any corner", {{0, 0, -1}, {1, 0, -1}, {0, 1, -1}}, {{0, 1, 2}}, -1, 0, 0, 0},
        {"a material only on a vertex of no face", {{0, 0, -1}, {1, 0, -1}, {0, 1, -1}, {5, 5, 1}}, {{0, 1, 2}}, -1,
         1, 0, 0},
    };
    for (const Case& c : cases) {
        mesh->Clear(true);
        // The materials are removed one by one after Clear, so that the list indices of each case
        // start at 0 again.
        while (mesh->GetDetailMaterialCount() > 0)
            mesh->RemoveDetailMaterial(0);
        Add(c.vertices, c.faces, 3);
        mesh->AddDetailMaterial(); // never used: no pass
        // The material is hidden after the geometry is in, so the range count below also shows
        // that a change of visibility reaches the buffers.
        if (c.hidden >= 0)
            mesh->GetDetailMaterial(c.hidden)->SetVisible(false);
        EXPECT_EQ(CountDetailVertices(mesh->firstVertex, mesh->firstFace, mesh->detailMaterials), c.vertices_)
            << c.what;
        EXPECT_EQ(CountDetailIndices(mesh->firstFace, mesh->detailMaterials), c.indices) << c.what;
        EXPECT_EQ(mesh->buffers.detailRanges.count, c.ranges) << c.what;
        // The last case counts one vertex but no index; without a range no detail buffer may be
        // made, whatever the vertex count says.
        EXPECT_EQ(mesh->buffers.detailVertexBuffer != nullptr, c.ranges > 0) << c.what;
    }
}

TEST_F(TerrainBuffers, PassesRunFromTheLastMaterialAndTileNumbersCountUsedOnesFromTheLast) {
    // Materials 0, 1 (unused), 2; a face over 0 and 2.
    Add({{0, 0, 0}, {1, 0, 2}, {0, 1, -1}}, {{0, 1, 2}}, 3);
    const CItemArray<SSceneryDetailRange>& ranges = mesh->buffers.detailRanges;
    ASSERT_EQ(ranges.count, 2);
    EXPECT_EQ(ranges.data[0].material, mesh->GetDetailMaterial(2)->simMaterial);
    EXPECT_EQ(ranges.data[1].material, mesh->GetDetailMaterial(0)->simMaterial);
    // The pass of material 2 comes first and takes three indices and three vertices, so the pass
    // of material 0 starts at 3 in both buffers. Its own indices count from 0 again, which is why
    // the range needs a base vertex.
    EXPECT_EQ(ranges.data[1].startIndex, 3);
    EXPECT_EQ(ranges.data[1].baseVertex, 3);
    SSceneryTileMesh* tile = mesh->CreateTileMesh();
    // Tile vertices number just the materials that some vertex uses, counted from the end of the
    // list: material 2 gets 0, the unused material 1 is skipped and material 0 gets 1.
    EXPECT_EQ(tile->vertices[0].detailMaterial, 1); // material 0: the second used one from the last
    EXPECT_EQ(tile->vertices[1].detailMaterial, 0); // material 2: the last used one
    EXPECT_EQ(tile->vertices[2].detailMaterial, -1);
    ASSERT_EQ(tile->ranges.count, 2);
    // The ranges of the same tile use the other numbering, the position in the mesh's material
    // list, so the two must not be mixed.
    EXPECT_EQ(tile->ranges.data[0].detailMaterial, 2); // list indices
    EXPECT_EQ(tile->ranges.data[1].detailMaterial, 0);
    // The cast makes the comparison one between interface pointers, whose address may differ from
    // that of the whole object.
    EXPECT_EQ(tile->baseMaterial, static_cast<ISceneryTileBaseMaterial*>(mesh->GetBaseMaterial()));
    // The tile record belongs to the caller of CreateTileMesh, which has to free it.
    SceneryTileMeshFree(tile);
}

// The limit is tested on both sides: 65535 vertices need indices up to 65534 and stay at 16 bits,
// and one vertex more switches the buffer to 32 bits.
TEST_F(TerrainBuffers, IndicesAreSixteenBitUpTo65535Vertices) {
    for (int32_t count : {65535, 65536}) {
        mesh->Clear(true);
        std::vector<std::array<double, 3>> vertices(size_t(count), {0, 0, 0});
        // Three different corners keep the one face from being degenerate; the other vertices all
        // lie at the origin and belong to no face.
        vertices[1] = {1, 0, 0}, vertices[2] = {0, 1, 0};
        Add(vertices, {{0, 1, 2}}, 1);
        const D3DFORMAT expected = count == 65535 ? D3DFMT_INDEX16 : D3DFMT_INDEX32;
        EXPECT_EQ(mesh->buffers.baseIndexBuffer->format, expected) << count;
        // Every vertex carries the material, so the detail buffer counts them all.
        EXPECT_EQ(mesh->buffers.detailIndexBuffer->format, expected) << count;
        // Vertices without a face count toward the size of the detail buffer too, although the
        // single pass fills just three entries.
        EXPECT_EQ(int32_t(mesh->buffers.detailVertexBuffer->count), count);
    }
}

TEST_F(TerrainBuffers, WithoutFacesThereIsNothingToDrawOrToStore) {
    sceneryfake::EffectLinks links;
    sceneryfake::TerrainEffect effect(links.log);
    // An effect is present, so the empty log below is due to the missing faces and not to a
    // missing effect.
    stub.effect = &effect;
    Add({{0, 0, 0}, {1, 0, 0}}, {}, 1);
    EXPECT_EQ(mesh->buffers.baseVertexBuffer, nullptr);
    mesh->buffers.Draw(nullptr); // returns before it reads the context
    EXPECT_TRUE(links.log.entries.empty());
    SSceneryTileMesh* tile = mesh->CreateTileMesh();
    // Both vertices were added to the mesh, but without a face the record leaves them out.
    EXPECT_EQ(tile->vertexCount, 0);
    EXPECT_EQ(tile->indexCount, 0);
    EXPECT_EQ(tile->vertices, nullptr);
    SceneryTileMeshFree(tile);
    // The effect is a local of this test, so the stub must let go of it before it is destroyed.
    stub.effect = nullptr;
}

TEST_F(TerrainBuffers, TheBaseIsDrawnAlwaysAndTheDetailRangesOnlyWhenDetailsShow) {
    sceneryfake::EffectLinks links;
    sceneryfake::TerrainEffect effect(links.log);
    stub.effect = &effect;
    FakeCamera camera;
    camera.SetMatrix(IdentityMatrix());
    SViewDrawContext context{};
    context.camera = &camera;
    context.lightDirection = {0, 0, -1};
    Add({{0, 0, 0}, {1, 0, 1}, {0, 1, -1}, {1, 1, -1}}, {{0, 1, 2}, {1, 3, 2}}, 2);
    mesh->buffers.Draw(&context);
    // Four vertices and two faces make "base 4 2"; two visible materials, each on a corner of some
    // face, make the two ranges of "detail 2". The base has to come first, as the details are laid
    // over it.
    EXPECT_EQ(links.log.entries, (std::vector<std::string>{"base 4 2", "detail 2"}));
    // Blending must be off once Draw has returned, so that the detail passes do not affect what is
    // drawn next.
    EXPECT_FALSE(device->renderStates[D3DRS_ALPHABLENDENABLE]);
    links.log.entries.clear();
    mesh->SetShowDetails(false);
    // The detail buffers are still built, only not drawn.
    EXPECT_NE(mesh->buffers.detailVertexBuffer, nullptr);
    mesh->buffers.Draw(&context);
    EXPECT_EQ(links.log.entries, (std::vector<std::string>{"base 4 2"}));
    links.log.entries.clear();
    stub.effect = nullptr;
    // Without an effect Draw must return quietly, even though the buffers are still there.
    mesh->buffers.Draw(&context);
    EXPECT_TRUE(links.log.entries.empty());
}

// Records the run-time materials the terrain hands to the effect.
class MaterialRecordingEffect : public ISceneryTerrainEffect {
public:
    CFXScenery* GetFX() override { return nullptr; }
    void RenderBase(CSimSceneryBaseMaterial* material, const SDouble4x4*, const SFloat3*, const SFloat3*, int32_t,
                    int32_t) override {
        base = material;
        // The count tells a draw with a null base material from no draw at all, since the pointer
        // is null in both cases.
        ++draws;
    }
    void RenderDetail(const SDouble4x4*, const SFloat3*, const SFloat3*,
                      const CItemArray<SSceneryDetailRange>* ranges) override {
        // Emptied on each call, so the list describes the latest draw alone, in the order of the
        // ranges.
        details.clear();
        for (int32_t k = 0; k < ranges->count; ++k)
            details.push_back(ranges->data[k].material);
    }
    CSimSceneryBaseMaterial* base = nullptr;
    std::vector<CSimSceneryMaterial*> details;
    int draws = 0;
};

// A detail build failing on the name "a:b" once left its range holding the dropped run-time material.
TEST_F(TerrainBuffers, AMaterialWhoseBuildFailedReachesTheEffectAsNone) {
    MaterialRecordingEffect effect;
    stub.effect = &effect;
    FakeCamera camera;
    camera.SetMatrix(IdentityMatrix());
    SViewDrawContext context{};
    context.camera = &camera;
    // Both materials lie on the single face, so there are two ranges, whichever of the materials
    // can be built.
    Add({{0, 0, 0}, {1, 0, 1}, {0, 1, -1}}, {{0, 1, 2}}, 2);
    CDsgnSceneryDetailMaterial* broken = mesh->GetDetailMaterial(0);
    broken->SetName(StrW(u"a:b"));
    broken->SetTextureDiffPathZ(StrW(u"any.png"));
    int32_t error = 0;
    broken->BuildTextures(false, &error);
    ASSERT_EQ(error, 20);
    mesh->buffers.Draw(&context);
    EXPECT_EQ(effect.draws, 1);
    EXPECT_EQ(effect.base, nullptr); // the base material was never built
    ASSERT_EQ(effect.details.size(), 2u);
    // Ranges run from the last material, so entry 0 is the intact material 1 and entry 1 the
    // broken material 0. The failed one keeps its range but must arrive as null, not as a pointer
    // to a dropped object.
    EXPECT_EQ(effect.details[0], mesh->GetDetailMaterial(1)->simMaterial);
    EXPECT_NE(effect.details[0], nullptr);
    EXPECT_EQ(effect.details[1], nullptr);
    stub.effect = nullptr;
}

// Python builds every buffer and the tile record of random meshes from the pass rules; the locked
// buffers, the record's arrays and a tile file written by the scenery's writer must hold its bytes.
class TerrainBuffersOracle : public TerrainBuffers {};

// Each round makes a random mesh, stores its tile file, passes the same input to Python as text
// and compares the results as hex strings. The reference is computed from the inputs alone, so a
// change to a vertex layout or a pass rule has to be made in the script too.
TEST_F(TerrainBuffersOracle, BufferAndTileBytesEqualAPythonReference) {
    // The fixed seed repeats the same meshes on each run, so a failing round can be reproduced.
    std::mt19937 random(7302);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int round = 0; round < 4; ++round) {
        mesh->Clear(true);
        while (mesh->GetDetailMaterialCount() > 0)
            mesh->RemoveDetailMaterial(0);
        const int32_t materials = 5, vertexCount = 40, faceCount = 50;
        std::vector<std::array<double, 3>> vertices;
        for (int32_t k = 0; k < vertexCount; ++k)
            vertices.push_back({100 * unit(random), 100 * unit(random), double(int(unit(random) * 7) - 1)});
        // The draw above gives material indices from -1 to 5. There are five materials, 0 to 4, so
        // a 5 is turned into -1 and about two vertices in seven carry none.
        for (auto& v : vertices)
            if (v[2] >= materials)
                v[2] = -1;
        std::vector<IOFaceStruct> faces;
        // Corner b lies 1 to 20 steps after a, and c 1 to 10 after b, modulo 35. The steps add up
        // to 30 at most, so the three corners of a face differ.
        for (int32_t k = 0; k < faceCount; ++k) {
            // The last vertices belong to no face.
            const int32_t a = int32_t(unit(random) * 35), b = (a + 1 + int32_t(unit(random) * 20)) % 35,
                          c = (b + 1 + int32_t(unit(random) * 10)) % 35;
            if (c != a)
                faces.push_back({a, b, c});
        }
        Add(vertices, faces, materials);
        // Round 1 hides the details. That changes the last two floats of every base vertex with a
        // visible material from (factor, 0) to (0, 1), while the detail buffers stay as they would
        // be.
        mesh->SetShowDetails(round != 1);
        for (int32_t m = 0; m < materials; ++m) {
            CDsgnSceneryDetailMaterial* material = mesh->GetDetailMaterial(m);
            material->SetDetailSize(float(1 + 20 * unit(random)));
            // From 1 to 50, never 0, because the detail factor divides by it: a detail size of 10
            // and a fade size of 50 give 0.2.
            material->SetFadePixelSize(1 + int32_t(unit(random) * 50));
            material->SetVisible(unit(random) > 0.25);
        }
        SSceneryTileMesh* tile = mesh->CreateTileMesh();
        int32_t error = -1;
        mesh->GetBaseMaterial()->BuildTextures(false, &error); // a run-time material without textures
        ASSERT_EQ(error, 0);
        // The script reads this file back, so it has to be written before Python is started.
        SceneryTileFileSave(Wide(Source("t.MVSCNTILE")), *tile, &error);
        ASSERT_EQ(error, 0);

        std::ostringstream input;
        // Enough digits for the doubles and for the float detail sizes, which the script rounds
        // back to the same float before it divides.
        input.precision(17);
        input << (mesh->showDetails ? 1 : 0) << ' ' << materials << '\n';
        for (int32_t m = 0; m < materials; ++m) {
            const CDsgnSceneryDetailMaterial* material = mesh->GetDetailMaterial(m);
            input << (material->Visible ? 1 : 0) << ' ' << material->DetailSize << ' ' << material->FadePixelSize
                  << '\n';
        }
        input << vertices.size() << '\n';
        for (const auto& v : vertices)
            input << v[0] << ' ' << v[1] << ' ' << 0.5 * v[0] << ' ' << v[2] << '\n';
        input << faces.size() << '\n';
        for (const IOFaceStruct& f : faces)
            input << f.I0 << ' ' << f.I1 << ' ' << f.I2 << '\n';
        // The script sizes the detail buffers from bit masks: a vertex counts once for its own
        // visible material and once for each other visible one on its faces. Vertices of no face
        // are counted but stored by no pass, so the end of the buffer is filled with zeros. In
        // each pass the last float of a vertex is 1 if it carries the pass's material and 0
        // otherwise.
        std::ofstream(Source("passes.py")) << R"(
import struct, sys
import numpy as np
data = sys.stdin.read().split(); at = 0
def take(n=1):
    global at
    at += n
    return data[at - n:at]
show, nm = int(take()[0]), int(take()[0])
mats = [(int(v) == 1, float(s), int(f)) for v, s, f in (take(3) for _ in range(nm))]
nv = int(take()[0])
verts = [(float(x), float(y), float(z), int(float(m))) for x, y, z, m in (take(4) for _ in range(nv))]
nf = int(take()[0])
faces = [tuple(int(i) for i in take(3)) for _ in range(nf)]
use = [sum(1 for v in verts if v[3] == m) for m in range(nm)]
factor = [float(np.float32(s) / np.float32(f)) for _, s, f in mats]
shown = lambda m: m >= 0 and mats[m][0]
out = {}
out['base_v'] = b''.join(struct.pack('<10f', x, y, z, 0, 0, 1, 0, 0, *((factor[m], 0) if show and shown(m) else (0, 1)))
                         for x, y, z, m in verts)
def pack_indices(values, count):
    return struct.pack('<%d%s' % (len(values), 'H' if count <= 65535 else 'I'), *values)
flat = [i for f in faces for i in f]
out['base_i'] = pack_indices(flat, nv)
mask = [(1 << v[3]) if shown(v[3]) else 0 for v in verts]
faceBits = [mask[a] | mask[b] | mask[c] for a, b, c in faces]
full = list(mask)
for (a, b, c), bits in zip(faces, faceBits):
    for i in (a, b, c):
        full[i] |= bits
dv = sum(bin(m).count('1') for m in full)
di = 3 * sum(bin(m).count('1') for m in faceBits)
passes = []
for m in range(nm - 1, -1, -1):
    if not mats[m][0] or use[m] == 0:
        continue
    local, pv, pi = {}, [], []
    for f in faces:
        if not any(verts[i][3] == m for i in f):
            continue
        for i in f:
            if i not in local:
                local[i] = len(pv)
                pv.append(i)
        pi += [local[i] for i in f]
    passes.append((m, pv, pi))
detail_v, detail_i, ranges, tile_dv, tile_ranges = b'', [], [], b'', []
if dv and di:
    first_v = first_i = 0
    for m, pv, pi in passes:
        for i in pv:
            x, y, z, own = verts[i]
            w = 1.0 if own == m else 0.0
            detail_v += struct.pack('<8f', x, y, z, 0, 0, 1, factor[m], w)
            tile_dv += struct.pack('<9f', x, y, z, 0, 0, 1, 0, 0, w)
        detail_i += pi
        if pv:
            ranges.append('%d,%d,%d,%d,%d' % (len(pi), first_i, len(pv), first_v, m))
            tile_ranges.append((len(pi), len(pv), m))
        first_v += len(pv)
        first_i += len(pi)
    detail_v += bytes(32 * dv - len(detail_v))
    tile_dv += bytes(36 * dv - len(tile_dv))
out['detail_v'] = detail_v
out['detail_i'] = pack_indices(detail_i, dv) if dv and di else b''
compact, n = {}, 0
for m in range(nm - 1, -1, -1):
    if use[m] > 0:
        compact[m] = n
        n += 1
tile_v = b''.join(struct.pack('<8fi', x, y, z, 0, 0, 1, 0, 0, compact.get(m, -1)) for x, y, z, m in verts)
out['tile_v'] = tile_v
out['tile_i'] = struct.pack('<%dI' % len(flat), *flat)
out['tile_dv'] = tile_dv
out['tile_di'] = struct.pack('<%dI' % len(detail_i), *detail_i) if dv and di else b''
for key in sorted(out):
    print(key, out[key].hex() or '-')
print('ranges', ';'.join(ranges) or '-')
# The tile file of the scenery's writer, read back with struct.
f = open(sys.argv[1], 'rb').read(); p = 24
def read(fmt):
    global p
    values = struct.unpack_from('<' + fmt, f, p)
    p += struct.calcsize('<' + fmt)
    return values
gloss, spec = read('2f')
for _ in range(2):
    n, = read('i'); p += 2 * n
count, = read('I'); assert f[p:p + 36 * count] == tile_v, 'tile file vertices'; p += 36 * count
count, = read('I'); width = 2 if nv <= 65535 else 4
assert f[p:p + width * count] == pack_indices(flat, nv), 'tile file indices'; p += width * count
count, = read('I'); assert f[p:p + 36 * count] == tile_dv, 'tile file detail vertices'; p += 36 * count
count, = read('I'); assert [read('3i') for _ in range(count)] == tile_ranges, 'tile file ranges'
count, = read('I'); width = 2 if dv <= 65535 else 4
assert f[p:p + width * count] == (pack_indices(detail_i, dv) if count else b''), 'tile file detail indices'
p += width * count
assert p == len(f), 'tile file length'
print('file ok')
)";
        std::string output;
        // The mesh goes in through standard input and the tile file as an argument. A failed
        // assertion in the script gives a nonzero exit code, so a wrong tile file stops the test
        // here.
        ASSERT_EQ(RunTool("/usr/bin/python3 '" + Source("passes.py") + "' '" + Source("t.MVSCNTILE") + "'",
                          input.str(), output),
                  0)
            << "python3-numpy missing, or: " << output;
        std::map<std::string, std::string> expected;
        std::istringstream lines(output);
        std::string key, value;
        // The stream skips white space, so an empty value would shift all later pairs. The script
        // prints "-" for it, which is turned back into an empty string here.
        while (lines >> key >> value)
            expected[key] = value == "-" ? "" : value;
        // With a size of 0 the data pointer is not read, so an array that was never allocated
        // gives an empty string.
        const auto hex = [](const void* data, size_t size) {
            static const char digits[] = "0123456789abcdef";
            std::string out;
            for (size_t k = 0; k < size; ++k) {
                const uint8_t b = static_cast<const uint8_t*>(data)[k];
                out += digits[b >> 4];
                out += digits[b & 15];
            }
            return out;
        };
        const auto hexOf = [&](const std::string& bytes) { return hex(bytes.data(), bytes.size()); };
        SSceneryMeshBuffers& b = mesh->buffers;
        EXPECT_EQ(hexOf(Bytes(b.baseVertexBuffer)), expected["base_v"]) << round;
        EXPECT_EQ(hexOf(Bytes(b.baseIndexBuffer)), expected["base_i"]) << round;
        // If no face touches a visible material there is no detail buffer; this counts as empty
        // bytes, which is what the script prints in that case.
        EXPECT_EQ(b.detailVertexBuffer ? hexOf(Bytes(b.detailVertexBuffer)) : "", expected["detail_v"]) << round;
        EXPECT_EQ(b.detailIndexBuffer ? hexOf(Bytes(b.detailIndexBuffer)) : "", expected["detail_i"]) << round;
        std::string ranges;
        for (int32_t k = 0; k < b.detailRanges.count; ++k) {
            const SSceneryDetailRange& r = b.detailRanges.data[k];
            // A range knows just the run-time material, so its list position is looked up. A
            // material not in the list leaves -1, which the script never prints.
            int32_t list = -1;
            for (int32_t m = 0; m < materials; ++m)
                if (mesh->GetDetailMaterial(m)->simMaterial == r.material)
                    list = m;
            // The order of the fields must match the script's: index count, first index, vertex
            // count, base vertex, material.
            ranges += (k ? ";" : "") + std::to_string(r.indexCount) + "," + std::to_string(r.startIndex) + "," +
                      std::to_string(r.vertexCount) + "," + std::to_string(r.baseVertex) + "," + std::to_string(list);
        }
        EXPECT_EQ(ranges, expected["ranges"]) << round;
        // A tile vertex is eight floats and an integer, 36 bytes. The detail vertices further down
        // are also 36 bytes, but made of nine floats.
        EXPECT_EQ(hex(tile->vertices, 36 * size_t(tile->vertexCount)), expected["tile_v"]) << round;
        // In memory the tile's indices are 4 bytes wide for any vertex count; the file narrows
        // them to 2 bytes up to 65535 vertices, which the script checks separately.
        EXPECT_EQ(hex(tile->indices, 4 * size_t(tile->indexCount)), expected["tile_i"]) << round;
        EXPECT_EQ(hex(tile->detailVertices, 36 * size_t(tile->detailVertexCount)), expected["tile_dv"]) << round;
        EXPECT_EQ(hex(tile->detailIndices, 4 * size_t(tile->detailIndexCount)), expected["tile_di"]) << round;
        // Printed after the script's last assertion, so it confirms that the whole tile file was
        // read to its end.
        EXPECT_EQ(expected["file"], "ok");
        SceneryTileMeshFree(tile);
    }
}

} // namespace
