// The tool effects' programs: window pixels to clip space, text coverage from the A8 glyph atlas,
// the control texture, and the line mesh placed by the line slots.
#include "Q3D/Q3DToolPrograms.h"

#include "platform/d3d9/SoftRaster.h"

#include <cmath>
#include <mutex>

namespace {

using d3d9::kVaryingCount;

// Constant registers the effects load: c0.x the width factor 2 / width, c1.x the height factor
// -2 / height (Graph.fx, GUI.fx, Line.fx).
void WindowToClip(float x, float y, const d3d9::PipelineState& s, float out[4]) {
    out[0] = x * s.vsConstF[0][0] - 1.0f;
    out[1] = y * s.vsConstF[1][0] + 1.0f;
    out[2] = 0;
    out[3] = 1;
}

// v0 control texture coordinates, v1 colour, v2 atlas coordinates, v3 (text flag, fade), v4 the
// four batch values.
void WindowVertex(const d3d9::VertexInput& in, const d3d9::PipelineState& s, d3d9::VertexOutput& out) {
    WindowToClip(in.position[0], in.position[1], s, out.position);
    out.position[2] = in.position[2];
    for (int k = 0; k < 4; ++k) {
        out.varyings[0][k] = in.texcoord[1][k];
        out.varyings[1][k] = in.color[0][k];
        out.varyings[2][k] = in.texcoord[2][k];
        out.varyings[4][k] = in.texcoord[3 + k][0];
    }
    out.varyings[3][0] = in.texcoord[0][0];
    out.varyings[3][1] = in.blendWeight[0];
    out.varyings[3][2] = 0;
    out.varyings[3][3] = 0;
}

// Text: the atlas's alpha is the glyph coverage; the colour's alpha is scaled by it and the fade.
void TextColour(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float c[4]) {
    float atlas[4];
    d3d9::SampleTexture(context, 1, v[2][0], v[2][1], atlas);
    c[0] = v[1][0];
    c[1] = v[1][1];
    c[2] = v[1][2];
    c[3] = v[1][3] * atlas[3];
}

void GuiText(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float c[4]) {
    TextColour(v, context, c);
    c[3] *= v[3][1];
}

// Controls: the control texture times the colour; text quads in the same batch keep their coverage.
void GuiControl(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float c[4]) {
    const float text = v[3][0] >= 0.5f ? 1.0f : 0.0f;
    float textColour[4], control[4];
    TextColour(v, context, textColour);
    d3d9::SampleTexture(context, 0, v[0][0], v[0][1], control);
    for (int k = 0; k < 4; ++k)
        c[k] = text * textColour[k] + (1 - text) * control[k] * v[1][k];
    c[3] *= v[3][1];
}

// Registers: c0.x, c1.x the size factors, c2.x the width in pixels, c4 + i line i's start (x, y)
// and end (z, w) in window pixels (Line.fx). A line of no length runs along x.
void LineVertex(const d3d9::VertexInput& in, const d3d9::PipelineState& s, d3d9::VertexOutput& out) {
    const float end = in.position[0];
    const float along = in.texcoord[0][0], across = in.texcoord[0][1];
    const float slot = in.texcoord[1][0];
    const int32_t line = std::isfinite(slot) && slot >= 0 && slot < 200 ? int32_t(slot) : 0;
    const auto& l = s.vsConstF[size_t(4 + line)];
    float dx = l[2] - l[0], dy = l[3] - l[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0) {
        dx /= length;
        dy /= length;
    } else {
        dx = 1;
        dy = 0;
    }
    const float width = s.vsConstF[2][0];
    const float x = l[0] + end * (l[2] - l[0]) + (dx * along - dy * across) * width;
    const float y = l[1] + end * (l[3] - l[1]) + (dy * along + dx * across) * width;
    WindowToClip(x, y, s, out.position);
    for (auto& varying : out.varyings)
        varying[0] = varying[1] = varying[2] = varying[3] = 0;
}

} // namespace

void Q3DRegisterToolPrograms() {
    static std::once_flag once;
    std::call_once(once, [] {
        d3d9::RegisterProgram({"q3d_window_to_clip", true, WindowVertex, nullptr});
        d3d9::RegisterProgram({"q3d_gui_text", false, nullptr, GuiText, 4});
        d3d9::RegisterProgram({"q3d_gui_control", false, nullptr, GuiControl, 4});
        d3d9::RegisterProgram({"q3d_line", true, LineVertex, nullptr});
    });
}
