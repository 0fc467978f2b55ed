// Speed of the fixed-decimal formatter and of the number scanner over typical and extreme values.
#include "foundation/core/LibInit.h"
#include "foundation/text/LocaleSettings.h"
#include "foundation/text/NumberText.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Times turning doubles into text and text into doubles. Each benchmark starts the library for its
// own duration, prepares 1024 values with Values, and then takes one per iteration in a cycle. The
// formatting benchmarks include creating and freeing the string, while the parsing one scans texts
// made beforehand.
struct Started {
    Started() { LibStart(); }
    ~Started() { LibEnd(); }
};

// Draws from -1 to 1 and multiplies by scale, so both signs occur. The fixed seed repeats the same
// sequence for each scale.
std::vector<double> Values(double scale) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::vector<double> values(1024);
    for (double& v : values)
        v = unit(random) * scale;
    return values;
}

void BM_FloatToStrDecimals(benchmark::State& state) {
    Started library;
    std::vector<double> values = Values(double(state.range(0)));
    int32_t decimals = int32_t(state.range(1));
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index after 1023. It works because Values returns 1024 entries, a
        // power of two.
        StrW text = FloatToStrDecimals(0, decimals, kLocaleFixed, values[i++ & 1023]);
        benchmark::DoNotOptimize(text.chars);
    }
}
// Each pair is the scale and the number of decimals, so {1000, 3} formats values between -1000 and
// 1000 to three places.
BENCHMARK(BM_FloatToStrDecimals)->Args({1000, 3})->Args({1, 6})->Args({1000000000, 0});

void BM_FloatToStrDecimalsTiny(benchmark::State& state) {
    Started library;
    // These values are so small that their first nonzero digit lies far beyond the 20 decimals
    // asked for.
    std::vector<double> values = Values(1e-300);
    size_t i = 0;
    for (auto _ : state) {
        StrW text = FloatToStrDecimals(0, 20, kLocaleFixed, values[i++ & 1023]);
        benchmark::DoNotOptimize(text.chars);
    }
}
BENCHMARK(BM_FloatToStrDecimalsTiny);

void BM_FloatToStrDigits(benchmark::State& state) {
    Started library;
    std::vector<double> values = Values(1e6);
    size_t i = 0;
    for (auto _ : state) {
        StrW text = FloatToStrDigits(17, values[i++ & 1023]);
        benchmark::DoNotOptimize(text.chars);
    }
}
BENCHMARK(BM_FloatToStrDigits);

void BM_ParseDouble(benchmark::State& state) {
    Started library;
    std::vector<double> values = Values(1e6);
    std::vector<StrW> texts;
    texts.reserve(values.size());
    // 17 significant digits are enough to identify any double.
    for (double v : values)
        texts.push_back(FloatToStrDigits(17, v));
    size_t i = 0;
    for (auto _ : state) {
        // The cursor is a new local for each scan and points into a string that texts keeps alive.
        const char16_t* cursor = texts[i++ & 1023].chars;
        double value;
        benchmark::DoNotOptimize(ParseDouble(cursor, value));
        benchmark::DoNotOptimize(value);
    }
    // Frees the strings while the library is still started.
    texts.clear();
}
BENCHMARK(BM_ParseDouble);

} // namespace
