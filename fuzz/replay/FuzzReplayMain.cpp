// Replays a fuzz target's seed corpus in the sanitized build, without libFuzzer: every target is
// compiled into this one program under names of its own, and the first argument picks it.
//   fuzz_replay <Target> <file or folder> ...
// Each input is handed over as libFuzzer would: the empty input first, then every file in a buffer
// of its exact size, so a read past the end meets the address sanitizer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using RunFunction = int (*)(const uint8_t*, size_t);
using InitFunction = int (*)(int*, char***);

struct ReplayTarget {
    const char* name;
    RunFunction run;
    InitFunction init;  // null when the target has no initialisation
};

}  // namespace

// The generated table declares each target's renamed entry points and lists them.
#include "FuzzReplayTargets.inc"

namespace {

const ReplayTarget* FindTarget(const char* name) {
    for (const ReplayTarget& target : kReplayTargets)
        if (std::strcmp(target.name, name) == 0)
            return &target;
    return nullptr;
}

// Files in a stable order, so that a finding names the same input on every machine.
std::vector<std::filesystem::path> Inputs(int argc, char** argv) {
    std::vector<std::filesystem::path> files;
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else if (std::filesystem::exists(path)) {
            files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool ReadAll(const std::filesystem::path& path, std::vector<char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void RunOne(const ReplayTarget& target, const char* data, size_t size) {
    // A buffer of exactly the input's size: no slack for an overread to land in.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(copy.get(), data, size);
    target.run(copy.get(), size);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <target> <file or folder> ...\n", argv[0]);
        return 2;
    }
    const ReplayTarget* target = FindTarget(argv[1]);
    if (!target) {
        std::fprintf(stderr, "fuzz_replay: no target named %s\n", argv[1]);
        return 2;
    }
    if (target->init)
        target->init(&argc, &argv);
    std::vector<std::filesystem::path> files = Inputs(argc, argv);
    RunOne(*target, "", 0);
    std::vector<char> bytes;
    for (const auto& file : files) {
        if (!ReadAll(file, bytes)) {
            std::fprintf(stderr, "fuzz_replay: cannot read %s\n", file.c_str());
            return 1;
        }
        RunOne(*target, bytes.data(), bytes.size());
    }
    std::printf("%s: replayed %zu seeds and the empty input\n", target->name, files.size());
    return 0;
}
