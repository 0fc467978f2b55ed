// Arbitrary bytes as a VRML 97 file, read and converted into a frame tree, which is then written back.
#include "modelio/VRMLFrames.h"

#include "Sim/Frame/SimFrame.h"

#include "foundation/core/LibInit.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built once per process, with the process id in the name so that parallel fuzzers do not
    // overwrite each other's file. An unset or empty TMPDIR falls back to /tmp, so process 42
    // writes /tmp/vrml-fuzz-42.wrl.
    static const std::string out = [] {
        const char* base = std::getenv("TMPDIR");
        return std::string(base && *base ? base : "/tmp") + "/vrml-fuzz-" + std::to_string(getpid()) + ".wrl";
    }();
    CSimFrame* frame = new CSimFrame(GUID{}, nullptr, 0);
    int32_t error = 0;
    SimFrameLoadVRMLBytes(frame, reinterpret_cast<const char*>(data), int64_t(size), StrW(u"/textures/"), &error);
    if (error == 0) {
        // Kept apart from the read's error and not checked, as a failed save is no finding.
        int32_t saved = 0;
        SimFrameSaveVRML(frame, StrW(out.c_str(), int32_t(out.size()), 65001), StrW(u"fuzz"), &saved);
        unlink(out.c_str());
    }
    delete frame;
    return 0;
}
