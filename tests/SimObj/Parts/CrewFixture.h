// Crew figure files in a test's temporary folder.
#pragma once

#include "SimObj/Parts/CrewFigures.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace crewtest {

// Both overloads save a skeleton under a name in the test's temporary folder and return its path;
// a writer error is a non-fatal failure, so the path comes back even when the figure could not be
// written.
inline StrW WriteFigure(TempFolder& folder, const std::string& name, const std::vector<Bone>& bones,
                        const char16_t* rootName = u"Hips") {
    const StrW path = folder.W(name);
    EXPECT_EQ(SaveFigure(path, bones, rootName), 0);
    return path;
}

inline StrW WriteFigure(TempFolder& folder, const std::string& name, const std::vector<Bone>& bones,
                        const FigureOptions& options) {
    const StrW path = folder.W(name);
    EXPECT_EQ(SaveFigure(path, bones, options), 0);
    return path;
}

} // namespace crewtest
