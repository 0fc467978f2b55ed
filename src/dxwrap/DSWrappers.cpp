/*
 * Plays wave files through DirectSound. CDSManager opens the device, sets up the listener and
 * keeps a cache of wave data counted by its users; a CDSSound borrows one wave from it and copies
 * the samples into buffers made on demand. Whether a sound may be heard is cached in canPlay, and
 * RefreshCanPlay turns a change of it into starting or dropping buffers. A looped sound uses its
 * first buffer alone, while a one-shot sound may overlap itself in several. Sounds call back into
 * their manager to give up their wave, so they must be destroyed before it.
 */
#include "dxwrap/DSWrappers.h"

#include "foundation/core/Exception.h"
#include "foundation/io/Files.h"

#include <cstring>

namespace {

[[noreturn]] void DSWrappersRaise(const char16_t* prefix, HRESULT result) {
    throw CException(StrW(prefix) + StrW(dsound::ErrorDescription(result)));
}

dsound::DSBUFFERDESC DSWrappersDescribe(uint32_t flags, SWaveData* wave, const GUID& algorithm) {
    dsound::DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = flags;
    desc.dwBufferBytes = wave ? wave->dataSize : 0;
    desc.lpwfxFormat = wave ? wave->format : nullptr;
    desc.guid3DAlgorithm = algorithm;
    return desc;
}

// Null when the heap has no block for it.
template <class Record>
Record* DSWrappersNewRecord() {
    void* block = MemMgrHeapTryAlloc(sizeof(Record));
    return block ? ::new (block) Record : nullptr;
}

} // namespace

SDSBuffer::~SDSBuffer() {
    if (buffer) {
        buffer->Stop();
        buffer->Release();
    }
}

// This body runs before the base destructor, so the 3D interface is released while the buffer it
// came from is still held.
SDSBuffer3D::~SDSBuffer3D() {
    if (buffer3D)
        buffer3D->Release();
}

// --- device ---

CDS::CDS(CDSDeviceSource* deviceSource, HWND window, bool* noDriver) {
    const GUID* device = deviceSource ? deviceSource->GetSoundDevice() : nullptr;
    HRESULT hr = DirectSoundCreate8(device, &ds, nullptr);
    *noDriver = hr == dsound::DSERR_NODRIVER;
    if (*noDriver)
        return;
    if (hr < 0)
        DSWrappersRaise(u"CDS::CDS: ", hr);
    // Without the level or the primary buffer there is nothing to ask for the listener.
    hr = ds->SetCooperativeLevel(window, dsound::DSSCL_PRIORITY);
    if (hr >= 0) {
        dsound::DSBUFFERDESC desc = DSWrappersDescribe(
            dsound::DSBCAPS_PRIMARYBUFFER | dsound::DSBCAPS_CTRL3D | dsound::DSBCAPS_CTRLVOLUME, nullptr,
            GUID{});
        hr = ds->CreateSoundBuffer(&desc, &primary, nullptr);
    }
    if (hr < 0 || !primary) {
        // The destructor does not run for a constructor that throws, so the device is released by
        // hand here.
        ds->Release();
        ds = nullptr;
        DSWrappersRaise(u"CDS::CDS: ", hr < 0 ? hr : dsound::DSERR_GENERIC);
    }
    dsound::WAVEFORMATEX format{};
    format.wFormatTag = dsound::kWaveFormatPcm;
    format.nChannels = 2;
    format.nSamplesPerSec = samplesPerSec;
    // 16 bits in two channels give 4 bytes per sample frame, and 4 * 44100 gives 176400 bytes per
    // second.
    format.nBlockAlign = uint16_t(bitsPerSample / 8 * 2);
    format.nAvgBytesPerSec = format.nBlockAlign * samplesPerSec;
    format.wBitsPerSample = bitsPerSample;
    primary->SetFormat(&format);
}

CDS::~CDS() {
    if (primary)
        primary->Release();
    if (ds)
        ds->Release();
}

bool CDS::Fill(dsound::IDirectSoundBuffer* buffer, const SWaveData* wave) {
    void* block1 = nullptr;
    void* block2 = nullptr;
    uint32_t size1 = 0, size2 = 0;
    // DirectSound may hand out the locked range in two pieces when it wraps round the end of the
    // buffer; the second pointer is null when one piece covers it. The second copy goes on where
    // the first stopped.
    if (buffer->Lock(0, wave->dataSize, &block1, &size1, &block2, &size2, 0) < 0)
        return false;
    std::memcpy(block1, wave->data, size1);
    if (block2)
        std::memcpy(block2, wave->data + size1, size2);
    buffer->Unlock(block1, size1, block2, size2);
    return true;
}

