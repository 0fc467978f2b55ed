// A sail cloth as its visuals draw it: every level of a flat cloth mesh cut around its labels, with
// telltale ribbons, one 16-bit index list and, per vertex, the values that let a sail effect shape it.
// The builder is shared by every cloth visual; it replaces nothing until the whole cloth is built.
#pragma once

#include "SimObj/Sails/SailLabels.h"

#include "Sim/Frame/SimGeometry.h"

#include "korvanel/foundation/Vectors.h"

#include "foundation/containers/ItemArray.h"

#include <cstdint>

// Errors of the build besides the mesh loader's: a cloth without triangles facing +y, an open border
// or a cloth without height or foot (invalid data), and more vertices than 16-bit indices address.
inline constexpr int32_t kErrorSailClothShape = 0xd;
inline constexpr int32_t kErrorSailClothTooManyVertices = 0x140005;
inline constexpr int32_t kSailClothVerticesMax = 65535;
// What the sail effect holds entries for; further labels and telltales are dropped.
inline constexpr int32_t kSailClothLabelsMax = 6;
inline constexpr int32_t kSailClothTelltalesMax = 20;
inline constexpr int32_t kSailClothTelltaleSegments = 5; // of level 0, halved per level
inline constexpr int32_t kSailDepthBands = 50;

struct SSailClothVertex {
    SFloat3 Pos;      // clamped template position, or the telltale's point
    SFloat3 Offset;   // telltales: along, across, side
    SFloat3 Normal;
    SFloat2 TexCoord;
    SFloat2 TexLabel; // labels: in the boat's label texture
    float LuffX;
    float Chord;
    float ChordPos;   // 0 luff .. 1 leech
    float DraftPos;
    float DraftDepth;
    int32_t Band;     // 0..4
    int32_t BandLow;
    float WeightLow;
    int32_t BandHigh;
    float WeightHigh;
    float Item;       // -1 cloth, else the label's or telltale's index
};

// One level of detail: cloth, then labels, then telltales, in vertices and in indices.
struct SSailClothLevel {
    int32_t IndexCount;
    int32_t LabelIndexCount;
    int32_t ClothIndexCount;
    int32_t TelltaleIndexCount;
    int32_t IndexStart;
    int32_t VertexCount;
    int32_t LabelVertexCount;
    int32_t ClothVertexCount;
    int32_t TelltaleVertexCount;
    int32_t VertexStart;
    int32_t SizeInPixels;
    int32_t TelltaleSegments;
};

// One level of the cloth mesh as the loader gives it.
struct SSailMeshLevel {
    const SMeshVertex* vertices;
    int32_t vertexCount;
    const uint32_t* indices;
    int32_t indexCount;
    int32_t sizeInPixels;
};

// What the boat offers its sail labels, by SailLabelType.
struct SSailLabelSource {
    bool available[3];
    float aspect[3];  // width per height
    SFloat4 rect[3];  // uL, vT, uR, vB in the label texture
};

struct SSailCloth;

// Where a cloth visual replaces the builder's own steps; a null record keeps them all.
struct SSailClothSteps {
    // Cloth and label positions keep x and z; only y is clamped to 0 or more.
    bool clampYOnly = false;
    // Called once the outline is closed, with every level's vertices copied: may move the outline,
    // the template positions and the copies (positions and normals) alike.
    void (*upright)(void* context, SSailCloth& cloth, SMeshVertex* vertices, int32_t count) = nullptr;
    // Measures the outline in place of the builder; the measure's height must be above 0.001 m and
    // its foot length too, and depths are binned from its zBase.
    void (*measure)(void* context, SSailCloth& cloth) = nullptr;
    void* context = nullptr;
};

struct SSailClothInput {
    const SSailMeshLevel* levels;
    int32_t levelCount;
    const CItemArray<SSailLabel>* labels;      // as given; may be null
    const CItemArray<SFloat3>* telltales;      // positions as given; may be null
    SFloat2 telltaleSize, telltaleSizeLeech;
    float telltaleTexRect[4];                  // uL, vT, uR, vB
    SSailLabelSource labelSource;
    const SSailClothSteps* steps = nullptr;    // null: the builder's own steps
};

// The measured corners of the template.
struct SSailClothMeasure {
    SFloat3 clew, head, luffTop;
    float footLength, height, leechAngle;
    float zBase = 0; // z of the depth table's first band
};

// The border edges binned by height, so that a height meets only the edges whose z range may hold it.
struct SSailBorderGrid {
    float zMin = 0, binHeight = 0;
    CItemArray<int32_t> binStart; // bins + 1 offsets into edgeOf
    CItemArray<int32_t> edgeOf;   // border edge indices, ascending within a bin
};

struct SSailCloth {
    CItemArray<SFloat3> templatePositions; // level 0's positions as loaded; the edges index them
    CItemArray<SMeshEdge> edges;           // of level 0's front triangles
    CItemArray<SMeshEdge> borderEdges;
    CItemArray<SFloat3> outline;           // closed
    CItemArray<SSailLabel> labels;         // kept, in reverse order
    CItemArray<SSailTelltale> telltales;   // in reverse order
    CItemArray<SSailClothLevel> levels;
    CItemArray<SSailClothVertex> vertices;
    CItemArray<uint16_t> indices;
    SSailClothMeasure measure = {};
    SFloat2 depthTable[kSailDepthBands] = {}; // (x, y) of the deepest point per height band
    SSailBorderGrid grid;

    void Clear();
    // Moves everything of other here, leaving other empty.
    void Take(SSailCloth& other);
};

// Builds the whole cloth into out (which it empties first). Errors: kErrorSailClothShape when the
// front triangles' border is not one loop or the cloth has no height or foot, and
// kErrorSailClothTooManyVertices.
int32_t SailClothBuild(const SSailClothInput& input, SSailCloth& out);
// The cloth of every sail alike: the triangles whose three vertex normals' mean has y above 0. How many
// triangles of the level are cloth.
int32_t SailClothFrontTriangleCount(const SSailMeshLevel& level);
// What is wrong with a cloth that the build refused with kErrorSailClothShape, for the user.
StrW SailClothShapeProblem(const SSailMeshLevel& level0);
// Where level 0's border crosses height h: the aftmost and the foremost crossing (x 1e32 and -1e32
// when none). Brute force over every border edge, or through the cloth's height grid.
void SailClothOutlineAtHeight(const SSailCloth& cloth, float h, SFloat3& aft, SFloat3& fore);
void SailClothOutlineAtHeightAll(const SSailCloth& cloth, float h, SFloat3& aft, SFloat3& fore);
// The largest template depth at height h over every front edge; 0 when none is deeper.
float SailClothDepthAtHeight(const SSailCloth& cloth, float h);
// The level for an on-screen size of the hoisted fraction of the sail.
int32_t SailClothSelectLOD(const SSailCloth& cloth, float sizeInPixels, float hoist);
