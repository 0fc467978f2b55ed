// Which sea settings the wave engine can build trains from.
#pragma once

#include "korvanel/Sim.h"

// True when every value the settings' mode uses is finite: the current and the water temperature
// always, the wind-sea factors in mode 1, the enabled trains in mode 2.
bool SimWaveSettingsFinite(const SWaveSettings& settings) noexcept;
