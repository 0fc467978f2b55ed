/* Engine foundation: library start and end, memory, strings, lists and the other base services. */
#pragma once

#include "korvanel/foundation/Desktop.h"
#include "korvanel/foundation/Errors.h"
#include "korvanel/foundation/Exceptions.h"
#include "korvanel/foundation/Languages.h"
#include "korvanel/foundation/Library.h"
#include "korvanel/foundation/Memory.h"
#include "korvanel/foundation/Strings.h"
