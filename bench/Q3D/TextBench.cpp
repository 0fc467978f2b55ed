// Text drawing of the rendering device beside Pango with cairo: strings laid out and drawn for the
// first time, and a screen of cached text in glyphs per second beside cairo_show_glyphs into an image
// of the same size. The engine's figures come twice: whole frames (the software rasterizer drawing
// the quads included) and the text renderer's own part (shaping, atlas, quads into the batch).
#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DGUI.h"
#include "Q3D/Q3DRoot.h"
#include "Q3D/Q3DTextRenderer.h"

#include "foundation/core/LibInit.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "support/FakeWindows.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Also the number of items per iteration in the FirstTime benchmarks, so their rates are strings
// per second and can be compared.
constexpr int kStringsPerFrame = 50;
constexpr int kSmallWidth = 400, kSmallHeight = 60;
constexpr int kScreenWidth = 800, kScreenHeight = 600;
// Lines are 14 pixels apart from y = 2, so the last one starts at 2 + 14 * 39 = 548 and still fits
// the 600-pixel height.
constexpr int kScreenLines = 40;
// Liberation Sans at an 11-pixel character height, the renderer's default font.
constexpr double kPixelSize = 11.0;

// A new text for every call: nothing shaped before can be reused.
std::string NextText() {
    static const char* const kDirections[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    // Static, so the count runs on across all benchmarks of the process and a later one does not
    // start again with texts already used.
    static unsigned counter = 0;
    ++counter;
    char text[96];
    // For counter 9 this gives "Wind 9 kn from NE, speed 1.9 kn". The direction and the whole
    // knots together follow counter modulo 320, and the wind follows it modulo 997, so a text
    // comes back only after 997 * 320 = 319,040 calls.
    std::snprintf(text, sizeof text, "Wind %u kn from %s, speed %u.%u kn", counter % 997,
                  kDirections[counter % 8], counter / 8 % 40, counter % 10);
    return text;
}

// Each byte becomes one UTF-16 unit, which is right for ASCII only; the texts made in these
// benchmarks are all ASCII.
StrW Wide(const std::string& text) {
    std::u16string wide(text.begin(), text.end());
    return StrW(wide.data(), int32_t(wide.size()));
}

std::string ScreenLine(int line) {
    std::string text;
    while (text.size() < 90)
        text += "Boat " + std::to_string(line) + " heading 213 speed 6.4 kn; ";
    return text.substr(0, 90);
}

// Holds the library, a fake window, the root and one rendering device for the length of a
// benchmark. Text can be drawn in two ways: Frame renders a whole frame and calls back for the
// overlays, while OpenOverlays and CloseOverlays bracket drawing with no frame around it.
class Device {
public:
    Device(int width, int height) {
        LibStart();
        d3d9::ResetSystemDesc();
        StrW text, key, folder;
        root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 0, 0, 1, true, &text)));
        HWND window = windows->Add(width, height);
        SWindowDesc desc = {window, 1};
        SDisplaySettings settings = {800, 600, D3DFMT_X8R8G8B8, 1, false, true};
        device = root->CreateDevice(root->GetSupportedAdapter(0)->GetHead(0), window, &settings, &desc, 1,
                                    &folder);
    }
    // The reverse of the constructor: device, root, library. The windows member is destroyed only
    // after this body, so the window still exists while the device is deleted.
    ~Device() {
        root->DeleteDevice(device);
        ObjectDestroy(root);
        LibEnd();
    }

    // One frame whose overlays body draws.
    void Frame(const std::function<void(CQ3DWindow*)>& body) {
        CQ3DWindow* window = device->GetWindow(0);
        // The callback is a plain function with a context pointer, so the address of body travels
        // as the context. The const_cast is there only because the context is a void*; body is
        // called, not changed.
        window->renderCallback = {&Device::Callback, const_cast<std::function<void(CQ3DWindow*)>*>(&body)};
        IQ3DWindow* listed = window;
        device->RenderFrame(&listed, 1, false);
        // Cleared before returning, because body usually refers to a temporary made from the
        // caller's lambda and the pointer would dangle afterwards.
        window->renderCallback = {nullptr, nullptr};
    }

    // Overlays open outside a frame, inside a scene of their own.
    void OpenOverlays(int width, int height) {
        // The scene must be open before the overlays, and CloseOverlays undoes the two in reverse
        // order.
        device->Direct3DDevice()->BeginScene();
        device->RenderOverlays(width, height);
    }
    void CloseOverlays() {
        device->EndOverlays();
        device->Direct3DDevice()->EndScene();
    }

    CQ3DDevice* device = nullptr;

