// Image scaling and row conversion throughput, side by side with Pillow, libvips and pixman on the
// same pictures. Figures are megapixels of source per second ("MP/s").
#include "BenchSupport.h"
#include "bitmap/ImageScale.h"
#include "bitmap/PixelConvert.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kSide = 4096;
// 4096 x 4096 source pixels, so 16.777216 megapixels an iteration. The target size does not enter
// the figure, which keeps different reduction factors comparable.
constexpr double kSourceMegapixels = double(kSide) * kSide / 1e6;
// Serves both as the number of timings requested from a peer and as the fixed iteration count of
// its benchmark, so that each timing is used once.
constexpr int kPeerRepetitions = 5;

// A photograph-like picture: smooth gradients with noise, opaque, A8R8G8B8.
const std::vector<uint32_t>& Picture() {
    // Built on the first call and shared afterwards. The fixed seed gives the same pixels in every
    // run.
    static const std::vector<uint32_t> picture = [] {
        std::vector<uint32_t> p(size_t(kSide) * kSide);
        std::mt19937 random(4096);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                // The mask leaves four low bits in each colour byte, so OR-ing the noise in cannot
                // spill into a neighbouring channel or touch alpha.
                uint32_t noise = random() & 0x0F0F0F;
                // The divisors stretch each gradient over the whole byte range: 4095 / 16 = 255
                // for red and green, and (4095 + 4095) / 32 = 255 for blue.
                p[size_t(y) * kSide + x] = 0xFF000000u | ((uint32_t(x / 16) & 0xFF) << 16) |
                                           ((uint32_t(y / 16) & 0xFF) << 8) | ((uint32_t(x + y) / 32) & 0xFF) | noise;
            }
        return p;
    }();
    return picture;
}

// The picture as raw RGBA bytes for the peers, written once.
const std::string& PictureFile() {
    static const std::string path = [] {
        std::string raw = TempPath("picture.rgba");
        std::ofstream out(raw, std::ios::binary);
        for (uint32_t p : Picture()) {
            // Shifting takes the channels out by value, so the file holds R, G, B, A in that order
            // whatever the byte order of the machine.
            char rgba[4] = {char(p >> 16), char(p >> 8), char(p), char(p >> 24)};
            out.write(rgba, 4);
        }
        // The stream is closed as the lambda returns, so the file is fully written before a caller
        // gets its path.
        return raw;
    }();
    return path;
}

// Converts the raw picture to vips' own format on first use, so the conversion is not part of the
// command that BM_VipsResize has timed.
const std::string& VipsFile() {
    static const std::string path = [] {
        std::string v = TempPath("picture.v");
        std::string command = "vips rawload " + PictureFile() + " " + v + " " + std::to_string(kSide) + " " +
                              std::to_string(kSide) + " 4";
        // A failure is only reported here; the path is returned either way.
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "vips rawload failed\n");
        return v;
    }();
    return path;
}

// Rounds to the nearest whole side: 4096 / 3 gives 1365, 4096 / 7.5 = 546.13 gives 546.
int32_t Target(double factor) { return int32_t(std::lround(kSide / factor)); }

