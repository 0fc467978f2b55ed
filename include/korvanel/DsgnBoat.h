/* The boat design model: editable boats and the boat design file (kind "Mervale KDQ SDsg"). */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/Sim.h"
#include "korvanel/foundation/Strings.h"

#include <stdbool.h>
#include <stdint.h>

/* A boat design and a boat design file's header (engine objects: the creator frees them with
 * ObjectDelete). C++ hosts reach the header as IDsgnBoatFileHeader (korvanel/DsgnBoat.hpp). */
typedef struct KvDsgnBoat KvDsgnBoat;
typedef struct KvDsgnBoatFileHeader KvDsgnBoatFileHeader;
/* Any design frame of a boat (C++: IDsgnFrame), and the keel kinds the casts below answer (C++:
 * IDsgnCantingKeel and so on); each is the same object's address. */
typedef struct KvDsgnFrame KvDsgnFrame;
typedef struct KvDsgnCantingKeel KvDsgnCantingKeel;
typedef struct KvDsgnDaggerboard KvDsgnDaggerboard;
typedef struct KvDsgnFixedKeel KvDsgnFixedKeel;
typedef struct KvDsgnLeeboard KvDsgnLeeboard;
typedef struct KvDsgnSwingKeel KvDsgnSwingKeel;

KORVANEL_BEGIN_DECLS

/* A new boat design with its crew container; manager: the simulation manager its simulated twin is
 * made with (null: a boat without meshes). flagTexture: a TGA file for the flag, or null or empty
 * for none. Null when the heap is exhausted or the flag cannot be loaded (the reason goes to the
 * message hook) and when the manager handle is of another kind. */
KORVANEL_API KvDsgnBoat* DsgnBoatCreate(KvSimManager* manager, const StrW* flagTexture);
/* Loads a boat design file into a boat that has no parts yet. *error: 0, 0x10020 for another kind of
 * file, 0xc for a null argument, a handle of another kind or a boat that already has parts, the
 * structured-file reader's code (60 for a part this build cannot read), or 0x1001f. A failed load
 * keeps what was read so far. refuseText: the text form is refused. As IDsgnRootFrame::Open (but not
 * for a boat refused with 0xc) the boat takes the file's name, so that it exports and builds beside
 * that file, where its linked files lie; a load that succeeded leaves it unmodified. */
KORVANEL_API void DsgnBoatLoad(const StrW* fileName, bool refuseText, KvDsgnBoat* boat, int32_t* error);
/* Reads only the header of a boat design file. Error codes as DsgnBoatLoad. */
KORVANEL_API void DsgnBoatLoadFileHeader(const StrW* fileName, bool refuseText, KvDsgnBoatFileHeader* header,
                                         int32_t* error);
/* An empty header: no names or descriptions, zero GUID and versions, product 0, ship type 1. Null when
 * the heap is exhausted. */
KORVANEL_API KvDsgnBoatFileHeader* DsgnBoatFileHeaderCreate(void);
/* Writes the boat as version 1.0.0.0, in text form when asText; through a temporary name, so that a
 * failed save keeps the old file. *error: 0, 0xc for a null argument or a boat handle of another kind,
 * 0x15 (path not found) for an empty file name, or the writer's code. */
KORVANEL_API void DsgnBoatSave1_0_0_0(const StrW* fileName, KvDsgnBoat* boat, bool asText, int32_t* error);

/* The same frame when it is a keel of that kind, else null: any other design frame (the boat, a hull,
 * a rudder foil, the propulsion unit's hydrofoil) and null give null. */
KORVANEL_API KvDsgnCantingKeel* DynCastCDsgnCantingKeel(KvDsgnFrame* frame);
KORVANEL_API KvDsgnDaggerboard* DynCastCDsgnDaggerboard(KvDsgnFrame* frame);
KORVANEL_API KvDsgnFixedKeel* DynCastCDsgnFixedKeel(KvDsgnFrame* frame);
KORVANEL_API KvDsgnLeeboard* DynCastCDsgnLeeboard(KvDsgnFrame* frame);
KORVANEL_API KvDsgnSwingKeel* DynCastCDsgnSwingKeel(KvDsgnFrame* frame);

KORVANEL_END_DECLS
