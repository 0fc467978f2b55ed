// The labels and telltales of a sail cloth, and the cut of the cloth into label pieces.
#pragma once

#include "korvanel/SailRecords.h"
#include "korvanel/Sim.hpp"
#include "korvanel/foundation/Vectors.h"

#include "foundation/containers/ItemArray.h"

#include <cstdint>

enum SailLabelType : int32_t {
    kSailLabelSecondText = 0, // the boat's second label text
    kSailLabelFirstText = 1,
    kSailLabelFlag = 2,       // the boat's flag picture
};

enum SailLabelAlign : int32_t {
    kSailLabelAlignStart = 0,
    kSailLabelAlignCentre = 1,
    kSailLabelAlignEnd = 2,
};

struct SSailTelltale {
    SFloat3 Pos;       // attachment point on the template
    SFloat3 Normal;    // cloth normal there
    SFloat2 TexCoord;  // cloth texture coordinates there
    SFloat3 Direction; // where it streams; the sail physics writes it
    float Side;        // the given y of a cloth telltale (its sign is the side); 0 on the leech
    float Amplitude;   // flutter; the sail physics writes it
    float Frequency;   // Hz of the flutter; the sail physics writes it
    float Phase;       // radians, kept in [0, 2 pi)
    float Deflection;  // Amplitude sin(Phase)
    bool Leech;
};

// A piece of cloth: triangles over its own vertices.
struct SSailClothPiece {
    CItemArray<SMeshVertex> vertices;
    CItemArray<int32_t> indices; // three per triangle
};

// Aspect ratios (width / height) of the label pictures, by SailLabelType.
struct SSailLabelAspects {
    float ofType[3];
};

// Cuts one level of cloth by the labels' rectangles: pieces[i] receives what lies inside label i's
// rectangle and rest what lies outside all of them. Triangles of area 1e-6 or less are dropped.
void SailCutLabelsLevel(const SMeshVertex* vertices, int32_t vertexCount, const uint32_t* indices, int32_t indexCount,
                        const CItemArray<SSailLabel>& labels, const SSailLabelAspects& aspects, SSailClothPiece& rest,
                        SSailClothPiece* pieces);
