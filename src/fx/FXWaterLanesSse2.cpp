// The sea's eight-lane program in SSE2, four lanes an instruction.
#define FX_WATER_ISA sse2
#include "fx/FXWaterLanes.inl"
