// The programs the lit mesh effects name, registered with the software device by name.
#pragma once

// Registers the vertex programs fx_mesh, fx_mesh_blended, fx_mesh_instanced, fx_mast and fx_figures
// and the pixel programs fx_lit_diff, fx_lit_diff_bump, fx_lit_diff_lght, fx_lit_diff_bump_lght,
// fx_dist and fx_figures once per process; later calls do nothing.
void FXRegisterLitPrograms();

// The terrain, map and tree programs (fx_terrain_*, fx_map_*, fx_trees); once per process.
void FXRegisterSceneryPrograms();
// The sky, cloud, moon and spray programs (fx_sky, fx_cloud, fx_moon, fx_spray); once per process.
void FXRegisterSkyPrograms();
// The cloth and rope programs (fx_cloth*, fx_rope*); once per process.
void FXRegisterSailPrograms();
