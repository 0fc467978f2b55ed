// The GUI batch (quads, flushes, the technique by control texture, text coverage from an A8 atlas),
// the window-size factors and the line renderer's mesh.
#include "Q3D/Q3DGUI.h"

#include "OverlayFixture.h"

#include "Q3D/Q3DTextures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

namespace {

constexpr int kQ3DGUISize = 64;

// One pair of coordinates goes to the atlas for a text vertex or to the control texture for any
// other; the unused pair stays zero from the initialiser. A text value of exactly 0 counts as
// control.
SGUIVertex Vertex(float x, float y, uint32_t color, float text, float u = 0, float v = 0) {
    SGUIVertex out{};
    out.x = x;
    out.y = y;
    out.color = color;
    out.text = text;
    if (text > 0) {
        out.atlasU = u;
        out.atlasV = v;
    } else {
        out.ctrlU = u;
        out.ctrlV = v;
    }
    return out;
}

// A quad over [left, right) x [top, bottom) in the order left bottom, left top, right bottom, right top.
void Quad(CQ3DGUI* gui, float left, float top, float right, float bottom, uint32_t color, float text = 1,
          float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    // This order must fit the index pattern 0, 1, 2, 3, 2, 1: the first triangle is left bottom,
    // left top, right bottom, the second right top, right bottom, left top. They share the
    // diagonal and turn the same way.
    const SGUIVertex quad[4] = {Vertex(left, bottom, color, text, u0, v1), Vertex(left, top, color, text, u0, v0),
                                Vertex(right, bottom, color, text, u1, v1), Vertex(right, top, color, text, u1, v0)};
    gui->AddQuad(quad);
}

// Drops the top byte, so that comparisons do not depend on the alpha in the target.
uint32_t Rgb(uint32_t pixel) { return pixel & 0xFFFFFF; }

class Q3DGUI : public OverlayFixture {
protected:
    // The textures come from the device's texture manager, so they must be released while the
    // device still exists. A test that made no device has nothing to release.
    void BeforeDeviceEnd() override {
        if (device)
            for (CQ3DTexture* t : textures)
                device->GetTextureManager()->ReleaseTexture(t);
    }
    // An A8 texture whose alpha rows are given, top row first.
    CQ3DTexture* AlphaTexture(int32_t width, int32_t height, const std::vector<uint8_t>& alpha) {
        CQ3DTexture* t = device->GetTextureManager()->CreateTexture(uint32_t(width), uint32_t(height), D3DFMT_A8, 0,
                                                                     kQ3DTextureStatic);
        textures.push_back(t);
        int32_t pitch = 0;
        auto* bytes = static_cast<uint8_t*>(t->LockRect(nullptr, &pitch));
        // Copied row by row because the locked pitch may be larger than the width; one A8 texel is
        // one byte.
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(bytes + y * pitch, alpha.data() + y * width, size_t(width));
        t->UnlockRect();
        return t;
    }
    CQ3DTexture* ColorTexture(uint32_t color) {
        CQ3DTexture* t = device->GetTextureManager()->CreateTexture(2, 2, D3DFMT_A8R8G8B8, 0, kQ3DTextureStatic);
        // Listed at once, so that BeforeDeviceEnd releases it even if the test stops early.
        textures.push_back(t);
        int32_t pitch = 0;
        auto* bytes = static_cast<uint8_t*>(t->LockRect(nullptr, &pitch));
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2; ++x)
                std::memcpy(bytes + y * pitch + 4 * x, &color, 4);
        t->UnlockRect();
        return t;
    }
    float Value(CFX* effect, D3DXHANDLE parameter) {
        // Reads the value back from the effect itself, so the tests see what the shader would get
        // and not a copy kept by the C++ class.
        float value = 0;
        effect->Effect()->GetValue(parameter, &value, 4);
        return value;
    }
    std::vector<CQ3DTexture*> textures;
};

