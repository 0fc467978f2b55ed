/* The simulated boat's files and the installed boats and sceneries: the boat file header and the
 * machine-wide lists of installed boat and scenery files. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Guid.h"
#include "korvanel/foundation/Strings.h"

#include <stdint.h>

/* The header block of a boat file (an engine object: the creator frees it with ObjectDelete). C++ hosts
 * reach it as IBoatFileHeader (korvanel/SimObj.hpp). */
typedef struct KvBoatFileHeader KvBoatFileHeader;
/* The installed boats and sceneries (engine objects: the creator frees them with ObjectDelete). C++
 * hosts reach them as IZor5InstalledBoats and IZor5InstalledSceneries (korvanel/SimObj.hpp). */
typedef struct KvZor5InstalledBoats KvZor5InstalledBoats;
typedef struct KvZor5InstalledSceneries KvZor5InstalledSceneries;

KORVANEL_BEGIN_DECLS

/* The boats registered on the machine whose header files read; an unreadable entry is left out.
 * Null when the library heap is exhausted. */
KORVANEL_API KvZor5InstalledBoats* Zor5InstalledBoatsCreate(void);
/* The same for the sceneries. */
KORVANEL_API KvZor5InstalledSceneries* Zor5InstalledSceneriesCreate(void);
/* The registered file of a boat or scenery GUID. *error: 0, or the registry's code (0x20002 when the
 * GUID is not registered) with *fileName unchanged; 0xc, also unchanged, for a null GUID or a record
 * the host built itself (fileName must come from StrWCreate). */
KORVANEL_API void SimBoatGUIDToFileName(const KvGUID* guid, StrW* fileName, int32_t* error);
KORVANEL_API void SimSceneryGUIDToFileName(const KvGUID* guid, StrW* fileName, int32_t* error);
/* An empty header: no names, descriptions or crew, zero GUID and versions, product 0, race class 0,
 * ship type 1. Null when the library heap is exhausted. */
KORVANEL_API KvBoatFileHeader* SimBoatFileHeaderCreate(void);
/* Reads the header block of a boat file ("Mervale KDQ Ship", version 1.0.0.6) into the header; its crew
 * masses are added to those it holds. *error: 0, the structured-file reader's code, 0x10020 for
 * another kind of file, 0x10021 for an older and 0x10022 for a newer version, 0xc for a null argument or
 * a header handle of another kind. refuseText: the text form of the file is refused (0x1001f). */
KORVANEL_API void SimBoatLoadFileHeader(const StrW* fileName, bool refuseText, KvBoatFileHeader* header,
                                        int32_t* error);

KORVANEL_END_DECLS
