// The optional SketchUp reader module, loaded at the library start.
#pragma once

// The reader's application object; the import obtains it when it first reads a model (null until
// then) and it is released when the library is unloaded.
struct ISketchUpApplication {
    virtual unsigned long Release() = 0;

protected:
    ~ISketchUpApplication() = default;
};
extern ISketchUpApplication* SketchUpApplication;

using GetSketchUpSkpApplicationFunc = ISketchUpApplication* (*)();

// Start step: registers SketchUpReaderFree, then loads "SketchUpReader.dll" and looks up
// "GetSketchUpSkpApplication". A missing module or function is no error; both stay null.
void SketchUpReaderLoad();
void SketchUpReaderFree();

void* SketchUpReaderModule();
GetSketchUpSkpApplicationFunc SketchUpReaderGetApplicationFunc();
