// Decoding speed of the image readers on large files, side by side with stb_image and ImageMagick on
// the same files: megapixels per second ("MP/s").
#include "BenchSupport.h"
#include "bitmap/BmpFile.h"
#include "bitmap/PcxFile.h"
#include "bitmap/PixelFormat.h"
#include "bitmap/TgaFile.h"
#include "foundation/text/StrW.h"

#include <benchmark/benchmark.h>
#include <stb/stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Measures how fast the same large pictures are decoded by the engine's readers, by stb_image and
// by the ImageMagick program. One synthetic picture is generated in memory and saved in four
// formats the first time a benchmark asks for a path; later benchmarks in the process reuse the
// files. The benchmark argument is a Which value that PathOf turns into a path, so the enum's
// order has to match the argument names. All results are scaled by the same pixel count, which
// makes them comparable.
constexpr int32_t kSide = 4096;
constexpr double kMegapixels = double(kSide) * kSide / 1e6;
constexpr int kPeerRepetitions = 5;

StrW Wide(const std::string& path) { return StrW(path.c_str(), int32_t(path.size()), 65001); }

// Photograph-like RGB with flat patches (so that run-length files have runs), top row first.
const std::vector<uint8_t>& PictureRgb() {
    // Built on the first call and kept for the process; the fixed seed gives the same picture in
    // every run.
    static const std::vector<uint8_t> rgb = [] {
        std::vector<uint8_t> p(size_t(kSide) * kSide * 3);
        std::mt19937 random(16);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                uint8_t* q = &p[(size_t(y) * kSide + x) * 3];
                // One 64-pixel square in three carries no noise. There red changes only every 16
                // pixels: x = 0 to 15 in row 0 are all (0, 0, 0), a run the run-length formats can
                // pack.
                bool flat = ((x / 64) + (y / 64)) % 3 == 0;
                uint32_t noise = flat ? 0 : random() & 0x0F;
                // Near the right or bottom edge the sum can pass 255 and wraps: 255 + 15 = 270 is
                // stored as 14.
                q[0] = uint8_t(x / 16 + noise), q[1] = uint8_t(y / 16 + noise), q[2] = uint8_t((x + y) / 32);
            }
        return p;
    }();
    return rgb;
}

// The benchmark files, written once: BMP files by the engine, PCX and TGA by ImageMagick.
struct Files {
    std::string bmp24 = TempPath("24.bmp"), bmpRle = TempPath("rle8.bmp"), pcx24 = TempPath("24.pcx"),
                tgaRle = TempPath("rle.tga");
    Files() {
        // Saving needs the library, and the files may be made before any benchmark has started it.
        Started library;
        const std::vector<uint8_t>& rgb = PictureRgb();
        std::vector<uint8_t> bgr(rgb.size()), indices(size_t(kSide) * kSide);
        for (size_t i = 0; i < indices.size(); ++i) {
            // The engine's 24-bit rows are passed with blue first, so red and blue change places.
            bgr[3 * i] = rgb[3 * i + 2], bgr[3 * i + 1] = rgb[3 * i + 1], bgr[3 * i + 2] = rgb[3 * i];
            // Red 100 and green 200 give 25 ^ 192 = 217. Flat squares keep their index over
            // several pixels, so the RLE file has runs too.
            indices[i] = uint8_t((rgb[3 * i] >> 2) ^ (rgb[3 * i + 1] & 0xF0));
        }
        uint32_t palette[256];
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = i * 0x010203u;
        int32_t error = 0;
        SSurfaceDesc desc = {pfR8G8B8, kSide * 3, kSide, kSide, 1};
        BmpSave(Wide(bmp24), bgr.data(), desc, pfR8G8B8, nullptr, 0, nullptr, &error);
        SSurfaceDesc p8 = {pfP8, kSide, kSide, kSide, 1};
        BmpSave(Wide(bmpRle), indices.data(), p8, pfP8, palette, 2, nullptr, &error);
        std::string ppm = TempPath("src.ppm");
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << kSide << " " << kSide << "\n255\n";
        out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
        // Closing flushes the picture to disk before convert opens it.
        out.close();
        // The TGA is made only if the PCX succeeded. A failure is only printed, and construction
        // carries on.
        if (std::system(("convert " + ppm + " PCX:" + pcx24 + " && convert " + ppm + " -compress RLE TGA:" + tgaRle).c_str()))
            std::fprintf(stderr, "convert failed\n");
    }
};
const Files& BenchFiles() {
    static const Files files;
    return files;
}

