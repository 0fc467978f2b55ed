// SSimStep: the scene's step record, handed read-only to every start, update and physics hook; its
// layout is public (korvanel/Sim.h).
#pragma once

#include "korvanel/Sim.h"
