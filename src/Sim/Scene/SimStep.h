// SSimStep: the scene's step record, handed read-only to every start, update and physics hook.
#pragma once

#include "foundation/text/DateTime.h"

struct SSimStep {
    double time;          // s: simulation time
    float dt;             // s: this step's length (frame time x time scale)
    float dtPrevious;     // s
    float dtBeforeThat;   // s
    float dtInverse;      // 1/s; exactly 0 when dt is 0
    float timeScale;
    DateTime date;        // drives the sun and the moon
    bool paused;
};
