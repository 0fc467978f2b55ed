// The values of a boat design that the simulator's readers refuse, found before anything is written.
#pragma once

#include "foundation/text/StrW.h"

#include <cstdint>

class CDsgnBoat;

// Walks the boat's physics file as the export writes it, into nothing: 0, or 0xD with the text
// naming the first part whose value the physics file's reader refuses (a number that is NaN or
// infinite: "Screw has FMax = NAN, which is not a finite number."), or a screw whose FMax is
// negative, which would drive the boat astern at full ahead.
int32_t DsgnBoatRefuseValues(CDsgnBoat* boat, StrW* text);
