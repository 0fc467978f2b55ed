// The sea's program sixteen lanes at a time with AVX-512; compiled with -mavx512f and called only where
// the processor has it.
#define FX_WATER_ISA avx512
#include "fx/FXWaterLanes.inl"
