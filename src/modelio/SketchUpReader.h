// The optional SketchUp reader module, loaded at the library start.
#pragma once

#include "modelio/SkpInterfaces.h"

// The module's application object; the first import fills it through the entry point (null until
// then) and it is released before the module is freed.
extern ISkpUnknown* SketchUpApplication;

// Start step: registers SketchUpReaderFree, then loads "SketchUpReader.dll" and looks up
// "GetSketchUpSkpApplication". A missing module or function is no error; both stay null.
void SketchUpReaderLoad();
// Releases the application object, then frees the module; nothing when no module is loaded.
void SketchUpReaderFree();

void* SketchUpReaderModule();
GetSketchUpSkpApplicationFunc SketchUpReaderGetApplicationFunc();
