// The terrain's eight-lane programs in SSE2: each eight-lane step as two four-lane ones.
#define FX_TERRAIN_ISA sse2
#include "fx/FXTerrainLanes.inl"