SDSBuffer* CDS::CreateSoundBuffer(CDS* cds, SWaveData* wave) {
    auto* record = DSWrappersNewRecord<SDSBuffer>();
    if (!record)
        return nullptr;
    record->wave = wave;
    dsound::DSBUFFERDESC desc = DSWrappersDescribe(dsound::DSBCAPS_LOCDEFER | dsound::DSBCAPS_GLOBALFOCUS |
                                                       dsound::DSBCAPS_CTRLVOLUME | dsound::DSBCAPS_CTRLPAN |
                                                       dsound::DSBCAPS_CTRLFREQUENCY,
                                                   wave, GUID{});
    HRESULT hr = cds->ds->CreateSoundBuffer(&desc, &record->buffer, nullptr);
    if (hr < 0 && hr != dsound::DS_NO_VIRTUALIZATION) {
        delete record;
        DSWrappersRaise(u"IDirectSound8->CreateSoundBuffer: ", hr);
    }
    Fill(record->buffer, wave);
    return record;
}

SDSBuffer3D* CDS::CreateSoundBuffer3D(CDS* cds, SWaveData* wave, bool muteAtMaxDistance) {
    if (wave->format->nChannels > 1)
        throw CException(u"Cannot use a stereo sound for 3D");
    auto* record = DSWrappersNewRecord<SDSBuffer3D>();
    if (!record)
        return nullptr;
    record->wave = wave;
    // Pan control is left out here, as DirectSound does not allow it together with 3D control.
    uint32_t flags = dsound::DSBCAPS_LOCDEFER | dsound::DSBCAPS_GLOBALFOCUS | dsound::DSBCAPS_CTRLVOLUME |
                     dsound::DSBCAPS_CTRLFREQUENCY | dsound::DSBCAPS_CTRL3D |
                     (muteAtMaxDistance ? dsound::DSBCAPS_MUTE3DATMAXDISTANCE : 0);
    dsound::DSBUFFERDESC desc = DSWrappersDescribe(flags, wave, cds->algorithm3D);
    HRESULT hr = cds->ds->CreateSoundBuffer(&desc, &record->buffer, nullptr);
    // DS_NO_VIRTUALIZATION means that the buffer exists but without the 3D algorithm asked for, so
    // it is kept.
    if (hr < 0 && hr != dsound::DS_NO_VIRTUALIZATION) {
        delete record;
        DSWrappersRaise(u"IDirectSound8->CreateSoundBuffer: ", hr);
    }
    Fill(record->buffer, wave);
    void* buffer3D = nullptr;
    record->buffer->QueryInterface(dsound::IID_IDirectSound3DBuffer, &buffer3D);
    record->buffer3D = static_cast<dsound::IDirectSound3DBuffer*>(buffer3D);
    if (record->buffer3D)
        record->buffer3D->SetMode(dsound::DS3DMODE_HEADRELATIVE, dsound::DS3D_IMMEDIATE);
    return record;
}

// --- manager ---

CDSManager::CDSManager(HWND window, CDSDeviceSource* deviceSource) {
    waves.ownsItems = true;
    bool noDriver = false;
    cds = new CDS(deviceSource, window, &noDriver);
    // A machine without a sound driver still gets a manager, with cds and listener null. LoadWave
    // tests cds, so its sounds get no wave and CanPlay stays false.
    if (noDriver) {
        delete cds;
        cds = nullptr;
        return;
    }
    listener = new SDSListener;
    void* queried = nullptr;
    cds->primary->QueryInterface(dsound::IID_IDirectSound3DListener, &queried);
    listener->listener = static_cast<dsound::IDirectSound3DListener*>(queried);
    if (listener->listener) {
        dsound::DS3DLISTENER parameters{};
        parameters.dwSize = sizeof parameters;
        // Forward is +x and up is +z, unlike DirectSound's default of +z forward and +y up. The
        // two vectors must stay at right angles.
        parameters.vOrientFront = {1, 0, 0};
        parameters.vOrientTop = {0, 0, 1};
        parameters.flDistanceFactor = 1;
        parameters.flRolloffFactor = 1;
        parameters.flDopplerFactor = 1;
        listener->listener->SetAllParameters(&parameters, dsound::DS3D_IMMEDIATE);
    }
}

