// Every operation of the public headers that takes a pointer, called by a careless host: with each
// pointer null in turn, and with an engine object of another kind where it takes an object, the
// other arguments valid. Each answers its error code, an empty result or the library's exception;
// none crashes or reads or writes memory it does not own (the sanitizers watch). careless_table.py
// writes the rows from the headers at build time, so an operation added to them is called here too.
#include "CarelessTable.h"

#include "korvanel/Charts.hpp"
#include "korvanel/Controllers.hpp"
#include "korvanel/DsgnBoat.hpp"
#include "korvanel/DsgnFloater.hpp"
#include "korvanel/DsgnScenery.hpp"
#include "korvanel/Exception.hpp"
#include "korvanel/Geodesy.hpp"
#include "korvanel/Grid.hpp"
#include "korvanel/KDQFile.hpp"
#include "korvanel/Physics.hpp"
#include "korvanel/Sim.hpp"
#include "korvanel/SimDsgnMesh.hpp"
#include "korvanel/SimObj.hpp"
#include "korvanel/SimScenery.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace {

#include "CarelessTableRows.inc"

// Known failures, skipped until they are fixed: an operation skips all its rows, "operation|case"
// one row. Each entry must name rows of the table.
const std::set<std::string> kCarelessTableSkipped = {
    // No object of the kind in the world yet: the engine's mesh arrays, a downwind sail and a spinnaker
    // pole on the sailing boat, an installed scenery.
    "IDsgnSceneryMesh::GetMeshData", "ISimDownwindSail::GetPlanPoints", "ISimDownwindSail::GetSheetAttach",
    "ISimDownwindSail::GetSheetedClew", "ISimDownwindSail::GetTack", "ISimDownwindSail::SetSheetAttach",
    "ISimSpinnakerPole::GetRzLimits", "IZor5InstalledScenery::GetStartPosition",
};

bool CarelessTableIsSkipped(const CarelessTableCase& row) {
    return kCarelessTableSkipped.count(row.operation) ||
           kCarelessTableSkipped.count(std::string(row.operation) + "|" + row.what);
}

std::string CarelessTableCaseName(const CarelessTableCase& row) {
    std::string name = std::string(row.operation) + "_" + row.what;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class HostCarelessTable : public testing::TestWithParam<CarelessTableCase> {};

TEST_P(HostCarelessTable, AnswersWithoutCrashing) {
    const CarelessTableCase& row = GetParam();
    if (CarelessTableIsSkipped(row))
        GTEST_SKIP() << "a known failure";
    CarelessTableWorld world;
    try {
        row.call(world);
    } catch (const CException&) {
        // The library's exception is an answer.
    } catch (const CarelessTableNoFixture& missing) {
        FAIL() << missing.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, HostCarelessTable, testing::ValuesIn(kCarelessTableCases),
                         [](const testing::TestParamInfo<CarelessTableCase>& info) {
                             return CarelessTableCaseName(info.param) + "_" + std::to_string(info.index);
                         });

// A skipped operation that the headers no longer have is a stale entry.
TEST(HostCarelessTableSkips, NameOperationsOfTheHeaders) {
    std::set<std::string> operations;
    for (const CarelessTableCase& row : kCarelessTableCases) {
        operations.insert(row.operation);
        operations.insert(std::string(row.operation) + "|" + row.what);
    }
    for (const std::string& skipped : kCarelessTableSkipped)
        EXPECT_TRUE(operations.count(skipped)) << skipped;
}

} // namespace
