// File sounds as C++ hosts call them: the operations of the object SoundCreate and SoundCreate1 hand
// out, in their slot order.
#pragma once

#include "korvanel/Object.hpp"
#include "korvanel/foundation/Guid.h"
#include "korvanel/foundation/Sounds.h"
#include "korvanel/foundation/Strings.h"

// ISound* sound = KvInterfaceOf<ISound>(SoundCreate()); freed with ObjectDelete or delete.
class ISound : public CObject {
public:
    virtual bool IsEnabled() = 0;
    // Replaces the data with the file's contents; the file's format is checked only when it plays. A
    // file over 4 GiB is refused with 0x10028 and leaves no data.
    virtual void LoadFromFile(const StrW& path, int32_t* error) = 0;
    // Starts playing and returns at once; nothing when there is no data, when disabled, when the data
    // is no playable wave or there is no sound device.
    virtual void Play() = 0;
    // A sound that plays is not stopped.
    virtual void SetEnabled(bool enabled) = 0;
};

// Host-implemented: chooses the sound device that SimManagerCreate opens for the manager's sound
// layer (its last argument). The manager asks once, while it is created, and keeps no pointer to the
// chooser afterwards. The answer is a device's GUID, or null (or the all-zero GUID) for the default
// device; a GUID that names no device of this system leaves the manager without sound, as having no
// sound device at all does: sounds are made but never play.
class ISoundDeviceSource {
public:
    virtual ~ISoundDeviceSource() = default;
    virtual const KvGUID* GetSoundDevice() = 0;
};
