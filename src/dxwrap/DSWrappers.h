// The engine's sound objects: the device with its primary buffer, the manager with the listener,
// the sound list and the shared wave cache, and one playable sound in one or more buffers.
#pragma once

#include "dxwrap/DSWave.h"
#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "foundation/text/Guid.h"
#include "korvanel/foundation/Sounds.hpp"
#include "platform/dsound/DSound.h"

#include <cstdint>

// Chooses the sound device: implemented by the host. Null opens the default device.
using CDSDeviceSource = ISoundDeviceSource;

struct SDSBuffer {
    static void* operator new(size_t size) { return MemMgrHeapAllocOrThrow(size); }
    static void operator delete(void* block) noexcept { MemMgrHeapFree(block); }
    SDSBuffer() = default;
    SDSBuffer(const SDSBuffer&) = delete;
    SDSBuffer& operator=(const SDSBuffer&) = delete;
    // Stops and releases the buffer.
    virtual ~SDSBuffer();

    dsound::IDirectSoundBuffer* buffer = nullptr;
    SWaveData* wave = nullptr; // not owned
};

struct SDSBuffer3D : SDSBuffer {
    ~SDSBuffer3D() override;
    dsound::IDirectSound3DBuffer* buffer3D = nullptr;
};

class CDS {
public:
    static void* operator new(size_t size) { return MemMgrHeapAllocOrThrow(size); }
    static void operator delete(void* block) noexcept { MemMgrHeapFree(block); }

    // Throws CException "CDS::CDS: " and the failure's description when the device, its
    // cooperative level or its primary buffer cannot be had; no driver is only reported.
    CDS(CDSDeviceSource* deviceSource, HWND window, bool* noDriver);
    ~CDS();
    CDS(const CDS&) = delete;
    CDS& operator=(const CDS&) = delete;

    // A new secondary buffer filled from the wave.
    static SDSBuffer* CreateSoundBuffer(CDS* cds, SWaveData* wave);
    static SDSBuffer3D* CreateSoundBuffer3D(CDS* cds, SWaveData* wave, bool muteAtMaxDistance);
    // Copies the wave's bytes into the buffer; false when the lock failed.
    static bool Fill(dsound::IDirectSoundBuffer* buffer, const SWaveData* wave);

    dsound::IDirectSound8* ds = nullptr;
    dsound::IDirectSoundBuffer* primary = nullptr;
    uint16_t bitsPerSample = 16;
    uint32_t samplesPerSec = 44100;
    GUID algorithm3D{};
};

struct SDSListener {
    static void* operator new(size_t size) { return MemMgrHeapAllocOrThrow(size); }
    static void operator delete(void* block) noexcept { MemMgrHeapFree(block); }
    dsound::IDirectSound3DListener* listener = nullptr;
};

class CDSSound;

class CDSManager : public CObject {
public:
    CDSManager(HWND window, CDSDeviceSource* deviceSource);
    ~CDSManager() override;

    // A looped sound without a buffer limit, appended to sounds; null when it cannot be allocated.
    CDSSound* CreateSound();
    // The file's wave data with its count raised; null with the error when it cannot be read.
    SWaveData* GetWave(const StrW& fileName, int32_t* error);
    // Lowers the count; the last user removes the data from the cache.
    void ReleaseWave(SWaveData* wave);

    int32_t soundOn = 1;
    uint32_t enabledGroups = 0xFFFFFFFFu;
    CDS* cds = nullptr;
    int32_t reserved[3] = {0, 0, 0};
    SDSListener* listener = nullptr;
    CPtrList<CDSSound> sounds;
    CPtrList<CDSSound> otherSounds;
    CPtrList<SWaveData> waves;
};

class CDSSound : public CObject {
public:
    explicit CDSSound(CDSManager* manager);
    ~CDSSound() override;

    virtual bool IsInRange();
    virtual bool CanPlay();
    virtual void UpdatePlayState();
    virtual SDSBuffer* CreateBuffer();

    void LoadWave(const StrW& fileName, int32_t* error);
    bool Play();
    void PlayLooped();
    void Stop();
    bool IsPlaying();
    void SetVolume(int32_t volume);
    void SetFrequency(uint32_t frequency);
    void SetLooped(bool looped);
    void SetBufferCount(int32_t maxBuffers);
    void RefreshCanPlay();
    static bool GUIDIsEqual(const GUID* a, const GUID* b);

    StrW fileName;
    uint32_t groupMask = 0;
    int32_t maxBuffers = 0;
    int32_t pan = 0;
    bool canPlay = false;
    uint32_t frequency = 0;
    bool looped = false;
    CDSManager* manager;
    bool playRequested = false;
    bool loopPlaying = false;
    CPtrList<SDSBuffer> buffers;
    int32_t volume = 0;
    SWaveData* wave = nullptr;

protected:
    void ReleaseBuffers();
    // Play with one restore and refill when the buffer was lost.
    void StartBuffer(SDSBuffer* record, uint32_t flags);
};
