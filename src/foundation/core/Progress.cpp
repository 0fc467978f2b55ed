// Progress records: every level maps its local progress into the part its parent gave it.
#include "foundation/core/NullArgs.h"
#include "foundation/core/Progress.h"

// Maps nested local progress onto one overall scale. A record's current part begins at start and
// is step long; range is the whole length that stage shares are taken from. A child takes its
// parent's current step as its range, the Next functions move start along, and ProgressCall turns
// a local fraction into a position for the callback.
void ProgressStageInit1(SProgress* progress, float share, int32_t stage, SProgressCallback callback,
                        void* context, int32_t user) {
    if (AnyNull(progress))
        return;
    *progress = {callback, context, 0.0f, 1.0f, stage, share, user};
}

void ProgressLoopInit1(SProgress* progress, int32_t count, float share, int32_t stage,
                       SProgressCallback callback, void* context, int32_t user) {
    if (AnyNull(progress))
        return;
    *progress = {callback, context, 0.0f, 1.0f, stage, share, user};
    // A share of 0.8 over 4 rounds gives steps of 0.2. With no rounds, start goes straight to the
    // end of the share.
    if (count != 0)
        progress->step = share / float(count);
    else
        progress->start = share;
}

void ProgressStageInit(SProgress* child, const SProgress* parent, float share, int32_t stage) {
    if (AnyNull(child, parent))
        return;
    *child = {parent->callback,     parent->context, parent->start, parent->step, stage,
              parent->step * share, parent->user};
}

void ProgressStageNext(SProgress* progress, float share, int32_t stage) {
    if (AnyNull(progress))
        return;
    // The old step must be added before it is replaced. With range 1, a stage of 0.25 followed by
    // one of 0.75 starts at 0.25 and ends at 1.
    progress->start += progress->step;
    progress->step = progress->range * share;
    progress->stage = stage;
}

void ProgressLoopInit(SProgress* child, const SProgress* parent, int32_t count, float share, int32_t stage) {
    if (AnyNull(child, parent))
        return;
    float step = parent->step * share;
    // A parent step of 0.5, share 1 and 5 rounds give steps of 0.1; a count of 0 skips the
    // division.
    if (count != 0) step /= float(count);
    *child = {parent->callback, parent->context, parent->start, parent->step, stage, step, parent->user};
}

void ProgressLoopNext(SProgress* progress) {
    if (AnyNull(progress))
        return;
    progress->start += progress->step;
}

void ProgressCall(const SProgress* progress, float fraction, int32_t detail, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (!progress || !progress->callback) return;
    SProgressInfo info;
    info.stage = progress->stage;
    info.fraction = fraction;
    // With start 0.25, step 0.5 and fraction 0.5 the position is 0.5.
    info.position = float((long double)progress->step * fraction + progress->start);
    info.user = progress->user;
    info.detail = detail;
    // Cleared before the call, so a callback that leaves it alone lets the work go on.
    info.cancel = 0;
    progress->callback(progress->context, &info);
    if (info.cancel) *error = kProgressCancelled;
}
