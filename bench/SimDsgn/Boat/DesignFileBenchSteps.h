// The steps the design-file benchmarks share: saving and loading a design, and the structured-data
// reader walking a design file item by item with nothing built, the floor a load is measured against.
#pragma once

#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnBoatFile.h"

#include <benchmark/benchmark.h>

#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

// False when the reader stops on an error. keepArrays: every array's bytes are kept until the walk
// ends, as a load keeps its meshes: read once into a block of the library heap that the reader hands
// over (KDQKeepArray), which is the least a loader that keeps large arrays can do.
inline bool BenchWalkDesignFile(const StrW& path, bool keepArrays = false) {
    std::vector<std::unique_ptr<CHeapBuffer<uint8_t>>> kept;
    int32_t error = 0;
    CKDQFileReader reader(&path, false, nullptr, 0, &error);
    CItemArray<uint8_t> stack;
    StrW name, className, textValue;
    CStrWList<void> strings;
    const SKDQStructDef* def = nullptr;
    uint8_t code;
    int32_t count;
    alignas(8) uint8_t single[128];
    intptr_t objects = 1;
    while (reader.ReadNextItem(stack, &name, &className, &code, &def, &count, &error)) {
        const uint8_t base = code & 0x7F;
        if (code == kKDQObjectBegin)
            reader.RegisterObject(reinterpret_cast<void*>(objects++), &error);
        else if (code != kKDQObjectEnd) {
            reader.ReadItemValues(code, count, def,
                                  base == kKDQStr || base == kKDQFileLink ? static_cast<void*>(&textValue) : single,
                                  &strings, &error);
            if (keepArrays && (code & kKDQArray) && base != kKDQStr && base != kKDQFileLink && count > 0) {
                const int64_t bytes = int64_t(count) * (base == kKDQStruct ? def->size : KDQTypeInfo(base).size);
                kept.push_back(std::make_unique<CHeapBuffer<uint8_t>>());
                KDQKeepArray(&reader, static_cast<const uint8_t*>(reader.ElementBuffer()), int32_t(bytes), *kept.back());
            }
        }
    }
    return error == 0;
}

inline void BenchSaveDesign(benchmark::State& state, CDsgnBoat* design, const StrW& path, bool text, bool ready) {
    for (auto _ : state) {
        int32_t error = 0;
        DsgnBoatSave1_0_0_0(path, design, text, &error);
        if (error != 0 || !ready) {
            state.SkipWithError("the design did not save");
            break;
        }
    }
}

// makeBoat: a new empty design; whole: whether the loaded design has its parts. Making and deleting
// the boat (its simulated twin and label texture) is not the file's work and is not timed.
template <typename MakeBoat, typename Whole>
void BenchLoadDesign(benchmark::State& state, const StrW& path, bool ready, MakeBoat makeBoat, Whole whole) {
    for (auto _ : state) {
        state.PauseTiming();
        CDsgnBoat* boat = makeBoat();
        state.ResumeTiming();
        int32_t error = 0;
        DsgnBoatLoad(path, false, boat, &error);
        state.PauseTiming();
        const bool complete = whole(boat);
        delete boat;
        state.ResumeTiming();
        if (error != 0 || !complete || !ready) {
            state.SkipWithError("the design did not load");
            break;
        }
    }
}

// The bare walk as the load row meets it: with asLoad, a new empty design (makeBoat) is made before
// each walk and deleted after it, untimed, as BenchLoadDesign does around its load. Making one churns
// megabytes (its label texture) and leaves it live, so a walk without it would meet warmer caches
// than a load does.
template <typename MakeBoat>
void BenchWalkBesideDesign(benchmark::State& state, const StrW& path, bool asLoad, bool keepArrays, MakeBoat makeBoat) {
    for (auto _ : state) {
        CDsgnBoat* boat = nullptr;
        if (asLoad) {
            state.PauseTiming();
            boat = makeBoat();
            state.ResumeTiming();
        }
        const bool walked = BenchWalkDesignFile(path, keepArrays);
        if (asLoad) {
            state.PauseTiming();
            delete boat;
            state.ResumeTiming();
        }
        if (!walked) {
            state.SkipWithError("the bare reader failed");
            break;
        }
    }
}
