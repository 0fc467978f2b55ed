// Tile encode and decode in megapixels per second on photographic and flat-colour tiles, beside
// zlib's compress and uncompress of the same pixels in the same run (a reference point, not a goal).
#include "charts/RVK2TileCodec.h"

#include "foundation/core/LibInit.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Times the RVK2 codec and zlib on the same two generated 256x256 tiles, one photograph-like and
// one flat. Each benchmark builds its tile and buffers ahead of the timed loop, so the loop holds
// little more than the codec call. The two decoding benchmarks first pack the tile once, untimed,
// and then unpack that result again and again. The library is started by the first MakeTile call,
// which is why a benchmark has to build its tile before it touches the codec.
struct Library {
    Library() { LibStart(); }
    ~Library() { LibEnd(); }
};

// A smooth photograph-like field with noise (many colours, few runs) and a flat chart-like tile (a
// few colours in large areas, thin lines, a transparent corner).
std::vector<uint32_t> MakeTile(bool photographic) {
    // A function-local static is constructed on the first call and destroyed at process exit, so
    // LibStart runs once however many benchmarks call this.
    static Library library;
    // The fixed seed gives every benchmark the same pixels, which keeps the byte counts and rates
    // comparable.
    std::mt19937 random(17);
    std::vector<uint32_t> p(kRVK2TilePixels);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            uint32_t colour;
            if (photographic) {
                // The product of sine and cosine stays within -1 to 1, so v stays within 68 to
                // 188.
                const double v = 128 + 60 * std::sin(x * 0.05) * std::cos(y * 0.07);
                // The remainder is 0 to 8, so n is -4 to 4. The cast comes before the subtraction
                // because the generator's type is unsigned and would wrap below zero.
                const int n = int(random() % 9) - 4;
                const uint32_t r = uint32_t(std::clamp(v + n, 0.0, 255.0)), g = uint32_t(std::clamp(v * 0.8 + n, 0.0, 255.0)),
                               b = uint32_t(std::clamp(255 - v + n, 0.0, 255.0));
                colour = 0xFF000000 | r << 16 | g << 8 | b;
            } else {
                // The diagonal test comes first, so the lines stop at the corner area: (64, 0)
                // sums to 64 and is light, while (64, 150) sums to 214 and is a dark line.
                colour = (x + y < 200) ? 0xFFF5F0E1 : (y % 40 == 0 || x % 64 == 0) ? 0xFF202020 : 0xFFB3D9FF;
                // Covers x and y from 221 to 255, a block of 35 x 35 pixels with zero alpha, so
                // the flat tile is not fully opaque.
                if (x > 220 && y > 220)
                    colour = 0x00000000;
            }
            p[size_t(y * 256 + x)] = colour;
        }
    return p;
}

void Encode(benchmark::State& state, bool photographic) {
    const std::vector<uint32_t> tile = MakeTile(photographic);
    // One buffer has room for the largest colour part plus the largest alpha part.
    std::vector<uint8_t> out(kRVK2MaxColourBytes + kRVK2MaxAlphaBytes);
    uint32_t colour = 0, alpha = 0;
    for (auto _ : state) {
        RVK2TileEncodeTile(tile.data(), 256, 256, out.data(), &colour, &alpha);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MPixel/s"] = benchmark::Counter(double(state.iterations()) * kRVK2TilePixels / 1e6,
                                                    benchmark::Counter::kIsRate);
    // The sizes come from the last iteration. The input never changes, so one iteration is enough
    // to report.
    state.counters["bytes"] = double(colour + alpha);
}

void Decode(benchmark::State& state, bool photographic) {
    const std::vector<uint32_t> tile = MakeTile(photographic);
    std::vector<uint8_t> encoded(kRVK2MaxColourBytes + kRVK2MaxAlphaBytes);
    uint32_t colour = 0, alpha = 0;
    RVK2TileEncodeTile(tile.data(), 256, 256, encoded.data(), &colour, &alpha);
    std::vector<uint32_t> out(kRVK2TilePixels);
    for (auto _ : state) {
        bool t, o;
        uint32_t c;
        // 1024 is 256 pixels of 4 bytes, the length of one row of out. The input length is the sum
        // of the two sizes the encoder reported.
        RVK2TileDecodeTile(out.data(), 256, 256, 1024, &t, &o, &c, encoded.data(), colour + alpha, true);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MPixel/s"] = benchmark::Counter(double(state.iterations()) * kRVK2TilePixels / 1e6,
                                                    benchmark::Counter::kIsRate);
}

void ZlibCompress(benchmark::State& state, bool photographic) {
    const std::vector<uint32_t> tile = MakeTile(photographic);
    std::vector<uint8_t> out(compressBound(kRVK2TilePixels * 4));
    uLongf size = 0;
    for (auto _ : state) {
        // compress reads size as the capacity and overwrites it with the packed length, so it has
        // to be reset before each call.
        size = uLongf(out.size());
        compress(out.data(), &size, reinterpret_cast<const Bytef*>(tile.data()), kRVK2TilePixels * 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MPixel/s"] = benchmark::Counter(double(state.iterations()) * kRVK2TilePixels / 1e6,
                                                    benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(size);
}

void ZlibUncompress(benchmark::State& state, bool photographic) {
    const std::vector<uint32_t> tile = MakeTile(photographic);
    std::vector<uint8_t> packed(compressBound(kRVK2TilePixels * 4));
    uLongf size = uLongf(packed.size());
    // After this call size holds the packed length, which the loop passes as the input length.
    compress(packed.data(), &size, reinterpret_cast<const Bytef*>(tile.data()), kRVK2TilePixels * 4);
    std::vector<uint32_t> out(kRVK2TilePixels);
    for (auto _ : state) {
        // Also in and out: the room available before the call, the bytes produced after it.
        uLongf outSize = kRVK2TilePixels * 4;
        uncompress(reinterpret_cast<Bytef*>(out.data()), &outSize, packed.data(), size);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MPixel/s"] = benchmark::Counter(double(state.iterations()) * kRVK2TilePixels / 1e6,
                                                    benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK_CAPTURE(Encode, photographic, true);
BENCHMARK_CAPTURE(ZlibCompress, photographic, true);
BENCHMARK_CAPTURE(Decode, photographic, true);
BENCHMARK_CAPTURE(ZlibUncompress, photographic, true);
BENCHMARK_CAPTURE(Encode, flat, false);
BENCHMARK_CAPTURE(ZlibCompress, flat, false);
BENCHMARK_CAPTURE(Decode, flat, false);
BENCHMARK_CAPTURE(ZlibUncompress, flat, false);
