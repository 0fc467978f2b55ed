// The computer description, the two requirement levels of the products and their comparisons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velquist {

// Texts are UTF-8.
struct TOS {
    std::string name;
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t servicePackMajor = 0;
    uint32_t servicePackMinor = 0;
};

// A DirectX version; letter 0 when none.
struct TAcceptedSpecs {
    uint32_t major = 0;
    uint32_t minor = 0;
    char letter = 0;
};

inline constexpr uint32_t kVideoMemoryUnknown = 0xFFFFFFFFu;

struct TGraphicsAdapter {
    std::string name;
    uint32_t videoMemory = 0; // bytes; kVideoMemoryUnknown when the 3D layer has no figure
    uint32_t shaderModel = 0; // 0 none, 1 to 4 Shader Model 1.1 to 1.4, 5 SM 2.0, 6 SM 3.0
    bool supported = false;   // the 3D layer can use it; never set in a requirement level
};

// One level of a computer description; the measurement uses the same record.
struct TSystemSettings {
    std::string processor;
    int64_t memory = 0;    // bytes
    int64_t diskSpace = 0; // bytes
    TOS os;
    TAcceptedSpecs directX;
    uint32_t adapterCount = 0; // entries of `adapters`
    std::vector<TGraphicsAdapter> adapters;
};

void FillMinimum(TSystemSettings& settings);
void FillRecommended(TSystemSettings& settings);

// 1 when the measured version is higher, -1 when lower, 0 when equal; names are not compared.
int CompareOS(const TOS& measured, const TOS& required);
int CompareDirectX(const TAcceptedSpecs& measured, const TAcceptedSpecs& required);

// Which parts of the computer meet one level.
struct TLevelResults {
    bool memory = false;
    bool diskSpace = false;
    bool os = false;
    bool directX = false;
    bool anyAdapter = false;
    std::vector<bool> adapters; // one per measured adapter
};

enum Verdict : int { kVerdictAccepted = 0, kVerdictWarning = 1, kVerdictRejected = 2 };

struct TEvaluation {
    TLevelResults minimum;
    TLevelResults recommended;
    Verdict verdict = kVerdictRejected;
};

TEvaluation Evaluate(const TSystemSettings& measured, const TSystemSettings& minimum,
                     const TSystemSettings& recommended);

// A byte count rounded up to a multiple of 16 MiB through a single-precision quotient, as the
// original measurement did; 0xFFFFFFFF passes unchanged.
int64_t RoundTo16MiB(int64_t bytes);

} // namespace velquist
