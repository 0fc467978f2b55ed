// Loading optional code modules by name and looking up their functions.
#pragma once

namespace platform {

using ModuleHandle = void*;

// `name` is the module's Windows file name ("Reader.dll"); the module loaded is the shared object
// "libReader.so" from the system's search path. Null when it is not there.
ModuleHandle ModuleLoad(const char* name);
// Null when the module has no such function.
void* ModuleFind(ModuleHandle module, const char* function);
// Null is ignored.
void ModuleFree(ModuleHandle module);

} // namespace platform
