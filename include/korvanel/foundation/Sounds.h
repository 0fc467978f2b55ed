/* Sounds played from wave files (PCM, 8 or 16 bits, mono or stereo) in the background. One such
 * sound plays at a time in the process; a new one replaces it. Without a sound device nothing plays
 * and nothing is reported. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Strings.h"

KORVANEL_BEGIN_DECLS

/* A sound without data; free with ObjectDelete (which stops it when it plays). Null without memory. */
KORVANEL_API KvObject* SoundCreate(void);
/* A sound with the file's contents; null and the error when the file cannot be read (0x10028 for a
 * file over 4 GiB). */
KORVANEL_API KvObject* SoundCreate1(const StrW* path, int32_t* error);
KORVANEL_API void SoundLoadFromFile(KvObject* sound, const StrW* path, int32_t* error);
/* Starts playing and returns at once; nothing without data or while disabled. */
KORVANEL_API void SoundPlay(KvObject* sound);
KORVANEL_API void SoundSetEnabled(KvObject* sound, bool enabled);
KORVANEL_API bool SoundIsEnabled(KvObject* sound);

KORVANEL_END_DECLS
