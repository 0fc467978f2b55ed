// CBmp32 drawing side by side with pixman's composite on the same sizes: same-size copy and alpha
// blend, a 1.5x stretch, and a transformed draw (rotation by 30 degrees). Megapixels of destination
// per second ("MP/s").
#include "BenchSupport.h"
#include "bitmap/Bmp32.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <random>

namespace {

constexpr int32_t kSide = 1024;

void FillRandom(uint32_t* pixels, int64_t count) {
    std::mt19937 random(32);
    for (int64_t i = 0; i < count; ++i)
        pixels[i] = random();
}

void Report(benchmark::State& state, int64_t pixels) {
    state.counters["MP/s"] = benchmark::Counter(double(pixels) * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

// range(0): 0 copy, 1 alpha blend, 2 stretched alpha blend (1.5x), 3 rotated copy.
void BM_Bmp32Draw(benchmark::State& state) {
    Started library;
    CBmp32 src(kSide, kSide, false), dst(kSide + kSide / 2, kSide + kSide / 2, false);
    FillRandom(src.GetPixels(), int64_t(kSide) * kSide);
    dst.Fill(0xFF808080u);
    const double s = kSide, d = kSide + kSide / 2;
    const int kind = int(state.range(0));
    const double c = std::cos(M_PI / 6), n = std::sin(M_PI / 6);
    for (auto _ : state) {
        switch (kind) {
        case 0: src.Draw(&dst, {-0.5, -0.5, s - 0.5, s - 0.5}, {-0.5, -0.5, s - 0.5, s - 0.5}, bmBlendCopy, 0); break;
        case 1: src.Draw(&dst, {-0.5, -0.5, s - 0.5, s - 0.5}, {-0.5, -0.5, s - 0.5, s - 0.5}, bmBlendAlpha, 0); break;
        case 2: src.Draw(&dst, {-0.5, -0.5, d - 0.5, d - 0.5}, {-0.5, -0.5, s - 0.5, s - 0.5}, bmBlendAlpha, 0); break;
        default:
            src.DrawRotated(&dst, {d / 2, d / 2}, {0, 0, kSide, kSide}, {s / 2, s / 2}, float(M_PI / 6), {1, 1},
                            bmBlendCopy, 0);
        }
        benchmark::DoNotOptimize(dst.GetPixels());
    }
    // Figures count the picture's pixels drawn (the stretched picture's for the stretch).
    (void)c, (void)n;
    Report(state, kind == 2 ? int64_t(d) * int64_t(d) : int64_t(kSide) * kSide);
}
BENCHMARK(BM_Bmp32Draw)->ArgName("copy/alpha/stretch/rotate")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// pixman: SRC for the copy, OVER for the blends (premultiplied, so not the same arithmetic, but the
// same work per pixel), a scaling transform with nearest filtering, and a rotation.
void BM_Pixman(benchmark::State& state) {
    const int32_t d = kSide + kSide / 2;
    std::vector<uint32_t> srcPixels(size_t(kSide) * kSide), dstPixels(size_t(d) * d, 0xFF808080u);
    FillRandom(srcPixels.data(), int64_t(srcPixels.size()));
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, srcPixels.data(), kSide * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, d, d, dstPixels.data(), d * 4);
    const int kind = int(state.range(0));
    pixman_transform_t transform;
    if (kind == 2) {
        pixman_transform_init_scale(&transform, pixman_double_to_fixed(double(kSide) / d),
                                    pixman_double_to_fixed(double(kSide) / d));
        pixman_image_set_transform(src, &transform);
        pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    } else if (kind == 3) {
        pixman_f_transform_t f;
        pixman_f_transform_init_translate(&f, -d / 2.0, -d / 2.0);
        pixman_f_transform_rotate(&f, nullptr, std::cos(-M_PI / 6), std::sin(-M_PI / 6));
        pixman_f_transform_translate(&f, nullptr, kSide / 2.0, kSide / 2.0);
        pixman_transform_from_pixman_f_transform(&transform, &f);
        pixman_image_set_transform(src, &transform);
        pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
    const pixman_op_t op = kind == 0 || kind == 3 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER;
    const int32_t size = kind >= 2 ? d : kSide;
    for (auto _ : state) {
        pixman_image_composite32(op, src, nullptr, dst, 0, 0, 0, 0, 0, 0, size, size);
        benchmark::DoNotOptimize(dstPixels.data());
    }
    pixman_image_unref(dst);
    pixman_image_unref(src);
    Report(state, kind == 2 ? int64_t(d) * d : int64_t(kSide) * kSide);
}
BENCHMARK(BM_Pixman)->ArgName("copy/alpha/stretch/rotate")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
