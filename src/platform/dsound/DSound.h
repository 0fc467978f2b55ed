// The engine's DirectSound-shaped sound layer over OpenAL Soft: a device, its primary buffer with
// the 3D listener, and secondary buffers that keep their bytes and take an OpenAL source only while
// they play. Every call passes the Direct3D layer's fault hook and call log
// ("IDirectSoundBuffer::Play"). Objects are counted: Release deletes at zero.
#pragma once

#include "platform/dsound/DSoundTypes.h"

#include <cstdint>
#include <vector>

namespace dsound {

// Interface ids answered by QueryInterface.
extern const KvGUID IID_IDirectSoundBuffer;
extern const KvGUID IID_IDirectSound3DBuffer;
extern const KvGUID IID_IDirectSound3DListener;

class IDirectSound8;
class IDirectSoundBuffer;
class IDirectSound3DBuffer;
class IDirectSound3DListener;
struct BufferState;
struct DeviceState;

// No OpenAL device: DSERR_NODRIVER. `device` null or the all-zero GUID opens the one output there
// is; any other GUID names a device this system lacks: DSERR_NODRIVER.
HRESULT DirectSoundCreate8(const KvGUID* device, IDirectSound8** out, void* outer);

class IDirectSound8 {
public:
    uint32_t AddRef();
    uint32_t Release();
    HRESULT SetCooperativeLevel(D3DWindowTag* window, uint32_t level);
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer);

private:
    friend HRESULT DirectSoundCreate8(const KvGUID*, IDirectSound8**, void*);
    IDirectSound8() = default;
    ~IDirectSound8();
    DeviceState* state = nullptr;
    uint32_t refs = 1;
};

class IDirectSoundBuffer {
public:
    uint32_t AddRef();
    uint32_t Release();
    HRESULT QueryInterface(const KvGUID& iid, void** out);
    HRESULT GetStatus(uint32_t* status);
    HRESULT Play(uint32_t reserved, uint32_t priority, uint32_t flags);
    HRESULT Stop();
    HRESULT Restore();
    HRESULT Lock(uint32_t offset, uint32_t bytes, void** block1, uint32_t* size1, void** block2,
                 uint32_t* size2, uint32_t flags);
    HRESULT Unlock(void* block1, uint32_t size1, void* block2, uint32_t size2);
    HRESULT SetVolume(int32_t volume);
    HRESULT GetVolume(int32_t* volume);
    HRESULT SetPan(int32_t pan);
    HRESULT GetPan(int32_t* pan);
    HRESULT SetFrequency(uint32_t frequency);
    HRESULT GetFrequency(uint32_t* frequency);
    HRESULT SetCurrentPosition(uint32_t position);
    HRESULT GetCurrentPosition(uint32_t* play, uint32_t* write);
    HRESULT SetFormat(const WAVEFORMATEX* format);

private:
    friend class IDirectSound8;
    friend class IDirectSound3DBuffer;
    friend class IDirectSound3DListener;
    explicit IDirectSoundBuffer(BufferState* state) : state(state) {}
    ~IDirectSoundBuffer();
    BufferState* state;
};

class IDirectSound3DBuffer {
public:
    uint32_t AddRef();
    uint32_t Release();
    HRESULT SetAllParameters(const DS3DBUFFER* parameters, uint32_t apply);
    HRESULT GetAllParameters(DS3DBUFFER* parameters);
    HRESULT SetPosition(float x, float y, float z, uint32_t apply);
    HRESULT SetVelocity(float x, float y, float z, uint32_t apply);
    HRESULT SetMinDistance(float distance, uint32_t apply);
    HRESULT SetMaxDistance(float distance, uint32_t apply);
    HRESULT SetMode(uint32_t mode, uint32_t apply);
    HRESULT SetConeAngles(uint32_t inside, uint32_t outside, uint32_t apply);
    HRESULT SetConeOrientation(float x, float y, float z, uint32_t apply);
    HRESULT SetConeOutsideVolume(int32_t volume, uint32_t apply);

private:
    friend class IDirectSound8;
    friend class IDirectSoundBuffer;
    explicit IDirectSound3DBuffer(IDirectSoundBuffer* owner) : owner(owner) {}
    IDirectSoundBuffer* owner;
};

class IDirectSound3DListener {
public:
    uint32_t AddRef();
    uint32_t Release();
    HRESULT SetAllParameters(const DS3DLISTENER* parameters, uint32_t apply);
    HRESULT GetAllParameters(DS3DLISTENER* parameters);
    HRESULT SetPosition(float x, float y, float z, uint32_t apply);
    HRESULT SetVelocity(float x, float y, float z, uint32_t apply);
    HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                           uint32_t apply);
    HRESULT SetRolloffFactor(float factor, uint32_t apply);
    HRESULT SetDopplerFactor(float factor, uint32_t apply);
    HRESULT SetDistanceFactor(float factor, uint32_t apply);
    HRESULT CommitDeferredSettings();

private:
    friend class IDirectSound8;
    friend class IDirectSoundBuffer;
    explicit IDirectSound3DListener(IDirectSoundBuffer* owner) : owner(owner) {}
    IDirectSoundBuffer* owner;
};

// The number of OpenAL sources the layer's buffers hold now (tests).
int32_t SourcesInUse();

} // namespace dsound
