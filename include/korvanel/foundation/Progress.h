/* Progress reporting of long operations: one fraction of the whole job, from 0 to 1, that nested
 * stages and loops map into the part their parent gave them; the caller can cancel. */
#pragma once

#include "korvanel/Export.h"

/* One report, built on the stack of ProgressCall. */
typedef struct SProgressInfo {
    int32_t stage;  /* the record's stage */
    float fraction; /* of the current step, as passed to ProgressCall */
    float position; /* step x fraction + start: the position in the whole job */
    int32_t user;   /* the record's user value */
    int32_t detail; /* as passed to ProgressCall */
    uint8_t cancel; /* 0 when handed over; the callback sets it to ask for cancellation */
} SProgressInfo;

typedef void (*SProgressCallback)(void* context, SProgressInfo* info);

/* A value record owned by whoever declares it; callback and context are only borrowed. */
typedef struct SProgress {
    SProgressCallback callback; /* null: nothing is reported */
    void* context;              /* handed back to the callback unchanged */
    float start;                /* position at which the current step begins */
    float range;                /* part of the whole that this level covers */
    int32_t stage;              /* caller's identifier of the current stage */
    float step;                 /* part of the whole covered by the current step */
    int32_t user;               /* caller's value, copied from parent to child */
} SProgress;

KORVANEL_BEGIN_DECLS

/* A top-level sequence of stages: start 0, range 1, step = share. */
KORVANEL_API void ProgressStageInit1(SProgress* progress, float share, int32_t stage,
                                     SProgressCallback callback, void* context, int32_t user);
/* A top-level loop of count iterations covering share of the whole: step = share / count. With
 * count 0 the loop counts as done: step = share and start = share. */
KORVANEL_API void ProgressLoopInit1(SProgress* progress, int32_t count, float share, int32_t stage,
                                    SProgressCallback callback, void* context, int32_t user);
/* Stages inside the parent's current step: range = parent's step, step = range x share. */
KORVANEL_API void ProgressStageInit(SProgress* child, const SProgress* parent, float share, int32_t stage);
/* start += step; step = range x share. */
KORVANEL_API void ProgressStageNext(SProgress* progress, float share, int32_t stage);
/* A loop inside the parent's current step covering share of it: step = parent's step x share /
 * count (not divided when count is 0; start is then not moved). */
KORVANEL_API void ProgressLoopInit(SProgress* child, const SProgress* parent, int32_t count, float share,
                                   int32_t stage);
/* start += step. */
KORVANEL_API void ProgressLoopNext(SProgress* progress);
/* Reports fraction (0 to 1) of the current step (nothing for a null record). *error becomes 2 ("The operation was cancelled
 * by the user") when the callback asked to cancel, else 0; the caller then stops and passes it on. */
KORVANEL_API void ProgressCall(const SProgress* progress, float fraction, int32_t detail, int32_t* error);

KORVANEL_END_DECLS
