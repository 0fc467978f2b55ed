// The sea's eight-lane program in AVX2; compiled with -mavx2 and called only where the processor has it.
#define FX_WATER_ISA avx2
#include "fx/FXWaterLanes.inl"
