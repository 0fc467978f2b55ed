// Polars and wave-making resistance through libKorvanel.so, as a host calls them.
#include "korvanel/Korvanel.h"
#include "korvanel/Physics.hpp"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

// The boat physics' interface stands on the public headers alone, as the other engine objects do.
static_assert(std::is_abstract_v<IPhysBoat> && std::is_base_of_v<CObject, IPhysBoat>);
// It hands out the instrument records, complete types a host reads and whose sinks it sets.
static_assert(std::is_same_v<decltype(&IPhysBoat::GetGPS), SBoatGPS* (IPhysBoat::*)()>);
static_assert(std::is_same_v<decltype(&IPhysBoat::GetClock), SBoatClock* (IPhysBoat::*)()>);
static_assert(std::is_same_v<decltype(SBoatCompass::nmeaSink), CNMEASink**> && sizeof(SBoatWindSensor) > 0);

TEST(HostPhysics, PolarsAndResistanceNeedNoStartedLibrary) {
    float cl = -1, cd = -1, cm = -1;
    ProfilePolarHydroFoilCalcCoefficients(&cl, &cd, &cm, nullptr, 0, 0.05f, 1e6f, 8, 0.01f, 0.1f);
    EXPECT_EQ(cl, 0.0f);
    EXPECT_EQ(cd, 0.01f);
    EXPECT_EQ(cm, 0.0f);
    float v[9], breaks[4];
    ProfilePolarSailCalcCoefficients(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], breaks, 0,
                                     0.05f, 1e6f, 8, 0.01f, 0.1f, 0, 0, 0);
    EXPECT_EQ(v[1], 0.02f) << "a luffing sail at 0 degrees: twice the drag at zero lift";
    EXPECT_EQ(v[3], 1.0f);
    EXPECT_EQ(breaks[3], 3.0815928f);
    EXPECT_NEAR(CalcWaveMakingResistance(0.26f, 1, 1, -2), -3.8416 * 0.26 / 4, 1e-6);
    EXPECT_EQ(CalcWaveMakingResistance(0.26f, 1, 0.001f, -2), 0.0f);
}

} // namespace
