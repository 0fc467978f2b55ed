// Loading and releasing the SketchUp reader module.
#include "modelio/SketchUpReader.h"

#include "foundation/core/LibInit.h"
#include "platform/Module.h"

ISketchUpApplication* SketchUpApplication = nullptr;

namespace {

platform::ModuleHandle readerModule = nullptr;
GetSketchUpSkpApplicationFunc getApplication = nullptr;

// Releases the application object when the library is unloaded.
struct ApplicationRelease {
    ~ApplicationRelease() {
        if (SketchUpApplication)
            SketchUpApplication->Release();
        SketchUpApplication = nullptr;
    }
} applicationRelease;

} // namespace

void SketchUpReaderFree() {
    platform::ModuleFree(readerModule);
    readerModule = nullptr;
    getApplication = nullptr;
}

void SketchUpReaderLoad() {
    LibFinalizerAdd(SketchUpReaderFree);
    readerModule = nullptr;
    getApplication = nullptr;
    readerModule = platform::ModuleLoad("SketchUpReader.dll");
    if (readerModule)
        getApplication =
            reinterpret_cast<GetSketchUpSkpApplicationFunc>(platform::ModuleFind(readerModule, "GetSketchUpSkpApplication"));
}

void* SketchUpReaderModule() { return readerModule; }
GetSketchUpSkpApplicationFunc SketchUpReaderGetApplicationFunc() { return getApplication; }
