/* The game-controller input layer: the attached controllers, the selected one and each
 * controller's reversed X axis, kept in the registry. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Guid.h"
#include "korvanel/foundation/Strings.h"

/* The input object (an engine object: free it with ObjectDelete((KvObject*)input)); its
 * controllers belong to it. */
typedef struct KvQInput KvQInput;

KORVANEL_BEGIN_DECLS

/* Lists the attached game controllers. Registry root 0 (or a root value such as 0x80000001) and
 * `keyPath` name where the selection and the axis settings live; 0 keeps nothing. `keep`,
 * `callback` and `context` are kept with the object. `errorText` (a record made by StrWCreate)
 * receives "" or, when the input system cannot be had, the explanation in the current language;
 * the object then lists no controller. Null when the library heap is exhausted. */
KORVANEL_API KvQInput* QInputCreate(void* instance, uint32_t registryRoot, const StrW* keyPath, bool keep,
                                    void* callback, void* context, StrW* errorText);

KORVANEL_END_DECLS
