// Points the registry store at a fresh temporary folder for the lifetime of a test.
#pragma once

#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <string>

class RegistryFolder {
public:
    RegistryFolder() = default;
    RegistryFolder(const RegistryFolder&) = delete;
    RegistryFolder& operator=(const RegistryFolder&) = delete;

    // System path of an entry of the store's folder.
    std::string Path(const std::string& name = "") const {
        return name.empty() ? temp.Path("registry") : temp.Path("registry/" + name);
    }
    const TempFolder& Temp() const { return temp; }

private:
    TempFolder temp;
    ScopedEnv setting{"KORVANEL_REGISTRY_DIR", temp.Path("registry")};
};
