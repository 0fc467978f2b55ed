// The careless host's table: a world of engine objects of every kind that the public headers take, and
// the rows careless_table.py writes from those headers, each calling one operation with one pointer
// null or one object of another kind, every other argument valid.
#pragma once

#include "korvanel/Korvanel.h"
#include "korvanel/Object.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A kind the world cannot make: the row cannot run.
struct CarelessTableNoFixture : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The objects of one row: made when first asked for, deleted with the world.
class CarelessTableWorld {
public:
    CarelessTableWorld();
    ~CarelessTableWorld();
    CarelessTableWorld(const CarelessTableWorld&) = delete;
    CarelessTableWorld& operator=(const CarelessTableWorld&) = delete;

    // The world's object of a kind (an interface, a handle or an engine class named in the headers).
    template <typename T>
    T* Object(const char* kind) {
        return reinterpret_cast<T*>(Find(kind));
    }
    // An engine object of another kind: the world's frame clock.
    template <typename T>
    T* WrongKind() {
        return reinterpret_cast<T*>(Clock());
    }
    // Zeroed memory for a record, an array or an output, large enough for any the headers take.
    template <typename T>
    T* Record() {
        return reinterpret_cast<T*>(Zeroed());
    }
    // A string record naming a file in the world's empty folder.
    StrW* Str();
    // An object the call handed out, deleted with the world.
    template <typename Handle>
    Handle* Own(Handle* handle) {
        if (handle)
            Keep(reinterpret_cast<KvObject*>(handle));
        return handle;
    }

    CObject* Find(const std::string& kind);
    void Keep(KvObject* handle) { kept.push_back(handle); }
    KvObject* Clock();
    void* Zeroed();
    std::string Path(const std::string& name) const { return folder + "/" + name; }
    StrW* Text(const std::string& text);

private:
    std::string folder;
    std::map<std::string, CObject*> made;
    std::vector<KvObject*> kept;
    std::vector<StrW*> texts;
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    std::vector<std::function<void()>> cleanups;
    KvObject* clock = nullptr;

public:
    // Run at the world's end, before its objects are deleted (host objects the engine still holds).
    void AtEnd(std::function<void()> cleanup) { cleanups.push_back(std::move(cleanup)); }
};

// The value of a parameter that is not a pointer.
template <typename T>
T CarelessTableValue() {
    return T{};
}

struct CarelessTableCase {
    const char* operation;
    const char* what;
    void (*call)(CarelessTableWorld& w);
};
