// The start sequence of the library, in its fixed order, and the finalizer list.
#include "foundation/core/LibInit.h"

#include "foundation/core/Application.h"
#include "foundation/text/DateTime.h"
#include "foundation/core/Exception.h"
#include "foundation/containers/Growth.h"
#include "foundation/text/LocaleSettings.h"
#include "foundation/core/MemMgr.h"
#include "foundation/registry/RegistryAccess.h"
#include "foundation/time/TimeZones.h"
#include "foundation/text/Units.h"
#include "foundation/system/CrashLog.h"
#include "foundation/system/NightScreen.h"
#include "foundation/system/Threads.h"
#include "foundation/system/Timer.h"
#include "bitmap/BmpBlendTables.h"
#include "charts/RVK2BitCount.h"
#include "geodesy/Geodetics.h"
#include "kdqfile/KDQTypes.h"
#include "geodesy/MagneticModelTables.h"
#include "modelio/SceneryFrameTreeLoader.h"
#include "modelio/SketchUpReader.h"
#include "platform/Sockets.h"
#include "Sim/Phys/SimExpTable.h"
#include "phys/SceneryObjectLoaders.h"

#include <cassert>

namespace {

// Brings the library up by running a fixed table of start steps and takes it down by running the
// registered finalizers, newest first. LibStart makes the finalizer list before the first step,
// because steps register into it, and the same pointer marks the library as started. If a step
// throws, the list stays in place, so LibEnd can undo what was registered, and it has to run
// before another LibStart does anything.
struct LibFinalizerList {
    int32_t capacity;
    int32_t count;
    LibFinalizer* items;
};

// Null before the start and after the end: the library's "started" mark.
LibFinalizerList* finalizers = nullptr;

void WinsockCleanup() { platform::SocketsCleanup(); }

void WinsockStart() {
    // If growing the list throws here, the sockets have not been started yet, so nothing is left
    // running without its cleanup.
    LibFinalizerAdd(WinsockCleanup);
    // 0x0202 carries a 2 in both bytes, so the major and the minor number must both match; any
    // other answer ends the start.
    if (platform::SocketsStartup(2, 2) != 0x0202)
        throw CException(u"Could not initialize Winsock version 2.2");
}

// This step builds nothing itself; it just makes sure that the tables are freed at the end.
void MagneticModelTablesRegister() { LibFinalizerAdd(MagneticModelTablesFree); }

struct LibStartStep {
    const char* name;
    void (*run)();
};

// The start order. Each step that owns something registers its finalizer first, so that the end
// undoes exactly what was done, in reverse. Steps of parts not yet in the library are marked where
// they belong.
constexpr LibStartStep kStartSteps[] = {
    {"application record", ApplicationCreate},
    {"locale settings", CreateLocaleSettings},
    {"current year and century", SetCurrentYearAndCentury},
    {"registry open-key counter", RegOpenKeyCounterCreate},
    {"exception-log path and report address", ExceptionLogCreate},
    {"thread manager", ThreadManagerCreate},
    {"high-resolution clock", PerfClockCreate},
    {"time-zone list", TimeZoneListCreate},
    {"pixel-blend tables", BmpBlendTablesInit},
    {"theme library", ThemeLibraryLoad},
    {"night colour scheme", NightScreenCreate},
    {"geodetic globals", GeodeticsCreateGlobals},
    {"magnetic model tables", MagneticModelTablesRegister},
    {"unit table", CreateUnitTable},
    {"structured-file value-type table", KDQFileInitTypeTable},
    {"chart bit-count table", RVK2BitCountTableInit},
    {"WinSock 2.2", WinsockStart},
    {"decay table", SimExpTableInit},
    {"SketchUp reader", SketchUpReaderLoad},
    {"scenery object loaders", PhysSceneryLoadersInstall},
    {"scenery frame-tree loader", FrameTreeSceneryLoaderInstall},
};

} // namespace

void LibFinalizerAdd(LibFinalizer finalizer) {
    // The list must exist already, which holds from LibStart's allocation until LibEnd clears the
    // pointer.
    assert(finalizers && "finalizer added outside the library start");
    LibFinalizerList& list = *finalizers;
    if (list.count == list.capacity) {
        int32_t capacity = GrowCapacity(list.capacity);
        // On the first growth items is null, and the reallocation then acts as a plain allocation.
        // If it throws, items, capacity and count are untouched, so the finalizers registered so
        // far can still run.
        list.items = static_cast<LibFinalizer*>(
            MemMgrHeapReallocOrThrow(list.items, size_t(capacity) * sizeof(LibFinalizer)));
        list.capacity = capacity;
    }
    list.items[list.count++] = finalizer;
}

void LibStart() {
    if (finalizers)
        return;
    // Publishing comes before the first step, so that MemMgrHeapGet answers the heap record while
    // the steps run.
    MemMgrHeapPublish();
    finalizers = static_cast<LibFinalizerList*>(MemMgrHeapAllocOrThrow(sizeof(LibFinalizerList)));
    *finalizers = {0, 0, nullptr};
    for (const LibStartStep& step : kStartSteps)
        step.run();
}

void LibEnd() {
    if (!finalizers)
        return;
    // Later steps may rely on earlier ones, so the newest goes first: with three entries the order
    // is 2, 1, 0. The list is still in place meanwhile, and LibIsStarted answers true to a
    // finalizer that asks.
    for (int32_t i = finalizers->count - 1; i >= 0; --i)
        finalizers->items[i]();
    // The array goes before the record that holds its address.
    MemMgrHeapFree(finalizers->items);
    MemMgrHeapFree(finalizers);
    finalizers = nullptr;
    // Withdrawing also drops the out-of-memory callback, so it waits until the finalizers have run
    // and the list is freed.
    MemMgrHeapWithdraw();
}

bool LibIsStarted() { return finalizers != nullptr; }
int32_t LibFinalizerCount() { return finalizers ? finalizers->count : 0; }
int32_t LibFinalizerCapacity() { return finalizers ? finalizers->capacity : 0; }

LibFinalizer LibFinalizerAt(int32_t index) {
    // The assert vanishes when NDEBUG is defined, so callers must keep the index below
    // LibFinalizerCount themselves.
    assert(finalizers && index >= 0 && index < finalizers->count && "finalizer index out of range");
    return finalizers->items[index];
}
