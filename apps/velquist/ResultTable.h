// The rows of the result table: cell texts and images from the measurement, the levels and their
// evaluation.
#pragma once

#include "Engine.h"
#include "Requirements.h"

#include <QString>

#include <vector>

namespace velquist {

// Image indices of the table's image list; -1 none.
enum : int { kImageNone = -1, kImageAccepted = 0, kImageRejected = 1, kImageWarning = 2 };

struct TNodeDataCol {
    QString text;
    int image = kImageNone;
};

// Column 0 the row name, 1 the measured value, 2 the minimum, 3 the recommended level.
struct TNodeData {
    TNodeDataCol col[4];
};

struct TCheckState {
    TSystemSettings measured;
    TSystemSettings minimum;
    TSystemSettings recommended;
    TEvaluation evaluation;
};

// Requirement cells carry text only where the computer fails that level.
std::vector<TNodeData> BuildResultRows(const TCheckState& state, IEngine& engine, int language);

// "9.0c"; the lower-version text when major and minor are both 0.
QString DirectXText(const TAcceptedSpecs& version, int language);

} // namespace velquist