private:
    // Runs inside RenderFrame. It unpacks the context set by Frame and puts the body between
    // RenderOverlays and EndOverlays.
    static void Callback(void* context, IQ3DWindow* listed) {
        // The downcast holds because Frame lists only a CQ3DWindow.
        auto* window = static_cast<CQ3DWindow*>(listed);
        auto& body = *static_cast<std::function<void(CQ3DWindow*)>*>(context);
        // White background for the black text, matching the white paint in the cairo benchmarks.
        window->device->Direct3DDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
        window->device->RenderOverlays(window->GetWidth(), window->GetHeight());
        body(window);
        window->device->EndOverlays();
    }

    // Has an initialiser of its own, so it already exists when the constructor body adds the
    // window.
    std::unique_ptr<FakeWindows> windows = std::make_unique<FakeWindows>();
    CQ3D* root = nullptr;
};

void FirstTimeEngine(benchmark::State& state) {
    Device device(kSmallWidth, kSmallHeight);
    for (auto _ : state) {
        std::vector<StrW> texts;
        // Making and widening the strings is kept out of the measured time.
        state.PauseTiming();
        for (int i = 0; i < kStringsPerFrame; ++i)
            texts.push_back(Wide(NextText()));
        state.ResumeTiming();
        // The y positions cycle through 6, 20 and 34, so the 50 strings are drawn over each other
        // in three rows that fit the 60-pixel window.
        device.Frame([&](CQ3DWindow* window) {
            for (int i = 0; i < kStringsPerFrame; ++i)
                window->DrawText(10, 20 + (i % 3) * 14 - 14, 0xFF000000, &texts[size_t(i)]);
        });
    }
    state.SetItemsProcessed(state.iterations() * kStringsPerFrame);
}

// The text renderer's own part: shaping, glyph atlas and quads into an open GUI batch; the batch is
// drawn outside the timing whenever it fills.
void FirstTimeEngineQuads(benchmark::State& state, int32_t fontHeight) {
    Device device(kSmallWidth, kSmallHeight);
    CQ3DDevice* d = device.device;
    CQ3DGUI* gui = d->gui;
    CQ3DTextRenderer* renderer = d->textRenderer;
    // Opened once around the whole loop, so the start and end of a frame are not part of the
    // figure.
    device.OpenOverlays(kSmallWidth, kSmallHeight);
    CQ3DFont* font = renderer->GetFont(fontHeight);
    for (auto _ : state) {
        std::vector<StrW> texts;
        state.PauseTiming();
        for (int i = 0; i < kStringsPerFrame; ++i)
            texts.push_back(Wide(NextText()));
        // Flushing a batch that is more than half full, while the clock is stopped, leaves room
        // for the next 50 strings and keeps the draw itself out of the timing.
        if (gui->TriangleCount() > kQ3DGUITriangles / 2)
            gui->Flush();
        state.ResumeTiming();
        for (int i = 0; i < kStringsPerFrame; ++i)
            font->DrawLayout(10, 20 + (i % 3) * 14 - 14, 0xFF000000, font->GetLayout(texts[size_t(i)]));
        renderer->CountRender();
    }
    // The font taken with GetFont is given back before the overlays close.
    renderer->ReleaseFont(font);
    device.CloseOverlays();
    state.SetItemsProcessed(state.iterations() * kStringsPerFrame);
}

// The same with a font made anew for every 50 strings: every glyph is rendered into the atlas again.
void FirstTimeEngineQuadsNewFont(benchmark::State& state) {
    Device device(kSmallWidth, kSmallHeight);
    CQ3DDevice* d = device.device;
    CQ3DGUI* gui = d->gui;
    CQ3DTextRenderer* renderer = d->textRenderer;
    device.OpenOverlays(kSmallWidth, kSmallHeight);
    for (auto _ : state) {
        std::vector<StrW> texts;
        state.PauseTiming();
        for (int i = 0; i < kStringsPerFrame; ++i)
            texts.push_back(Wide(NextText()));
        if (gui->TriangleCount() > kQ3DGUITriangles / 2)
            gui->Flush();
        state.ResumeTiming();
        // Getting and releasing the font lie inside the timing on purpose of the measurement: its
        // glyphs belong to the cost. The height differs from the 11 pixels of the default font.
        CQ3DFont* font = renderer->GetFont(-12);
        for (int i = 0; i < kStringsPerFrame; ++i)
            font->DrawLayout(10, 20 + (i % 3) * 14 - 14, 0xFF000000, font->GetLayout(texts[size_t(i)]));
        // Released in every round, so that the next GetFont does not find this one still held.
        renderer->ReleaseFont(font);
        renderer->CountRender();
    }
    device.CloseOverlays();
    state.SetItemsProcessed(state.iterations() * kStringsPerFrame);
}