TEST_F(Q3DGUI, TheIndexBufferHoldsTwoTrianglesPerQuad) {
    Make(kQ3DGUISize, kQ3DGUISize);
    auto* indices = static_cast<const uint16_t*>(device->gui->indexBuffer->buffer->Lock(0, 0, 0));
    // The first two quads, one near the middle and the last of the 4096. The last starts at vertex
    // 4 * 4095 = 16380 and ends at 16383, which still fits a 16-bit index.
    for (int32_t q : {0, 1, 2047, 4095}) {
        const uint16_t v = uint16_t(4 * q);
        const uint16_t expected[6] = {v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 3), uint16_t(v + 2),
                                      uint16_t(v + 1)};
        EXPECT_EQ(std::memcmp(indices + 6 * q, expected, sizeof expected), 0) << "quad " << q;
    }
    device->gui->indexBuffer->buffer->Unlock();
}

TEST_F(Q3DGUI, OverlaysGiveEveryEffectTheWindowSizeFactors) {
    Make(kQ3DGUISize, kQ3DGUISize);
    Frame(0xFFFFFFFF, [&] {
        // The size passed here counts, not the 64 by 64 of the device.
        device->RenderOverlays(800, 600);
        EXPECT_TRUE(device->gui->IsOpen());
        device->EndOverlays();
        EXPECT_FALSE(device->gui->IsOpen());
    });
    CFXGUI* gui = device->gui->effect;
    CFXLine* line = device->lineRenderer->effect;
    // The factors turn pixels into clip space, which is 2 units across: 2 / 800 = 0.0025 and 2 /
    // 600 = 0.0033333. The height is negative because pixel rows count downwards while clip space
    // y points up.
    EXPECT_EQ(Value(gui, gui->widthFactor), 0.0025f);
    EXPECT_EQ(Value(gui, gui->heightFactor), -0.0033333334f);
    EXPECT_EQ(Value(line, line->widthFactor), 0.0025f);
    EXPECT_EQ(Value(line, line->heightFactor), -0.0033333334f);
    EXPECT_EQ(Value(device->graphEffect, device->graphEffect->widthFactor), 0.0025f);
    EXPECT_EQ(Value(device->graphEffect, device->graphEffect->heightFactor), -0.0033333334f);
}

TEST_F(Q3DGUI, TheTechniqueFollowsTheControlTexture) {
    Make(kQ3DGUISize, kQ3DGUISize);
    CQ3DGUI* gui = device->gui;
    CFXGUI* effect = gui->effect;
    CQ3DTexture* texture = ColorTexture(0xFF00FF00);
    Frame(0xFFFFFFFF, [&] {
        // Without a control texture only text can be drawn, so Begin picks the text technique.
        gui->Begin(nullptr);
        EXPECT_EQ(effect->Effect()->GetCurrentTechnique(), effect->renderText);
        gui->End();
        gui->Begin(texture);
        EXPECT_EQ(effect->Effect()->GetCurrentTechnique(), effect->renderGUI);
        EXPECT_EQ(gui->GetControlTexture(), texture);
        gui->End();
        // End clears the batch's own pointer but not the effect's, so the two may differ between
        // batches.
        EXPECT_EQ(gui->GetControlTexture(), nullptr);
        EXPECT_EQ(effect->controlTexture, texture) << "the effect keeps it until told otherwise";
        effect->SetControlTexture(nullptr);
        EXPECT_EQ(effect->Effect()->GetCurrentTechnique(), effect->renderText);
        // Setting null a second time changes nothing, and the technique must stay the text one.
        effect->SetControlTexture(nullptr);
        EXPECT_EQ(effect->Effect()->GetCurrentTechnique(), effect->renderText);
        EXPECT_EQ(effect->controlTexture, nullptr);
    });
}

