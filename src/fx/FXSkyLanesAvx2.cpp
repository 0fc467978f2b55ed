// The sky program's lanes in AVX2, four doubles at a time; compiled with -mavx2 and called only where
// the processor has it.
#define FX_SKY_ISA avx2
#include "fx/FXSkyLanes.inl"
