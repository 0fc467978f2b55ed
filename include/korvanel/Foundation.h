/* Engine foundation: library start and end, memory, strings, lists and the other base services. */
#pragma once

#include "korvanel/foundation/AngleText.h"
#include "korvanel/foundation/Angles.h"
#include "korvanel/foundation/Dates.h"
#include "korvanel/foundation/Desktop.h"
#include "korvanel/foundation/Errors.h"
#include "korvanel/foundation/Exceptions.h"
#include "korvanel/foundation/Geometry.h"
#include "korvanel/foundation/Languages.h"
#include "korvanel/foundation/Library.h"
#include "korvanel/foundation/Memory.h"
#include "korvanel/foundation/Progress.h"
#include "korvanel/foundation/StringLists.h"
#include "korvanel/foundation/Strings.h"
#include "korvanel/foundation/Text.h"
#include "korvanel/foundation/Units.h"
#include "korvanel/foundation/Vectors.h"
