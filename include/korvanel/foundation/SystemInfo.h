/* The processor, the operating system and the DirectX version. */
#pragma once

#include "korvanel/Export.h"

typedef struct KvCPUInfo {
    char16_t Name[64];
    uint32_t ProcessorCount;
    uint16_t ProcessorLevel;    /* the display family */
    uint16_t ProcessorRevision; /* display model << 8 | stepping */
    uint32_t MaxStdFunction;
    uint32_t MaxExtFunction;
    uint32_t Signature;
    uint32_t Features;        /* EDX of CPUID leaf 1 */
    uint32_t InstructionSets; /* 0x01 MMX, 0x02 SSE, 0x04 SSE2, 0x08 SSE3, 0x10 3DNow!, 0x20 3DNow! ext., 0x40 AMD MMX ext. */
    uint16_t Family;
    uint8_t Model;
    uint8_t SteppingID;
    uint16_t BrandIndex;
    uint8_t ProcessorType;
    uint8_t HasCPUID;
    char Vendor[13];
} KvCPUInfo;

typedef struct KvWindowsVersion {
    uint32_t PlatformId; /* 0 here: not a Windows platform; the numbers are the kernel's */
    uint32_t MajorVersion;
    uint32_t MinorVersion;
    uint32_t BuildNumber; /* the kernel's patch level */
    uint16_t ServicePackMajor;
    uint16_t ServicePackMinor;
    uint16_t SuiteMask;
    uint8_t ProductType;
    uint8_t Is64Bit;
    uint32_t ProductInfo;
    char16_t ServicePackText[128];
    char16_t Name[128]; /* the system's own name (PRETTY_NAME of os-release) */
} KvWindowsVersion;

KORVANEL_BEGIN_DECLS

/* Fills the whole record from CPUID; needs no library start. */
KORVANEL_API void GetCPUInfo(KvCPUInfo* info);
/* Fills the whole record from the running system; needs no library start. */
KORVANEL_API void GetWindowsVersion(KvWindowsVersion* version);
/* The version of the engine's Direct3D 9 layer: 9, 0 and 'c'; true. */
KORVANEL_API bool DXGetVersionViaDXDiag(uint32_t* major, uint32_t* minor, char16_t* letter);

KORVANEL_END_DECLS
