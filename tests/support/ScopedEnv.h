// Sets an environment variable for one scope and gives it back as it was, set or not.
#pragma once

#include <cstdlib>
#include <string>

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name(name) {
        if (const char* old = std::getenv(name)) {
            hadOld = true;
            oldValue = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { Restore(); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Gives the old value back now; the end of the scope then changes nothing.
    void Restore() {
        if (restored)
            return;
        restored = true;
        if (hadOld)
            setenv(name.c_str(), oldValue.c_str(), 1);
        else
            unsetenv(name.c_str());
    }

private:
    std::string name;
    bool hadOld = false;
    bool restored = false;
    std::string oldValue;
};
