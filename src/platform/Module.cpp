// Optional modules through the dynamic loader.
#include "platform/Module.h"

#include <dlfcn.h>

#include <string>

namespace platform {

ModuleHandle ModuleLoad(const char* name) {
    std::string file(name);
    if (file.find('/') != std::string::npos || file.find('\\') != std::string::npos)
        return nullptr; // modules come from the search path only
    if (file.size() > 4 && (file.ends_with(".dll") || file.ends_with(".DLL")))
        file.resize(file.size() - 4);
    file = "lib" + file + ".so";
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* ModuleFind(ModuleHandle module, const char* function) {
    return module ? dlsym(module, function) : nullptr;
}

void ModuleFree(ModuleHandle module) {
    if (module)
        dlclose(module);
}

} // namespace platform
