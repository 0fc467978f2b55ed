// Points the registry store at a fresh temporary folder for the lifetime of a test.
#pragma once

#include "support/TempFolder.h"

#include <cstdlib>
#include <string>

class RegistryFolder {
public:
    RegistryFolder() {
        const char* old = std::getenv("KORVANEL_REGISTRY_DIR");
        hadOld = old != nullptr;
        if (old)
            oldValue = old;
        setenv("KORVANEL_REGISTRY_DIR", temp.Path("registry").c_str(), 1);
    }
    ~RegistryFolder() {
        if (hadOld)
            setenv("KORVANEL_REGISTRY_DIR", oldValue.c_str(), 1);
        else
            unsetenv("KORVANEL_REGISTRY_DIR");
    }
    RegistryFolder(const RegistryFolder&) = delete;
    RegistryFolder& operator=(const RegistryFolder&) = delete;

    // System path of an entry of the store's folder.
    std::string Path(const std::string& name = "") const {
        return name.empty() ? temp.Path("registry") : temp.Path("registry/" + name);
    }
    const TempFolder& Temp() const { return temp; }

private:
    TempFolder temp;
    bool hadOld = false;
    std::string oldValue;
};
