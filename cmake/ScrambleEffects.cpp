// Build tool: writes effect sources into a C++ file as scrambled blocks.
//   ScrambleEffects OUTPUT START HEADER PREFIX name=path=size ...
// Byte i of a block is the source byte XOR (START + i) mod 256; a source shorter than its block is
// padded with blanks (white space to the effect language), a longer one fails the build. A size of
// 0 makes the block as long as the source and also writes <PREFIX><name>Size and <PREFIX><name>Stamp,
// a time stamp taken from the source's content, so that a changed source gets a new one.
// The output is replaced only when its text changes, so that an unchanged effect rebuilds nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool ReadFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// FNV-1a, 64 bits: only spreads stamps over the range below, nothing relies on its strength.
uint64_t ContentHash(const std::string& bytes) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned char c : bytes) {
        hash = (hash ^ c) * 0x100000001B3ull;
    }
    return hash;
}

bool AppendEffect(std::ostringstream& text, const std::string& spec, unsigned start, const std::string& prefix) {
    const size_t first = spec.find('=');
    const size_t last = spec.rfind('=');
    if (first == std::string::npos || first == last) {
        std::fprintf(stderr, "ScrambleEffects: '%s' is not name=path=size\n", spec.c_str());
        return false;
    }
    const std::string name = spec.substr(0, first);
    const std::string path = spec.substr(first + 1, last - first - 1);
    size_t size = std::strtoul(spec.c_str() + last + 1, nullptr, 10);
    std::string bytes;
    if (!ReadFile(path, bytes)) {
        std::fprintf(stderr, "ScrambleEffects: cannot read %s\n", path.c_str());
        return false;
    }
    if (size == 0) {
        size = bytes.size();
        // Days from 1 January 2000 (36526) plus up to about 9000 days and a time of day.
        const uint64_t high = ContentHash(bytes) >> 36;
        text << "extern const int32_t " << prefix << name << "Size = " << size << ";\n";
        text << "extern const double " << prefix << name << "Stamp = " << 36526 + high % 9000 << ".0 + "
             << (high / 50000) % 86400 << " / 86400.0;\n";
    }
    if (bytes.size() > size) {
        std::fprintf(stderr, "ScrambleEffects: %s has %zu bytes, more than its block of %zu\n", path.c_str(),
                     bytes.size(), size);
        return false;
    }
    text << "extern const uint8_t " << prefix << name << "[" << size << "] = {";
    char cell[8];
    for (size_t i = 0; i < size; ++i) {
        const unsigned byte = i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 32u;
        if (i % 16 == 0) {
            text << "\n   ";
        }
        std::snprintf(cell, sizeof cell, " 0x%02X,", static_cast<unsigned>(byte ^ ((start + i) % 256)));
        text << cell;
    }
    text << "\n};\n\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: ScrambleEffects OUTPUT START HEADER PREFIX name=path=size ...\n");
        return 2;
    }
    const std::string output = argv[1];
    const unsigned start = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 0));
    std::ostringstream text;
    text << "// Made by cmake/ScrambleEffects.cpp; do not edit.\n#include \"" << argv[3] << "\"\n\n";
    for (int i = 5; i < argc; ++i) {
        if (!AppendEffect(text, argv[i], start, argv[4])) {
            return 1;
        }
    }
    std::string old;
    if (ReadFile(output, old) && old == text.str()) {
        return 0;
    }
    const std::string temporary = output + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text.str();
        if (!out.flush()) {
            std::fprintf(stderr, "ScrambleEffects: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::fprintf(stderr, "ScrambleEffects: cannot rename %s\n", temporary.c_str());
        return 1;
    }
    return 0;
}
