// Loading and releasing the SketchUp reader module.
#include "modelio/SketchUpReader.h"

#include "foundation/core/LibInit.h"
#include "platform/Module.h"

ISkpUnknown* SketchUpApplication = nullptr;

namespace {

platform::ModuleHandle readerModule = nullptr;
GetSketchUpSkpApplicationFunc getApplication = nullptr;

} // namespace

void SketchUpReaderFree() {
    if (!readerModule)
        return;
    // The object's code lives in the module: release it while the module is still mapped.
    if (SketchUpApplication)
        SketchUpApplication->Release();
    SketchUpApplication = nullptr;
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
