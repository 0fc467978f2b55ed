/* Vectors and matrices as they cross the library boundary: plain records of floats or doubles. */
#pragma once

#include "korvanel/Export.h"

typedef struct SFloat2 {
    float x, y;
} SFloat2;

typedef struct SFloat3 {
    float x, y, z;
} SFloat3;

/* Also a plane {a, b, c, d} = {x, y, z, w} with a x + b y + c z + d = 0. */
typedef struct SFloat4 {
    float x, y, z, w;
} SFloat4;

typedef struct SDouble2 {
    double x, y;
} SDouble2;

typedef struct SDouble3 {
    double x, y, z;
} SDouble3;

/* Also a rotation quaternion, w the scalar part. */
typedef struct SDouble4 {
    double x, y, z, w;
} SDouble4;

/* Row-vector convention: p' = p x M; rows 0 to 2 are the images of the X, Y and Z unit vectors,
 * row 3 the translation. m[row][column]. */
typedef struct SFloat4x4 {
    float m[4][4];
} SFloat4x4;

typedef struct SDouble4x4 {
    double m[4][4];
} SDouble4x4;
