/* The batten and label records that design sails hand to the simulated sails and their cloth. Plain
   values: whoever holds one owns it. */
#pragma once

#include "korvanel/foundation/Vectors.h"

#include <stdbool.h>
#include <stdint.h>

/* P1 and P2 are (x, z) in the sail plane. */
typedef struct SSailBatten {
    SFloat2 P1;
    SFloat2 P2;
    float Influence;
    float InfluenceRadius;
    bool FullBatten;
} SSailBatten;

/* A text or the flag painted on a sail. */
typedef struct SSailLabel {
    SFloat2 Pos;   /* reference point (x, z) in the cloth template's plane */
    SFloat4 Color; /* r, g, b, a of the text */
    float Height;  /* template units */
    float R;       /* radians */
    float Side;    /* > 0 one side of the sail, <= 0 the other */
    int32_t Type;  /* 0: the boat's second text, 1: its first text, 2: its flag */
    int32_t Align; /* anchored at Pos: 0 start, 1 centre, 2 end */
} SSailLabel;
