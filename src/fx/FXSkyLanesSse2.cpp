// The sky program's lanes in SSE2, two doubles at a time, and its one-pixel form.
#define FX_SKY_ISA sse2
#include "fx/FXSkyLanes.inl"
