// The sky program's lanes with AVX-512, eight doubles at a time; compiled with -mavx512f and called
// only where the processor has it.
#define FX_SKY_ISA avx512
#include "fx/FXSkyLanes.inl"
