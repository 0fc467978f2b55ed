// The sea's programs, registered with the software device by name.
#pragma once

// Registers the vertex programs fx_water and fx_clip_mesh and the pixel programs fx_water,
// fx_water_dist and fx_clip_mesh once per process; later calls do nothing.
void FXRegisterWaterPrograms();