TEST_F(Q3DGUI, The4097thQuadDrawsAFullBatchFirst) {
    Make(kQ3DGUISize, kQ3DGUISize);
    CQ3DGUI* gui = device->gui;
    // A single texel of full alpha gives full coverage everywhere, so text quads come out as solid
    // blocks of their colour.
    CQ3DTexture* atlas = AlphaTexture(1, 1, {255});
    gui->SetTextAtlas(atlas);
    // The -1 can't be a real count, so a value that was never set in the lambda fails the checks
    // below.
    int drawsAtOverflow = -1, trianglesBefore = -1, trianglesAfter = -1;
    const std::vector<uint32_t> pixels = Frame(0xFFFFFFFF, [&] {
        device->RenderOverlays(kQ3DGUISize, kQ3DGUISize);
        // Logging starts after RenderOverlays, so only the draws caused by the quads are counted.
        d3d9::CallLogEnable(true);
        // One quad per pixel: 64 * 64 = 4096 quads fill both the target and the batch. Quad 65,
        // for example, covers column 1 of row 1.
        for (int i = 0; i < kQ3DGUIQuads; ++i)
            Quad(gui, float(i % kQ3DGUISize), float(i / kQ3DGUISize), float(i % kQ3DGUISize + 1),
                 float(i / kQ3DGUISize + 1), 0xFF0000FF);
        // The batch is full here but not yet drawn; it takes one more quad to force the flush.
        trianglesBefore = gui->TriangleCount();
        Quad(gui, 0, 0, 1, 1, 0xFFFF0000);
        trianglesAfter = gui->TriangleCount();
        // Taking the log also empties it, so the count after EndOverlays holds only the draw of
        // the second batch.
        drawsAtOverflow = Count(d3d9::CallLogTake(), "IDirect3DDevice9::DrawIndexedPrimitive");
        device->EndOverlays();
        EXPECT_EQ(Count(d3d9::CallLogTake(), "IDirect3DDevice9::DrawIndexedPrimitive"), 1);
    });
    EXPECT_EQ(trianglesBefore, kQ3DGUITriangles);
    EXPECT_EQ(drawsAtOverflow, 1);
    EXPECT_EQ(trianglesAfter, 2) << "the 4097th quad starts the next batch";
    ASSERT_EQ(pixels.size(), size_t(kQ3DGUISize * kQ3DGUISize));
    EXPECT_EQ(Rgb(pixels[0]), 0xFF0000u) << "the later quad is drawn over the earlier one";
    // Starts at 1, as pixel 0 belongs to the extra quad. A quad lost or misplaced around the flush
    // would leave a white pixel.
    for (size_t i = 1; i < pixels.size(); ++i)
        ASSERT_EQ(Rgb(pixels[i]), 0x0000FFu) << "pixel " << i << " of the first batch";
}

TEST_F(Q3DGUI, AnEmptyFlushDrawsNothingAndStaysOpen) {
    Make(kQ3DGUISize, kQ3DGUISize);
    CQ3DGUI* gui = device->gui;
    Frame(0xFFFFFFFF, [&] {
        gui->Begin(nullptr);
        d3d9::CallLogEnable(true);
        // Flush with no quads skips the draw call but must lock the vertex buffer again, or the
        // next AddQuad would have nowhere to write.
        gui->Flush();
        EXPECT_EQ(Count(d3d9::CallLogTake(), "IDirect3DDevice9::DrawIndexedPrimitive"), 0);
        EXPECT_NE(gui->writePosition, nullptr) << "locked again";
        gui->End();
        // A null write position marks the closed batch, whose vertex buffer is no longer locked.
        EXPECT_EQ(gui->writePosition, nullptr);
    });
}