// The rate counter divides by the measured time: each iteration adds 16.78 megapixels, so 10
// iterations in 0.5 s show about 336 MP/s.
void Report(benchmark::State& state) {
    state.counters["MP/s"] = benchmark::Counter(kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

enum Which { kBmp24, kBmpRle, kPcx24, kTgaRle };
const std::string& PathOf(int which) {
    const Files& f = BenchFiles();
    return which == kBmp24 ? f.bmp24 : which == kBmpRle ? f.bmpRle : which == kPcx24 ? f.pcx24 : f.tgaRle;
}

// Ours: header and rows into A8R8G8B8, as a bitmap loads a file.
void BM_Decode(benchmark::State& state) {
    // Taking the path first lets a first-time writing of the files start and end the library
    // before this benchmark starts it for itself.
    const std::string& path = PathOf(int(state.range(0)));
    Started library;
    StrW name = Wide(path);
    // Allocated once outside the loop, so the allocation is not timed.
    std::vector<uint32_t> pixels(size_t(kSide) * kSide);
    SSurfaceDesc dst = {pfA8R8G8B8, kSide * 4, kSide, kSide, 1};
    auto* out = reinterpret_cast<uint8_t*>(pixels.data());
    uint32_t palette[256];
    int32_t error = 0;
    for (auto _ : state) {
        switch (state.range(0)) {
        case kBmp24:
        case kBmpRle: {
            // The header is read anew each round because the row loader takes it and the palette
            // as input; both reads count.
            SBmpHeader header;
            BmpLoadHeader(name, header, palette, &error);
            BmpLoad(name, header, palette, 1, true, out, dst, nullptr, nullptr, &error);
            break;
        }
        case kPcx24: {
            SPcxHeader header;
            PcxLoadHeader(name, header, palette, &error);
            PcxLoad(name, header, palette, 1, out, dst, nullptr, &error);
            break;
        }
        default: {
            STgaHeader header;
            TgaLoadHeader(name, header, palette, &error);
            TgaLoad(name, header, palette, 1, out, dst, nullptr, &error);
        }
        }
        if (error)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    Report(state);
}
BENCHMARK(BM_Decode)->ArgName("bmp24/rle8/pcx24/tgarle")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// stb_image reads BMP without run length and TGA; it has no PCX reader.
void BM_StbImage(benchmark::State& state) {
    const std::string& path = PathOf(int(state.range(0)));
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        // The final 4 asks for four channels whatever the file holds, the same output size as
        // BM_Decode. Unlike there, allocating and freeing the pixels is timed.
        stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &n, 4);
        if (!pixels)
            state.SkipWithError("stb_image failed");
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    Report(state);
}
BENCHMARK(BM_StbImage)->ArgName("bmp24/rle8/pcx24/tgarle")->Arg(kBmp24)->Arg(kTgaRle)->Unit(benchmark::kMillisecond);

// ImageMagick as a program: start-up included (`convert file null:` reads and drops the image).
void BM_ImageMagick(benchmark::State& state) {
    std::string command = "convert " + PathOf(int(state.range(0))) + " null:";
    const std::vector<double> seconds = CommandSeconds(command, kPeerRepetitions);
    // No time at all means the first run failed; leaving here also keeps the modulo below from
    // dividing by zero.
    if (seconds.empty()) {
        state.SkipWithError("convert failed");
        return;
    }
    size_t i = 0;
    for (auto _ : state)
        state.SetIterationTime(seconds[i++ % seconds.size()]);
    Report(state);
}
// The loop itself does no decoding, so manual time is needed for the command's seconds to count,
// and the iteration count equals the number of runs.
BENCHMARK(BM_ImageMagick)
    ->ArgName("bmp24/rle8/pcx24/tgarle")
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Iterations(kPeerRepetitions)
    ->Unit(benchmark::kMillisecond);

} // namespace