CDSManager::~CDSManager() {
    if (listener) {
        if (listener->listener)
            listener->listener->Release();
        delete listener;
    }
    delete cds;
    waves.Clear();
    otherSounds.ownsItems = false;
    otherSounds.Clear();
    sounds.ownsItems = false;
    sounds.Clear();
}

CDSSound* CDSManager::CreateSound() {
    CDSSound* sound = ObjectCreate<CDSSound>(this);
    if (!sound)
        return nullptr;
    sounds.Append(sound);
    sound->SetLooped(true);
    sound->SetBufferCount(0);
    return sound;
}

SWaveData* CDSManager::GetWave(const StrW& fileName, int32_t* error) {
    // The key holds size and write time besides the name, so a file changed on disk no longer
    // matches its cached entry and is read anew, while sounds using the old data keep it.
    StrW key = files::FileGetStampStr(fileName, error);
    if (*error != 0)
        return nullptr;
    for (int32_t i = waves.count - 1; i >= 0; --i)
        if (waves[i]->key.Equals(key)) {
            ++waves[i]->refCount;
            return waves[i];
        }
    auto* wave = new SWaveData;
    wave->key = key;
    *error = WaveRead(fileName, wave);
    if (*error != 0) {
        delete wave;
        return nullptr;
    }
    waves.Append(wave);
    ++wave->refCount;
    return wave;
}

void CDSManager::ReleaseWave(SWaveData* wave) {
    if (--wave->refCount <= 0)
        waves.Remove(wave);
}

// --- sound ---

CDSSound::CDSSound(CDSManager* manager) : manager(manager) {
    buffers.ownsItems = true;
}

CDSSound::~CDSSound() {
    // Buffers go first, since their records point at the wave that the manager may free next.
    ReleaseBuffers();
    if (wave)
        manager->ReleaseWave(wave);
    wave = nullptr;
}

bool CDSSound::IsInRange() {
    return true;
}

bool CDSSound::CanPlay() {
    // Each bit set in groupMask must be enabled: a mask of 5 with enabledGroups 1 gives 1, not 5,
    // and fails. A mask of 0 passes whatever is enabled.
    return wave && manager->soundOn != 0 && (manager->enabledGroups & groupMask) == groupMask;
}

// playRequested is left alone when the sound falls silent, so a loop that was asked for starts
// again from its beginning once canPlay returns. One-shot sounds never set it and are not resumed.
void CDSSound::UpdatePlayState() {
    if (!canPlay) {
        ReleaseBuffers();
        loopPlaying = false;
    } else if (playRequested && IsInRange()) {
        PlayLooped();
    }
}

SDSBuffer* CDSSound::CreateBuffer() {
    SDSBuffer* record = CDS::CreateSoundBuffer(manager->cds, wave);
    if (record) {
        // A new buffer starts with DirectSound's own settings, so the values held by the sound are
        // applied here; a frequency of 0 selects the wave's original rate.
        record->buffer->SetVolume(volume);
        record->buffer->SetPan(pan);
        record->buffer->SetFrequency(frequency);
    }
    return record;
}

void CDSSound::ReleaseBuffers() {
    while (buffers.count > 0)
        buffers.Delete(buffers.count - 1);
}

void CDSSound::LoadWave(const StrW& name, int32_t* error) {
    *error = 0;
    if (name.Equals(fileName))
        return;
    if (wave) {
        ReleaseBuffers(); // they play the old data
        manager->ReleaseWave(wave);
        wave = nullptr;
        // With wave null this sets canPlay to false, while a pending loop request survives; the
        // refresh after the new wave has loaded can then start the loop again.
        RefreshCanPlay();
    }
    fileName = name;
    // A sound made without a sound manager keeps the name and plays nothing.
    if (manager && manager->cds && fileName.length > 0) {
        wave = manager->GetWave(fileName, error);
        if (*error == 0)
            RefreshCanPlay();
    }
}

void CDSSound::StartBuffer(SDSBuffer* record, uint32_t flags) {
    if (record->buffer->Play(0, 0, flags) == dsound::DSERR_BUFFERLOST && record->buffer->Restore() >= 0) {
        // Restoring brings back the buffer's memory but not its contents, so the samples are
        // copied in again before the second start.
        CDS::Fill(record->buffer, record->wave);
        record->buffer->Play(0, 0, flags);
    }
}

