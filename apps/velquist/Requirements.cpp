// The requirement levels, the version comparisons and the verdict rule.
#include "Requirements.h"

#include <cmath>

namespace velquist {

namespace {

// Supplies the two requirement levels and rates a measured computer against them. Both levels go
// through FillLevel, so they share operating system, DirectX and shader model and differ in
// processor, memory, disk space and adapter. Evaluate compares part by part, using CompareParts
// for versions and AdapterMeets for adapters, and condenses the flags into one verdict. The
// processor is descriptive text and plays no part in it.
void FillLevel(TSystemSettings& s, const char* processor, int64_t memory, int64_t disk, const char* adapter,
               uint32_t videoMemory) {
    s.processor = processor;
    s.memory = memory;
    s.diskSpace = disk;
    s.os = TOS{"Windows XP with SP3 (32-bits)", 5, 1, 3, 0};
    s.directX = TAcceptedSpecs{9, 0, 'c'};
    s.adapterCount = 1;
    s.adapters.assign(1, TGraphicsAdapter{adapter, videoMemory, 6, false});
}

// The first differing part decides, so callers list the most significant part first: 5.2 without a
// service pack beats 5.1 with service pack 3.
int CompareParts(const uint32_t* measured, const uint32_t* required, int count) {
    for (int i = 0; i < count; ++i) {
        if (measured[i] != required[i])
            return measured[i] > required[i] ? 1 : -1;
    }
    return 0;
}

// The unknown marker is the largest uint32_t and would pass any memory comparison, so it is
// excluded explicitly. The level's own supported flag is not read.
bool AdapterMeets(const TGraphicsAdapter& a, const TGraphicsAdapter& level) {
    return a.supported && a.shaderModel >= level.shaderModel && a.videoMemory != kVideoMemoryUnknown &&
           a.videoMemory >= level.videoMemory;
}

} // namespace

void FillMinimum(TSystemSettings& settings) {
    // In bytes: 512 MiB of memory, 500 MiB of disk space and 128 MiB of video memory.
    FillLevel(settings, "Intel P4 2.8Ghz/AMD Athlon 3000+", 536870912, 524288000,
              "NVidia Geforce 6600/ATI Radeon 9800 Pro", 134217728);
}

void FillRecommended(TSystemSettings& settings) {
    FillLevel(settings, "Intel Core 2 Duo 2.2Ghz/AMD Athlon 64 X2 4200+", 1073741824, 536870912,
              "NVidia Geforce 7600 series/ATI Radeon 1800 series", 536870912);
}

int CompareOS(const TOS& measured, const TOS& required) {
    const uint32_t m[] = {measured.major, measured.minor, measured.servicePackMajor, measured.servicePackMinor};
    const uint32_t r[] = {required.major, required.minor, required.servicePackMajor, required.servicePackMinor};
    return CompareParts(m, r, 4);
}

int CompareDirectX(const TAcceptedSpecs& measured, const TAcceptedSpecs& required) {
    // Going through unsigned char keeps a negative char from turning into a huge number. A missing
    // letter is 0, so 9.0 ranks below 9.0c.
    const uint32_t m[] = {measured.major, measured.minor, static_cast<unsigned char>(measured.letter)};
    const uint32_t r[] = {required.major, required.minor, static_cast<unsigned char>(required.letter)};
    return CompareParts(m, r, 3);
}

TEvaluation Evaluate(const TSystemSettings& m, const TSystemSettings& n, const TSystemSettings& r) {
    TEvaluation e;
    TLevelResults& rec = e.recommended;
    TLevelResults& min = e.minimum;
    rec.memory = m.memory >= r.memory;
    // Meeting the recommended level counts as meeting the minimum, here and for the parts below,
    // even if a caller passes levels in which the minimum is higher.
    min.memory = rec.memory || m.memory >= n.memory;
    rec.diskSpace = m.diskSpace >= r.diskSpace;
    min.diskSpace = rec.diskSpace || m.diskSpace >= n.diskSpace;
    rec.os = CompareOS(m.os, r.os) >= 0;
    min.os = rec.os || CompareOS(m.os, n.os) >= 0;
    rec.directX = CompareDirectX(m.directX, r.directX) >= 0;
    min.directX = rec.directX || CompareDirectX(m.directX, n.directX) >= 0;

    // Only the first adapter of a level is compared; a level without one accepts no adapter.
    const size_t count = m.adapters.size();
    rec.adapters.assign(count, false);
    min.adapters.assign(count, false);
    for (size_t i = 0; i < count; ++i) {
        rec.adapters[i] = !r.adapters.empty() && AdapterMeets(m.adapters[i], r.adapters[0]);
        min.adapters[i] = rec.adapters[i] || (!n.adapters.empty() && AdapterMeets(m.adapters[i], n.adapters[0]));
        // One adapter has to satisfy a level by itself; the memory of one card and the shader
        // model of another do not add up.
        rec.anyAdapter = rec.anyAdapter || rec.adapters[i];
        min.anyAdapter = min.anyAdapter || min.adapters[i];
    }

    // With 768 MiB of memory and everything else at the recommended level, rec.memory is false and
    // min.memory true, so the verdict is a warning.
    if (rec.memory && rec.diskSpace && rec.os && rec.directX && rec.anyAdapter)
        e.verdict = kVerdictAccepted;
    else if (min.memory && min.diskSpace && min.os && min.directX && min.anyAdapter)
        e.verdict = kVerdictWarning;
    else
        e.verdict = kVerdictRejected;
    return e;
}

int64_t RoundTo16MiB(int64_t bytes) {
    constexpr int64_t kUnit = 16777216;
    if (bytes == 0xFFFFFFFFLL)
        return bytes;
    // The quotient passes through single precision first: counts just above a multiple land on it.
    const float quotient = static_cast<float>(static_cast<double>(bytes) / kUnit);
    // Rounds away from zero. 530000000 bytes give about 31.59, hence 32 units or 536870912;
    // 536870913 bytes already become exactly 32 in single precision and give the same result.
    const float whole = quotient < 0 ? std::floor(quotient) : std::ceil(quotient);
    return static_cast<int64_t>(whole) * kUnit;
}

} // namespace velquist