// While the device is lost the batch has no vertex buffer: quads are dropped; after the reset it
// draws again.
TEST_F(Q3DGUI, ALostDeviceDropsQuadsAndTheResetBringsThemBack) {
    Make(kQ3DGUISize, kQ3DGUISize);
    CQ3DGUI* gui = device->gui;
    gui->SetTextAtlas(AlphaTexture(1, 1, {255}));
    device->OnDeviceLost();
    // The overlay calls must get through on a lost device, with AddQuad ignoring what it is given.
    device->RenderOverlays(kQ3DGUISize, kQ3DGUISize);
    Quad(gui, 0, 0, 16, 16, 0xFF0000FF);
    EXPECT_EQ(gui->TriangleCount(), 0);
    device->EndOverlays();
    // The device recovers in the course of this frame, as the IsLost check below confirms. The
    // atlas is not set again, so it has to outlast the reset.
    const std::vector<uint32_t> pixels = Frame(0xFFFFFFFF, [&] {
        device->RenderOverlays(kQ3DGUISize, kQ3DGUISize);
        Quad(gui, 0, 0, 16, 16, 0xFF0000FF);
        device->EndOverlays();
    });
    EXPECT_FALSE(device->IsLost());
    // Pixel (8, 8), the middle of the 16 by 16 quad.
    EXPECT_EQ(Rgb(pixels[size_t(8 * kQ3DGUISize + 8)]), 0x0000FFu);
}

// Text coverage is the atlas's alpha; colour 0x80FF0000 over white gives (255, 127, 127) where the
// coverage is full and leaves white where it is none.
TEST_F(Q3DGUI, TextQuadsTakeTheirCoverageFromTheA8Atlas) {
    Make(kQ3DGUISize, kQ3DGUISize);
    CQ3DGUI* gui = device->gui;
    // Two texels side by side: the left half of a text quad is covered, the right half is not.
    gui->SetTextAtlas(AlphaTexture(2, 1, {255, 0}));
    CQ3DTexture* control = ColorTexture(0xFF00FF00);
    const std::vector<uint32_t> pixels = Frame(0xFFFFFFFF, [&] {
        device->RenderOverlays(kQ3DGUISize, kQ3DGUISize);
        Quad(gui, 0, 0, 32, 16, 0x80FF0000);
        device->EndOverlays();
        // With a control texture: control quads take its colour times theirs, text quads still the atlas.
        device->RenderOverlays(kQ3DGUISize, kQ3DGUISize);
        // RenderOverlays has already opened a batch without a control texture, so that one is
        // ended before another is begun with it. EndOverlays then closes the new batch.
        gui->End();
        gui->Begin(control);
        Quad(gui, 0, 32, 32, 48, 0xFFFFFFFF, 0);
        Quad(gui, 32, 32, 64, 48, 0xFF000000, 1);
        device->EndOverlays();
    });
    auto at = [&](int x, int y) { return pixels[size_t(y * kQ3DGUISize + x)]; };
    // The quad is 32 pixels wide over two texels, so x = 8 lies in the middle of the covered one
    // and x = 24 in the middle of the empty one.
    const uint32_t covered = at(8, 8), uncovered = at(24, 8);
    EXPECT_EQ((covered >> 16) & 255, 255u);
    // Alpha 0x80 is 128 of 255, so white keeps 255 - 128 = 127 in green and blue. The tolerance of
    // 2 allows for rounding in the blend.
    EXPECT_NEAR(double((covered >> 8) & 255), 127, 2);
    EXPECT_NEAR(double(covered & 255), 127, 2);
    EXPECT_EQ(Rgb(uncovered), 0xFFFFFFu);
    // White times the green control texture gives green.
    EXPECT_EQ(Rgb(at(8, 40)), 0x00FF00u);
    // The text quad starts at x = 32, so 40 falls in its covered half and 56 in its empty one, as
    // in the first quad. Green here would mean it had sampled the control texture.
    EXPECT_EQ(Rgb(at(40, 40)), 0x000000u);
    EXPECT_EQ(Rgb(at(56, 40)), 0xFFFFFFu);
}