bool CDSSound::Play() {
    if (looped) {
        // A second Play on a loop does not rewind it. The call succeeds even while the sound
        // cannot be heard, because the request is remembered and taken up by UpdatePlayState.
        if (playRequested)
            return true;
        playRequested = true;
        if (canPlay && IsInRange())
            PlayLooped();
        return true;
    }
    if (!canPlay || !IsInRange())
        return false;
    if (buffers.count == 0) {
        SDSBuffer* made = CreateBuffer();
        if (!made)
            return false;
        buffers.Append(made);
    }
    SDSBuffer* chosen = nullptr;
    for (int32_t i = 0; i < buffers.count && !chosen; ++i) {
        uint32_t status = 0;
        buffers[i]->buffer->GetStatus(&status);
        if (status == 0)
            chosen = buffers[i];
    }
    if (!chosen) {
        // No buffer is idle. A limit of 0 allows another one; otherwise, once the limit is
        // reached, the front buffer is taken over and moved to the back, so that takeovers go
        // round in turn: with a limit of 3, A B C becomes B C A.
        if (maxBuffers != 0 && buffers.count >= maxBuffers) {
            chosen = buffers[0];
            std::memmove(buffers.items, buffers.items + 1, size_t(buffers.count - 1) * sizeof(SDSBuffer*));
            buffers.items[buffers.count - 1] = chosen;
        } else {
            chosen = CreateBuffer();
            if (!chosen)
                return false;
            buffers.Append(chosen);
        }
    }
    chosen->buffer->Stop();
    StartBuffer(chosen, dsound::DSBPLAY_TERMINATEBY_DISTANCE);
    return true;
}

void CDSSound::PlayLooped() {
    if (buffers.count == 0) {
        SDSBuffer* made = CreateBuffer();
        if (!made)
            return;
        buffers.Append(made);
    }
    SDSBuffer* first = buffers[0];
    // A buffer kept after Stop holds its old position, so the loop is rewound before it starts.
    first->buffer->SetCurrentPosition(0);
    StartBuffer(first, dsound::DSBPLAY_LOOPING);
    loopPlaying = true;
}

void CDSSound::Stop() {
    for (int32_t i = buffers.count - 1; i >= 0; --i)
        buffers[i]->buffer->Stop();
    loopPlaying = false;
    // Without this a later change of canPlay would start the loop again.
    playRequested = false;
}

bool CDSSound::IsPlaying() {
    // For a loop this reports the request, not the hardware, so it is true even while the sound is
    // silenced.
    if (looped)
        return playRequested;
    for (int32_t i = buffers.count - 1; i >= 0; --i) {
        uint32_t status = 0;
        buffers[i]->buffer->GetStatus(&status);
        if (status != 0)
            return true;
    }
    return false;
}

void CDSSound::SetVolume(int32_t value) {
    if (value == volume)
        return;
    volume = value;
    for (int32_t i = buffers.count - 1; i >= 0; --i)
        buffers[i]->buffer->SetVolume(volume);
}

void CDSSound::SetFrequency(uint32_t value) {
    if (value == frequency)
        return;
    frequency = value;
    for (int32_t i = buffers.count - 1; i >= 0; --i)
        buffers[i]->buffer->SetFrequency(frequency);
}

void CDSSound::SetLooped(bool value) {
    if (value == looped)
        return;
    // Changing the mode ends whatever is playing and drops a pending request; Play has to be
    // called again.
    ReleaseBuffers();
    looped = value;
    playRequested = false;
    loopPlaying = false;
}

void CDSSound::SetBufferCount(int32_t value) {
    if (value == maxBuffers)
        return;
    ReleaseBuffers();
    maxBuffers = value;
    playRequested = false;
    loopPlaying = false;
}

// canPlay is a cached answer, so this must be called after a change to wave, soundOn,
// enabledGroups or groupMask. Nothing happens when the answer is the same, which keeps a running
// loop from being restarted.
void CDSSound::RefreshCanPlay() {
    bool now = CanPlay();
    if (now != canPlay) {
        canPlay = now;
        UpdatePlayState();
    }
}

bool CDSSound::GUIDIsEqual(const GUID* a, const GUID* b) {
    return std::memcmp(a, b, sizeof(GUID)) == 0;
}
