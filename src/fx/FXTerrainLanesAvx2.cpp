// The terrain's eight-lane programs in AVX2; compiled with -mavx2 and called only where the processor
// has it.
#define FX_TERRAIN_ISA avx2
#include "fx/FXTerrainLanes.inl"
