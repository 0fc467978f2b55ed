// Geographic to UTM, Mercator and RD on 10 million points, beside PROJ's proj_trans_generic on the
// same points in the same run.
#include "geodesy/GeodeticRef.h"
#include "geodesy/Geodetics.h"

#include "foundation/core/LibInit.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Each iteration projects all of these points; every coordinate vector takes 80 MB (10,000,000
// doubles of 8 bytes).
constexpr size_t kPoints = 10'000'000;
constexpr double kDeg = M_PI / 180;

struct Points {
    std::vector<double> lat, lon; // radians
};

// Zone 31 (0 to 6 degrees east, 0 to 84 north) for UTM and Mercator; the Netherlands for RD.
const Points& PointsIn(double latLow, double latHigh, double lonLow, double lonHigh) {
    // Generated ranges stay here for the whole process, found by exact equality of the four
    // bounds. That works because the callers pass the same literals each time. Adding a range can
    // move the elements, so a returned reference holds only until a new range is pushed; fetch it
    // again for each benchmark.
    static std::vector<std::pair<std::vector<double>, Points>> cache;
    const std::vector<double> key{latLow, latHigh, lonLow, lonHigh};
    for (auto& [k, p] : cache)
        if (k == key)
            return p;
    // The fixed seed gives every run, and both libraries, the same points. Latitude is drawn
    // before longitude from this one engine, so swapping the two draws would change the whole set.
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> lat(latLow * kDeg, latHigh * kDeg), lon(lonLow * kDeg, lonHigh * kDeg);
    Points p;
    p.lat.resize(kPoints);
    p.lon.resize(kPoints);
    for (size_t i = 0; i < kPoints; ++i)
        p.lat[i] = lat(random), p.lon[i] = lon(random);
    // The points are moved, which avoids copying 160 MB.
    cache.push_back({key, std::move(p)});
    return cache.back().second;
}

// Mercator's y grows without bound towards 90 degrees, so the upper limit of 84 keeps it finite.
const Points& Zone31() { return PointsIn(0, 84, 0, 6); }
const Points& Netherlands() { return PointsIn(50.7, 53.7, 3.2, 7.3); }

struct Library {
    Library() { LibStart(); }
    ~Library() { LibEnd(); }
};

SGeodeticDatum* Wgs84() {
    // Started on the first call and ended at process exit, so the benchmarks that come here share
    // one start.
    static Library library;
    return GeodeticsWGS84Datum();
}

// Projects one point per call, with latitude first and longitude second, both in radians. The
// callable's own type is a template parameter, so the compiler can inline the lambda instead of
// calling through a pointer.
template <typename Project>
void RunOurs(benchmark::State& state, const Points& p, Project project) {
    std::vector<double> x(kPoints), y(kPoints);
    for (auto _ : state) {
        for (size_t i = 0; i < kPoints; ++i) {
            const SDouble2 in{p.lat[i], p.lon[i]};
            SDouble2 out;
            project(&out, &in);
            x[i] = out.x, y[i] = out.y;
        }
        // Exposing the buffers' addresses keeps the compiler from dropping the stores above as
        // unused.
        benchmark::DoNotOptimize(x.data());
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
}

void RunProj(benchmark::State& state, const Points& p, const char* definition) {
    PJ_CONTEXT* context = proj_context_create();
    PJ* pj = proj_create(context, definition);
    // A refused definition gives a null PJ, so only the context has to be released here.
    if (!pj) {
        state.SkipWithError("PROJ refused the definition");
        proj_context_destroy(context);
        return;
    }
    std::vector<double> x(kPoints), y(kPoints);
    for (auto _ : state) {
        // The previous iteration left projected metres in x and y. Without a fresh copy the next
        // pass would take those as radians; the copy is kept out of the measured time.
        state.PauseTiming();
        x = p.lon; // PROJ transforms in place, longitude first
        y = p.lat;
        state.ResumeTiming();
        // The strides step one double at a time through two separate arrays. Height and time are
        // absent: null pointers with zero counts.
        proj_trans_generic(pj, PJ_FWD, x.data(), sizeof(double), kPoints, y.data(), sizeof(double), kPoints, nullptr, 0,
                           0, nullptr, 0, 0);
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
    // The PJ was created in the context, so it goes first.
    proj_destroy(pj);
    proj_context_destroy(context);
}

void BM_GeoToUtm(benchmark::State& state) {
    GeodeticRef ref;
    // Set up once before the timed loop, as proj_create is on the other side. Zone 31 has its
    // central meridian at 3 degrees east.
    GeodeticRefInitTransverseMercator(&ref, 0.9996, 0, UTMZoneToLong0(31), Wgs84());
    RunOurs(state, Zone31(), [&](SDouble2* out, const SDouble2* in) {
        SDouble2 tm;
        GeoToTransverseMercator(&tm, in, &ref);
        // Our route takes two calls per point, both timed; PROJ's utm definition covers the scale
        // and the false origin in one operation.
        TransverseMercatorToUTM(out, u'U', &tm);
    });
}
void BM_ProjUtm(benchmark::State& state) { RunProj(state, Zone31(), "+proj=utm +zone=31 +ellps=WGS84"); }

void BM_GeoToMercator(benchmark::State& state) {
    GeodeticRef ref;
    GeodeticRefInitMercator(&ref, 0, Wgs84());
    RunOurs(state, Zone31(), [&](SDouble2* out, const SDouble2* in) { GeoToMercator(out, in, &ref); });
}
void BM_ProjMercator(benchmark::State& state) { RunProj(state, Zone31(), "+proj=merc +ellps=WGS84"); }

void BM_GeoToRD(benchmark::State& state) {
    GeodeticRef ref;
    // Called just to start the library: the RD setup takes no datum, so the result is dropped.
    Wgs84();
    GeodeticRefInitRD(&ref);
    RunOurs(state, Netherlands(), [&](SDouble2* out, const SDouble2* in) { GeoToRD(out, in, &ref); });
}
void BM_GeoToRDExact(benchmark::State& state) {
    RunOurs(state, Netherlands(), [](SDouble2* out, const SDouble2* in) { GeoToRDExact(out, in); });
}
void BM_ProjRD(benchmark::State& state) {
    // The definition names an ellipsoid but no datum shift, so PROJ does the bare projection on
    // Bessel latitudes and longitudes.
    RunProj(state, Netherlands(),
            "+proj=sterea +lat_0=52.15616055555555 +lon_0=5.38763888888889 +k=0.9999079 +x_0=155000 +y_0=463000 "
            "+ellps=bessel");
}

} // namespace

// A fixed count replaces the library's own search for a suitable number of iterations: three
// passes, 30 million projected points per benchmark.
BENCHMARK(BM_GeoToUtm)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProjUtm)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GeoToMercator)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProjMercator)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GeoToRD)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GeoToRDExact)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProjRD)->Unit(benchmark::kMillisecond)->Iterations(3);
