// The library's start and end: the ordered start steps and the finalizers they register.
#pragma once

#include <cstdint>

using LibFinalizer = void (*)();

// Appends a finalizer; a start step registers it before it creates what the finalizer undoes.
void LibFinalizerAdd(LibFinalizer finalizer);

// Runs the start steps once; returns at once while the library is started. A step that throws
// ends the start there and leaves the library started with the finalizers registered so far.
void LibStart();
// Runs the finalizers, last registered first, then withdraws the heap. Nothing when not started.
void LibEnd();
bool LibIsStarted();

// A read-only view of the finalizer list (null, 0 and 0 when the library is not started).
int32_t LibFinalizerCount();
int32_t LibFinalizerCapacity();
LibFinalizer LibFinalizerAt(int32_t index);
