// The measurement of the computer through the engine and the host system.
#include "Measure.h"

#include <algorithm>

namespace velquist {

TGraphicsAdapter AdapterFromFacts(const SAdapterFacts& facts) {
    TGraphicsAdapter a;
    a.name = facts.name.toStdString();
    a.supported = facts.reasonUnsupported == 0;
    a.shaderModel = static_cast<uint32_t>(std::max(facts.shaderModel, 0));
    uint32_t memory = 0;
    for (uint32_t head : facts.headMemory)
        memory = std::max(memory, head); // unsigned: an unknown head wins
    a.videoMemory = static_cast<uint32_t>(RoundTo16MiB(memory));
    return a;
}

TSystemSettings MeasureComputer(IEngine& engine, IHostSystem& host) {
    TSystemSettings m;
    m.processor = engine.ProcessorName().toStdString();
    m.memory = RoundTo16MiB(std::max<int64_t>(host.PhysicalMemory(), 0));

    for (const QString& root : host.FixedDriveRoots()) {
        uint64_t free = 0;
        if (!engine.DiskFreeToCaller(root, free))
            free = 0;
        m.diskSpace = std::max(m.diskSpace, static_cast<int64_t>(std::min<uint64_t>(free, INT64_MAX)));
    }

    m.os = engine.WindowsVersion();

    uint32_t major = 0, minor = 0;
    char16_t letter = 0;
    if (engine.DirectXVersion(major, minor, letter)) {
        m.directX.major = major;
        m.directX.minor = minor;
        // The 8-bit form of the letter: letters beyond ASCII have no single byte here.
        m.directX.letter = letter < 0x80 ? static_cast<char>(letter) : '?';
        for (const SAdapterFacts& facts : engine.ListAdapters())
            m.adapters.push_back(AdapterFromFacts(facts));
    }
    m.adapterCount = static_cast<uint32_t>(m.adapters.size());
    return m;
}

} // namespace velquist
