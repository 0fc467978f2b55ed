// A floater design as the floater file's writer reads it: fields a test sets.
#pragma once

#include "SimObj/Floaters/SimFloaterFile.h"

#include "Sim/Frame/SimFrame.h"

// Answers the floater writer from public fields with ready values, so a test changes only the
// field it cares about before saving. The pointers handed out refer to the object's own members: a
// change shows in the next save, and the design must outlive its use by the writer.
class FloaterDesign : public IFloaterDesignSource {
public:
    FloaterDesign() : frame(kGuid, nullptr, 0) {
        matrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {2, 0, 0.5, 1}}};
        frame.collision.AddSphere(SFloat3{0, 0, 0.5f}, 1.25f);
        frame.collision.AddSphere(SFloat3{0.5f, -1, 0}, 0.5f);
        frame.collision.SetMaterial(2);
    }
    const GUID* GetGUID() override { return &kGuid; }
    const StrW* GetName() override { return &name; }
    const SDouble4x4* GetMatrix() override { return &matrix; }
    int32_t GetFaceCount() override { return faceCount; }
    bool GetHasAnchor() override { return hasAnchor; }
    bool GetShowAnchorLine() override { return showLine; }
    const StrW* GetTextureFileName() override { return &texture; }
    float GetTextureRepeat() override { return 2.5f; }
    void GetWaterlineArea(float* xMin, float* xMax, float* yMin, float* yMax) override {
        *xMin = box[0];
        *xMax = box[1];
        *yMin = box[2];
        *yMax = box[3];
    }
    CSimFrame* GetSimFrame() override { return &frame; }

    static constexpr GUID kGuid = {0xF10A7E00, 0x66, 1, {2, 3, 4, 5, 6, 7, 8, 9}};
    StrW name{u"Buoy"};
    SDouble4x4 matrix;
    int32_t faceCount = 6;
    bool hasAnchor = true;
    bool showLine = true;
    StrW texture;
    // In the order xMin, xMax, yMin, yMax. The x width of 0.005 is below one centimetre, so
    // loading widens this box.
    float box[4] = {1, 1.005f, -2, 2};
    CSimFrame frame;
};
