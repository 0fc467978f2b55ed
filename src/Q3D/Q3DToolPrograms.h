// The programs the tool effects name, registered with the software device by name.
#pragma once

// Registers q3d_window_to_clip, q3d_gui_text, q3d_gui_control and q3d_line once per process; later
// calls do nothing.
void Q3DRegisterToolPrograms();
