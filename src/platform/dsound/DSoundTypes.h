// Records, flags and result codes of the engine's DirectSound-shaped sound layer.
#pragma once

#include "korvanel/foundation/Guid.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

namespace dsound {

#pragma pack(push, 1)
// Byte packing keeps this at 18 bytes: the fields add up to 2+2+4+4+2+2+2. With natural alignment
// the four-byte members would round the size up to 20 and the assertion below would fail.
struct WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    // Bytes in one frame across all channels. For 16-bit stereo PCM that is 2 * 16 / 8 = 4, which
    // at 44100 Hz makes nAvgBytesPerSec 176400.
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

inline constexpr uint16_t kWaveFormatPcm = 1;
inline constexpr uint16_t kWaveFormatFloat = 3;
// With this tag the real sample format is in the extension that follows the base record, so the
// tag alone does not tell PCM from float.
inline constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

// The embedded pointer makes the size depend on the target's pointer width, so no fixed size is
// asserted here as it is for the 3D records.
struct DSBUFFERDESC {
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwBufferBytes;
    uint32_t dwReserved;
    WAVEFORMATEX* lpwfxFormat;
    KvGUID guid3DAlgorithm;
};

struct D3DVECTOR3 {
    float x, y, z;
};

// Four bytes of size, four 12-byte vectors and three floats: 4 + 48 + 12 = 64, with no padding.
struct DS3DLISTENER {
    uint32_t dwSize;
    D3DVECTOR3 vPosition;
    D3DVECTOR3 vVelocity;
    D3DVECTOR3 vOrientFront;
    D3DVECTOR3 vOrientTop;
    float flDistanceFactor;
    float flRolloffFactor;
    float flDopplerFactor;
};
static_assert(sizeof(DS3DLISTENER) == 64);

// Three vectors take 36 bytes and the seven four-byte fields 28, which gives the asserted 64.
struct DS3DBUFFER {
    uint32_t dwSize;
    D3DVECTOR3 vPosition;
    D3DVECTOR3 vVelocity;
    uint32_t dwInsideConeAngle;
    uint32_t dwOutsideConeAngle;
    D3DVECTOR3 vConeOrientation;
    int32_t lConeOutsideVolume;
    float flMinDistance;
    float flMaxDistance;
    uint32_t dwMode;
};
static_assert(sizeof(DS3DBUFFER) == 64);

inline constexpr uint32_t DSSCL_NORMAL = 1;
inline constexpr uint32_t DSSCL_PRIORITY = 2;

inline constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x1;
inline constexpr uint32_t DSBCAPS_STATIC = 0x2;
inline constexpr uint32_t DSBCAPS_LOCHARDWARE = 0x4;
inline constexpr uint32_t DSBCAPS_LOCSOFTWARE = 0x8;
inline constexpr uint32_t DSBCAPS_CTRL3D = 0x10;
inline constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x20;
inline constexpr uint32_t DSBCAPS_CTRLPAN = 0x40;
inline constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x80;
inline constexpr uint32_t DSBCAPS_CTRLPOSITIONNOTIFY = 0x100;
inline constexpr uint32_t DSBCAPS_GLOBALFOCUS = 0x8000;
inline constexpr uint32_t DSBCAPS_MUTE3DATMAXDISTANCE = 0x20000;
inline constexpr uint32_t DSBCAPS_LOCDEFER = 0x40000;

inline constexpr uint32_t DSBPLAY_LOOPING = 0x1;
inline constexpr uint32_t DSBPLAY_TERMINATEBY_DISTANCE = 0x10;

// Status values are bits that can be set together: a looping buffer that is playing has 0x1 | 0x4
// = 0x5, so test with & and not ==. The looping bit here is 0x4, while the play flag for looping
// is 0x1; the two sets are not interchangeable.
inline constexpr uint32_t DSBSTATUS_PLAYING = 0x1;
inline constexpr uint32_t DSBSTATUS_BUFFERLOST = 0x2;
inline constexpr uint32_t DSBSTATUS_LOOPING = 0x4;
inline constexpr uint32_t DSBSTATUS_LOCSOFTWARE = 0x8;

inline constexpr uint32_t DSBLOCK_FROMWRITECURSOR = 0x1;
inline constexpr uint32_t DSBLOCK_ENTIREBUFFER = 0x2;

// Volume is in hundredths of a decibel and only attenuates: 0 is full level, -600 is 6 dB down and
// -10000 is 100 dB down.
inline constexpr int32_t DSBVOLUME_MIN = -10000;
inline constexpr int32_t DSBVOLUME_MAX = 0;
inline constexpr int32_t DSBPAN_LEFT = -10000;
inline constexpr int32_t DSBPAN_RIGHT = 10000;
// Zero is a request for the format's own rate and lies below DSBFREQUENCY_MIN, so a range check
// has to let it through separately.
inline constexpr uint32_t DSBFREQUENCY_ORIGINAL = 0;
inline constexpr uint32_t DSBFREQUENCY_MIN = 100;
inline constexpr uint32_t DSBFREQUENCY_MAX = 200000;
inline constexpr uint32_t DSBSIZE_MIN = 4;
inline constexpr uint32_t DSBSIZE_MAX = 0x0FFFFFFF;

inline constexpr uint32_t DS3D_IMMEDIATE = 0;
// Passed as the `apply` argument of the 3D setters; deferred changes wait for the listener's
// CommitDeferredSettings, so several can take effect together.
inline constexpr uint32_t DS3D_DEFERRED = 1;
inline constexpr uint32_t DS3DMODE_NORMAL = 0;
inline constexpr uint32_t DS3DMODE_HEADRELATIVE = 1;
inline constexpr uint32_t DS3DMODE_DISABLE = 2;
inline constexpr float DS3D_DEFAULTMINDISTANCE = 1.0f;
inline constexpr float DS3D_DEFAULTMAXDISTANCE = 1.0e9f;
inline constexpr uint32_t DS3D_DEFAULTCONEANGLE = 360;

inline constexpr HRESULT DS_OK = 0;
// A success code that is not zero: it is positive, so comparing a result with DS_OK would take it
// for a failure. Test the sign instead.
inline constexpr HRESULT DS_NO_VIRTUALIZATION = 0x0878000A;
// The top bit marks failure. The cast turns the unsigned literal into a negative number, here
// -2005401590, which is what sign tests rely on.
inline constexpr HRESULT DSERR_ALLOCATED = int32_t(0x8878000Au);
inline constexpr HRESULT DSERR_CONTROLUNAVAIL = int32_t(0x8878001Eu);
inline constexpr HRESULT DSERR_INVALIDPARAM = int32_t(0x80070057u);
inline constexpr HRESULT DSERR_INVALIDCALL = int32_t(0x88780032u);
inline constexpr HRESULT DSERR_GENERIC = int32_t(0x80004005u);
inline constexpr HRESULT DSERR_PRIOLEVELNEEDED = int32_t(0x88780046u);
inline constexpr HRESULT DSERR_OUTOFMEMORY = int32_t(0x8007000Eu);
inline constexpr HRESULT DSERR_BADFORMAT = int32_t(0x88780064u);
inline constexpr HRESULT DSERR_UNSUPPORTED = int32_t(0x80004001u);
inline constexpr HRESULT DSERR_NODRIVER = int32_t(0x88780078u);
inline constexpr HRESULT DSERR_ALREADYINITIALIZED = int32_t(0x88780082u);
inline constexpr HRESULT DSERR_NOAGGREGATION = int32_t(0x80040110u);
inline constexpr HRESULT DSERR_BUFFERLOST = int32_t(0x88780096u);
inline constexpr HRESULT DSERR_OTHERAPPHASPRIO = int32_t(0x887800A0u);
inline constexpr HRESULT DSERR_UNINITIALIZED = int32_t(0x887800AAu);
inline constexpr HRESULT DSERR_NOINTERFACE = int32_t(0x80004002u);
inline constexpr HRESULT DSERR_ACCESSDENIED = int32_t(0x80070005u);
inline constexpr HRESULT DSERR_BUFFERTOOSMALL = int32_t(0x887800B4u);
inline constexpr HRESULT DSERR_DS8_REQUIRED = int32_t(0x887800BEu);

// A short English description of a result ("Invalid parameter"); "" for codes the layer never answers.
const char16_t* ErrorDescription(HRESULT result);

} // namespace dsound
