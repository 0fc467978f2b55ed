// File sounds as C++ hosts call them: the operations of the object SoundCreate and SoundCreate1 hand
// out, in their slot order.
#pragma once

#include "korvanel/Object.hpp"
#include "korvanel/foundation/Sounds.h"
#include "korvanel/foundation/Strings.h"

// ISound* sound = KvInterfaceOf<ISound>(SoundCreate()); freed with ObjectDelete or delete.
class ISound : public CObject {
public:
    virtual bool IsEnabled() = 0;
    // Replaces the data with the file's contents; the file's format is checked only when it plays.
    virtual void LoadFromFile(const StrW& path, int32_t* error) = 0;
    // Starts playing and returns at once; nothing when there is no data, when disabled, when the data
    // is no playable wave or there is no sound device.
    virtual void Play() = 0;
    // A sound that plays is not stopped.
    virtual void SetEnabled(bool enabled) = 0;
};
