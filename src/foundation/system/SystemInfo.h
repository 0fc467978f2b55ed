// Processor identification through CPUID, the operating-system record and the DirectX version.
#pragma once

#include "korvanel/foundation/SystemInfo.h"
#include "platform/SystemFacts.h"

#include <cstdint>

// Filled whole by GetCPUInfo; fields no step reaches stay zero. InstructionSets holds kCpuSet... bits.
using SCPUInfo = KvCPUInfo;

inline constexpr uint32_t kCpuSetMmx = 0x01;
inline constexpr uint32_t kCpuSetSse = 0x02;
inline constexpr uint32_t kCpuSetSse2 = 0x04;
inline constexpr uint32_t kCpuSetSse3 = 0x08;
inline constexpr uint32_t kCpuSet3DNow = 0x10;
inline constexpr uint32_t kCpuSet3DNowExt = 0x20;
inline constexpr uint32_t kCpuSetAmdMmxExt = 0x40;

// Where the processor facts come from: the real CPUID, or a table in tests.
struct SCpuidProvider {
    // False when the processor has no CPUID instruction.
    bool (*cpuid)(void* context, uint32_t leaf, platform::CpuidRegisters& out);
    void* context;
    uint32_t processorCount;
};

void GetCPUInfoFrom(const SCpuidProvider& provider, SCPUInfo* info);
namespace sys {
void GetCPUInfo(SCPUInfo* info);
} // namespace sys

// Filled whole by GetWindowsVersion. PlatformId: 2 the NT family, 1 the 95 family; kPlatformIdNone
// on this platform.
using SWindowsVersion = KvWindowsVersion;

// The platform id of a system that is no Windows: the numbers are the kernel's, the name the
// system's own.
inline constexpr uint32_t kPlatformIdNone = 0;

// What a Windows system reports, as the name composition reads it.
struct SWindowsVersionFacts {
    bool extended; // the extended version information was obtained
    uint32_t platformId, majorVersion, minorVersion, buildNumber;
    const char16_t* servicePack; // null: none
    uint16_t servicePackMajor, servicePackMinor, suiteMask;
    uint8_t productType;
    bool hasNativeSystemInfo;
    uint16_t nativeArchitecture; // 9 = AMD64
    int32_t metricTabletPc, metricMediaCenter, metricStarter, metricServerR2; // system metrics 86 to 89
    bool hasProductInfo;   // the function exists
    bool productInfoOk;    // and succeeded
    uint32_t productInfo;
};

// The record of a Windows system, its display name composed from its version, edition and build.
void WindowsVersionCompose(const SWindowsVersionFacts& facts, SWindowsVersion* version);
namespace sys {
// This system: the kernel's version numbers and the os-release name.
void GetWindowsVersion(SWindowsVersion* version);
// The engine's own Direct3D 9 layer: 9.0c. Always true.
bool DXGetVersionViaDXDiag(uint32_t* major, uint32_t* minor, char16_t* letter);
} // namespace sys
