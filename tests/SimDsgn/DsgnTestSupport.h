// Shared pieces of the design tests: a counting GUID source and a document whose file operations
// only record what they were asked.
#pragma once

#include "SimDsgn/Frame/DsgnGuid.h"
#include "SimDsgn/Frame/DsgnRootFrame.h"

#include "foundation/containers/PtrList.h"

#include <fstream>
#include <string>
#include <vector>

// GUIDs 1, 2, 3 ... (in data1) while it lives, so that saved files are the same on every run.
class DsgnCountingGuids {
public:
    DsgnCountingGuids() { DsgnSetGuidSource(&Next, this); }
    ~DsgnCountingGuids() { DsgnSetGuidSource(nullptr, nullptr); }
    DsgnCountingGuids(const DsgnCountingGuids&) = delete;
    DsgnCountingGuids& operator=(const DsgnCountingGuids&) = delete;

    uint32_t issued = 0;

private:
    static GUID Next(void* context) {
        auto* self = static_cast<DsgnCountingGuids*>(context);
        return GUID{++self->issued, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0}};
    }
};

// A document whose file operations record their calls; `failOn` makes the call with that as-text
// flag fail with 0x10007. A save that succeeds writes "text" or "binary" to its file where it can.
class DsgnRecordingDocument : public TDsgnRootFace<IDsgnRootFrame> {
public:
    void CreateSim(const StrW* simPath, CSimScene*, const SDouble2*, float, int32_t* error) override {
        *error = 0;
        calls.push_back("create " + Utf8(*simPath));
    }
    void FillProperties(CPropertyTree*) override {}
    void LoadFile(const StrW* fileName, int32_t* error) override {
        *error = loadError;
        calls.push_back("load " + Utf8(*fileName));
    }
    void DeleteSim() override {}
    void SaveFile(const StrW* fileName, bool asText, int32_t* error) override {
        *error = (failOn == int(asText)) ? 0x10007 : 0;
        calls.push_back(std::string(asText ? "text " : "binary ") + Utf8(*fileName));
        if (*error == 0)
            std::ofstream(Slashed(*fileName), std::ios::binary) << (asText ? "text" : "binary");
    }
    void ExportSim(const StrW* simPath, int32_t* error) override {
        *error = 0;
        calls.push_back("export " + Utf8(*simPath));
    }
    void CopySimState() override {}

    static std::string Utf8(const StrW& text) {
        std::string out;
        for (int32_t i = 0; i < text.length; ++i)
            out += char(text.chars[i]);
        return out;
    }
    // The engine takes either separator; the system only "/".
    static std::string Slashed(const StrW& text) {
        std::string out = Utf8(text);
        for (char& c : out)
            if (c == '\\')
                c = '/';
        return out;
    }

    std::vector<std::string> calls;
    int failOn = -1; // 0 binary, 1 text
    int32_t loadError = 0;
};