// The counter holds the total work done, and kIsRate divides it by the measured time. For the
// peers that is the time handed in through SetIterationTime.
void ReportMegapixels(benchmark::State& state) {
    state.counters["MP/s"] = benchmark::Counter(kSourceMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

// range(0): the reduction factor times 10.
void BM_ImageScale(benchmark::State& state) {
    Started library;
    // Whole factors only, because ImageScale takes an integer here. An argument of 75 would become
    // 7, not 7.5, which is why just 20 and 30 are registered.
    int32_t factor = int32_t(state.range(0) / 10);
    int32_t side = kSide / factor;
    std::vector<uint32_t> out(size_t(side) * side);
    SSurfaceDesc src = {pfX8R8G8B8, kSide * 4, kSide, kSide, 1}, dst = {pfX8R8G8B8, side * 4, side, side, 1};
    for (auto _ : state) {
        ImageScale(out.data(), dst, Picture().data(), src, nullptr, factor, false, false);
        benchmark::DoNotOptimize(out.data());
    }
    ReportMegapixels(state);
}
BENCHMARK(BM_ImageScale)->Arg(20)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_ImageScale_A8R8G8B8(benchmark::State& state) {
    Started library;
    // The target is given as a side length, so fractional reductions work too: 75 means 7.5 and a
    // side of 546.
    int32_t side = Target(state.range(0) / 10.0);
    std::vector<uint32_t> out(size_t(side) * side);
    for (auto _ : state) {
        ImageScaleArea(out.data(), side, side, Picture().data(), kSide, kSide);
        benchmark::DoNotOptimize(out.data());
    }
    ReportMegapixels(state);
}
BENCHMARK(BM_ImageScale_A8R8G8B8)->Arg(20)->Arg(30)->Arg(75)->Unit(benchmark::kMillisecond);

// The peers run as programs; each iteration takes the time one resize took there.
void RunPeer(benchmark::State& state, const std::vector<double>& seconds) {
    // Also guards the modulo below, which would divide by zero on an empty list.
    if (seconds.empty()) {
        state.SkipWithError("peer did not run");
        return;
    }
    // The loop does no work of its own; it replays the recorded times. Benchmarks that call this
    // therefore have to be registered with UseManualTime.
    size_t i = 0;
    for (auto _ : state)
        state.SetIterationTime(seconds[i++ % seconds.size()]);
    ReportMegapixels(state);
}

std::vector<double> PillowSeconds(int32_t side, const char* filter) {
    std::string command = "/usr/bin/python3 " + std::string(KV_BENCH_DIR) + "/peer_resize.py " + PictureFile() + " " +
                          std::to_string(kSide) + " " + std::to_string(kSide) + " " + std::to_string(side) + " " +
                          std::to_string(side) + " " + filter + " " + std::to_string(kPeerRepetitions);
    std::vector<double> seconds;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        double s;
        // Reads until the output ends or something other than a number appears. A script that
        // prints no number leaves the list empty, and RunPeer turns that into an error.
        while (std::fscanf(pipe, "%lf", &s) == 1)
            seconds.push_back(s);
        pclose(pipe);
    }
    return seconds;
}

void BM_PillowBox(benchmark::State& state) { RunPeer(state, PillowSeconds(Target(state.range(0) / 10.0), "box")); }
BENCHMARK(BM_PillowBox)->Arg(20)->Arg(30)->Arg(75)->UseManualTime()->Iterations(kPeerRepetitions)->Unit(benchmark::kMillisecond);

void BM_PillowBilinear(benchmark::State& state) {
    RunPeer(state, PillowSeconds(Target(state.range(0) / 10.0), "bilinear"));
}
BENCHMARK(BM_PillowBilinear)->Arg(20)->Arg(30)->Arg(75)->UseManualTime()->Iterations(kPeerRepetitions)->Unit(benchmark::kMillisecond);

// The whole `vips resize` program on one thread (VIPS_CONCURRENCY=1, as the engine's scaler runs on
// one): start-up, reading the memory-mapped native file and writing the result included.
void BM_VipsResize(benchmark::State& state) {
    // vips takes the scale, not the reduction: 75 becomes 10 / 75 = 0.1333.
    double scale = 10.0 / double(state.range(0));
    std::string out = TempPath("resized.v");
    char scaleText[32];
    // Seventeen significant digits carry a double through text without loss, so vips receives
    // exactly the scale computed here.
    std::snprintf(scaleText, sizeof scaleText, "%.17g", scale);
    std::string command = "VIPS_CONCURRENCY=1 vips resize " + VipsFile() + " " + out + " " + scaleText;
    const std::vector<double> seconds = CommandSeconds(command, kPeerRepetitions);
    std::remove(out.c_str());
    RunPeer(state, seconds);
}
BENCHMARK(BM_VipsResize)->Arg(20)->Arg(30)->Arg(75)->UseManualTime()->Iterations(kPeerRepetitions)->Unit(benchmark::kMillisecond);

// Row conversion A8R8G8B8 <-> R5G6B5 over 1024 rows of 4096 pixels. pixman widens with bit
// replication where the engine fills with zeros: the same work, slightly different values.
constexpr int32_t kRows = 1024;
// 4096 x 1024 pixels, 4.194304 megapixels an iteration, for the engine and pixman alike.
constexpr double kConvertMegapixels = double(kSide) * kRows / 1e6;

void ReportConverted(benchmark::State& state) {
    state.counters["MP/s"] = benchmark::Counter(kConvertMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ConvertArgbTo565(benchmark::State& state) {
    std::vector<uint16_t> out(size_t(kSide) * kRows);
    const uint32_t* in = Picture().data();
    for (auto _ : state) {
        // The converter is looked up by source format, then destination format, and handles one
        // row per call.
        for (int32_t y = 0; y < kRows; ++y)
            PixelConvert[pfA8R8G8B8][pfR5G6B5](out.data() + size_t(y) * kSide, in + size_t(y) * kSide, nullptr, kSide);
        benchmark::DoNotOptimize(out.data());
    }
    ReportConverted(state);
}
BENCHMARK(BM_ConvertArgbTo565);

void BM_Convert565ToArgb(benchmark::State& state) {
    std::vector<uint16_t> in(size_t(kSide) * kRows);
    // The product wraps at 32 bits and its upper half is kept, giving varied 16-bit pixels.
    // BM_Pixman565ToArgb repeats the formula, and the two must stay equal for both to convert the
    // same input.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint16_t(Picture()[i] * 2654435761u >> 16);
    std::vector<uint32_t> out(size_t(kSide) * kRows);
    for (auto _ : state) {
        for (int32_t y = 0; y < kRows; ++y)
            PixelConvert[pfR5G6B5][pfA8R8G8B8](out.data() + size_t(y) * kSide, in.data() + size_t(y) * kSide, nullptr, kSide);
        benchmark::DoNotOptimize(out.data());
    }
    ReportConverted(state);
}
BENCHMARK(BM_Convert565ToArgb);

// Strides are in bytes although the pixel pointers are uint32_t. The images only wrap the caller's
// buffers, so these must outlive the call, and the unref calls release just the wrappers.
void PixmanConvert(benchmark::State& state, pixman_format_code_t from, void* src, int srcStride,
                   pixman_format_code_t to, void* dst, int dstStride) {
    pixman_image_t* s = pixman_image_create_bits(from, kSide, kRows, static_cast<uint32_t*>(src), srcStride);
    pixman_image_t* d = pixman_image_create_bits(to, kSide, kRows, static_cast<uint32_t*>(dst), dstStride);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kSide, kRows);
        benchmark::DoNotOptimize(dst);
    }
    pixman_image_unref(d);
    pixman_image_unref(s);
    ReportConverted(state);
}

void BM_PixmanArgbTo565(benchmark::State& state) {
    // A copy of the first 1024 rows, because pixman wants a writable pointer and the shared
    // picture is const.
    std::vector<uint32_t> in(Picture().begin(), Picture().begin() + size_t(kSide) * kRows);
    std::vector<uint16_t> out(size_t(kSide) * kRows);
    PixmanConvert(state, PIXMAN_a8r8g8b8, in.data(), kSide * 4, PIXMAN_r5g6b5, out.data(), kSide * 2);
}
BENCHMARK(BM_PixmanArgbTo565);

void BM_Pixman565ToArgb(benchmark::State& state) {
    std::vector<uint16_t> in(size_t(kSide) * kRows);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint16_t(Picture()[i] * 2654435761u >> 16);
    std::vector<uint32_t> out(size_t(kSide) * kRows);
    PixmanConvert(state, PIXMAN_r5g6b5, in.data(), kSide * 2, PIXMAN_a8r8g8b8, out.data(), kSide * 4);
}
BENCHMARK(BM_Pixman565ToArgb);

} // namespace
