// Guarded blocks: hardware faults and escaping exceptions become exception records of the thread.
#pragma once

#include <type_traits>

// Runs `body`. A hardware fault inside it is recorded for the calling thread (ExceptionRecordFilter,
// with the full register context) and the body is abandoned where it stood: destructors of its frames
// do not run, so keep what must be released outside the guarded call. Returns false after a fault.
// C++ exceptions pass through.
bool ExceptionGuardRun(void (*body)(void* context), void* context);

// The frame of worker threads: as ExceptionGuardRun, and a C++ exception escaping `body` is recorded
// as well (a CException as itself, anything else as the C++ runtime's throw record). Returns true
// when `body` returned normally.
bool ExceptionGuardRunAndRecord(void (*body)(void* context), void* context);

// The frame of event-queue handlers and timer callbacks: as ExceptionGuardRunAndRecord, and
// whatever was recorded is then reported through ShowException for the calling thread.
bool ExceptionGuardRunAndShow(void (*body)(void* context), void* context);

// The same for any callable; it is copied into the guarding frame.
template <typename Function> bool ExceptionGuarded(Function&& function) {
    std::decay_t<Function> callable(static_cast<Function&&>(function));
    return ExceptionGuardRun([](void* f) { (*static_cast<decltype(callable)*>(f))(); }, &callable);
}

template <typename Function> bool ExceptionGuardedAndRecorded(Function&& function) {
    std::decay_t<Function> callable(static_cast<Function&&>(function));
    return ExceptionGuardRunAndRecord([](void* f) { (*static_cast<decltype(callable)*>(f))(); }, &callable);
}

template <typename Function> bool ExceptionGuardedAndShown(Function&& function) {
    std::decay_t<Function> callable(static_cast<Function&&>(function));
    return ExceptionGuardRunAndShow([](void* f) { (*static_cast<decltype(callable)*>(f))(); }, &callable);
}