TEST_F(Q3DGUI, TheLineMeshIsABandWithRoundEnds) {
    SLineVertex v[kQ3DLineVertices];
    uint16_t indices[3 * kQ3DLineTriangles];
    // Slot 3 rather than 0, so that an offset missing from the indices would show.
    CQ3DLineRenderer::BuildLine(3, v, indices);
    EXPECT_EQ(v[0].end, 0.0f);
    EXPECT_EQ(v[0].across, -0.5f);
    EXPECT_EQ(v[5].end, 1.0f);
    EXPECT_EQ(v[5].across, 0.5f);
    for (const SLineVertex& vertex : v) {
        EXPECT_EQ(vertex.line, 3.0f);
        // Positions are in units of the line width, so 0.5 is the radius of the round ends. The
        // small margin is for float rounding.
        EXPECT_LE(std::hypot(vertex.along, vertex.across), 0.5f + 1e-6f) << "within half the width";
    }
    EXPECT_NEAR(v[9].along, -0.5f, 1e-6f) << "the start cap's tip lies behind the start";
    EXPECT_NEAR(v[16].along, 0.5f, 1e-6f);
    // The set drops repeats, so its size shows that no vertex is left unused. Slot 3 starts at 3 *
    // 20 = 60 and its last vertex is 79.
    std::set<uint16_t> used(indices, indices + 3 * kQ3DLineTriangles);
    EXPECT_EQ(used.size(), size_t(kQ3DLineVertices));
    EXPECT_EQ(*used.begin(), 60);
    EXPECT_EQ(*used.rbegin(), 79);
    const uint16_t first[3] = {60, 63, 61}, last[3] = {64, 79, 65};
    EXPECT_EQ(std::memcmp(indices, first, sizeof first), 0);
    EXPECT_EQ(std::memcmp(indices + 57, last, sizeof last), 0);
}

// A line drawn with the line effect and mesh: slot 0 from (10, 20) to (50, 20), 4 pixels wide, with
// round ends of radius 2.
TEST_F(Q3DGUI, TheLineEffectPlacesTheMeshBySlot) {
    Make(kQ3DGUISize, kQ3DGUISize);
    CQ3DLineRenderer* lines = device->lineRenderer;
    CFXLine* effect = lines->effect;
    const std::vector<uint32_t> pixels = Frame(0xFFFFFFFF, [&] {
        // Needed even though no quad is added: it gives the line effect the window-size factors
        // that turn pixels into clip space.
        device->RenderOverlays(kQ3DGUISize, kQ3DGUISize);
        // A slot holds start x, start y, end x and end y, in pixels.
        const float slot[4] = {10, 20, 50, 20}, red[4] = {1, 0, 0, 1};
        effect->Effect()->SetVector(effect->lines[0], slot);
        effect->Effect()->SetVector(effect->color, red);
        effect->Effect()->SetFloat(effect->width, 4);
        device->SetIndices(lines->indexBuffer);
        device->SetStreamSource(lines->vertexBuffer, 0);
        effect->BeginDraw(effect->declaration);
        // Starting at index 0 with one line's triangle count draws slot 0 alone, the only one
        // given end points here.
        device->Direct3DDevice()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, kQ3DLineVertices, 0,
                                                       kQ3DLineTriangles);
        effect->EndDraw();
        device->EndOverlays();
    });
    auto at = [&](int x, int y) { return Rgb(pixels[size_t(y * kQ3DGUISize + x)]); };
    // At width 4 the band runs from y = 18 to y = 22, so rows 19 and 20 are inside while 24 and 15
    // are outside.
    EXPECT_EQ(at(30, 19), 0xFF0000u);
    EXPECT_EQ(at(30, 20), 0xFF0000u);
    EXPECT_EQ(at(30, 24), 0xFFFFFFu) << "beyond half the width";
    EXPECT_EQ(at(30, 15), 0xFFFFFFu);
    // The caps add 2 pixels at each end, so the line reaches from x = 8 to x = 52: 9 is red only
    // because of the cap, and 6 and 54 stay white.
    EXPECT_EQ(at(9, 19), 0xFF0000u) << "the round start";
    EXPECT_EQ(at(50, 19), 0xFF0000u) << "the round end";
    EXPECT_EQ(at(6, 19), 0xFFFFFFu);
    EXPECT_EQ(at(54, 19), 0xFFFFFFu);
}

} // namespace
