/* Engine foundation: library start and end, memory, strings, lists and the other base services. */
#pragma once

#include "korvanel/foundation/Library.h"
#include "korvanel/foundation/Memory.h"
#include "korvanel/foundation/Strings.h"
#include "korvanel/foundation/Files.h"
#include "korvanel/foundation/Directories.h"
