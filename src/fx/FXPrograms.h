// The programs the lit mesh effects name, registered with the software device by name.
#pragma once

// Registers the vertex programs fx_mesh, fx_mesh_blended, fx_mesh_instanced, fx_mast and fx_figures
// and the pixel programs fx_lit_diff, fx_lit_diff_bump, fx_lit_diff_lght, fx_lit_diff_bump_lght,
// fx_dist and fx_figures once per process; later calls do nothing.
void FXRegisterLitPrograms();