// The Pango side of FirstTimeEngine: the same kind of texts, positions and image size, with the
// background painted inside the timing as the engine's frame clears it.
void FirstTimePangoCairo(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSmallWidth, kSmallHeight);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* description = pango_font_description_from_string("Liberation Sans");
    // Pango counts in 1/1024 units, so 11 pixels are 11264. The absolute size is in device units,
    // which keeps the screen resolution out of it; a normal size would be in points.
    pango_font_description_set_absolute_size(description, kPixelSize * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    for (auto _ : state) {
        std::vector<std::string> texts;
        state.PauseTiming();
        for (int i = 0; i < kStringsPerFrame; ++i)
            texts.push_back(NextText());
        state.ResumeTiming();
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (int i = 0; i < kStringsPerFrame; ++i) {
            // One layout object is reused, but setting a new text discards its old lines, so each
            // string is shaped afresh. The -1 means the text ends at its zero.
            pango_layout_set_text(layout, texts[size_t(i)].c_str(), -1);
            cairo_move_to(cr, 10, 20 + (i % 3) * 14 - 14);
            pango_cairo_show_layout(cr, layout);
        }
        cairo_surface_flush(surface);
    }
    state.SetItemsProcessed(state.iterations() * kStringsPerFrame);
    pango_font_description_free(description);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void CachedScreenEngine(benchmark::State& state) {
    Device device(kScreenWidth, kScreenHeight);
    std::vector<StrW> lines;
    for (int i = 0; i < kScreenLines; ++i)
        lines.push_back(Wide(ScreenLine(i)));
    // Borrowed from the renderer and not taken with GetFont, so it is not released here.
    CQ3DFont* font = device.device->textRenderer->defaultFont;
    int64_t glyphs = 0;
    // This pass counts the glyphs for the rate and also lays out every line before the clock
    // starts, so the timed frames work on texts seen before.
    for (const StrW& line : lines)
        glyphs += font->GetLayout(line)->placements.count;
    for (auto _ : state) {
        device.Frame([&](CQ3DWindow* window) {
            for (int i = 0; i < kScreenLines; ++i)
                window->DrawText(4, 2 + 14 * i, 0xFF000000, &lines[size_t(i)]);
        });
    }
    // Items are glyphs here, not strings, as in CachedScreenCairo.
    state.SetItemsProcessed(state.iterations() * glyphs);
}

// The quads of the cached screen without the batch's draw.
void CachedScreenEngineQuads(benchmark::State& state) {
    Device device(kScreenWidth, kScreenHeight);
    CQ3DDevice* d = device.device;
    std::vector<StrW> lines;
    for (int i = 0; i < kScreenLines; ++i)
        lines.push_back(Wide(ScreenLine(i)));
    CQ3DFont* font = d->textRenderer->defaultFont;
    int64_t glyphs = 0;
    for (const StrW& line : lines)
        glyphs += font->GetLayout(line)->placements.count;
    device.OpenOverlays(kScreenWidth, kScreenHeight);
    for (auto _ : state) {
        state.PauseTiming();
        // Each round starts with an empty batch, and the drawing of the previous round's quads
        // falls outside the timing.
        d->gui->Flush();
        state.ResumeTiming();
        for (int i = 0; i < kScreenLines; ++i)
            font->DrawLayout(4, 2 + 14 * i, 0xFF000000, font->GetLayout(lines[size_t(i)]));
        d->textRenderer->CountRender();
    }
    device.CloseOverlays();
    state.SetItemsProcessed(state.iterations() * glyphs);
}

void CachedScreenCairo(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kScreenWidth, kScreenHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kPixelSize);
    // Fetched after the face and size are set, since it reflects the state at that moment. The
    // context owns it, so it is not destroyed here.
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
    std::vector<std::vector<cairo_glyph_t>> lines;
    int64_t glyphs = 0;
    for (int i = 0; i < kScreenLines; ++i) {
        cairo_glyph_t* out = nullptr;
        int count = 0;
        cairo_scaled_font_text_to_glyphs(font, 4, 2 + 14 * i + 10, ScreenLine(i).c_str(), -1, &out, &count,
                                         nullptr, nullptr, nullptr);
        lines.emplace_back(out, out + count);
        glyphs += count;
        // The glyphs have been copied into lines, so cairo's own array can go.
        cairo_glyph_free(out);
    }
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        // Only stored glyphs are drawn; turning text into glyphs was done before the loop.
        for (const auto& line : lines)
            cairo_show_glyphs(cr, line.data(), int(line.size()));
        cairo_surface_flush(surface);
    }
    state.SetItemsProcessed(state.iterations() * glyphs);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace

BENCHMARK(FirstTimeEngine)->Unit(benchmark::kMicrosecond);
// The argument is the 11 pixels of kPixelSize, written as a negative height.
BENCHMARK_CAPTURE(FirstTimeEngineQuads, DefaultFont, -11)->Unit(benchmark::kMicrosecond);
BENCHMARK(FirstTimeEngineQuadsNewFont)->Unit(benchmark::kMicrosecond);
BENCHMARK(FirstTimePangoCairo)->Unit(benchmark::kMicrosecond);
BENCHMARK(CachedScreenEngine)->Unit(benchmark::kMicrosecond);
BENCHMARK(CachedScreenEngineQuads)->Unit(benchmark::kMicrosecond);
BENCHMARK(CachedScreenCairo)->Unit(benchmark::kMicrosecond);
