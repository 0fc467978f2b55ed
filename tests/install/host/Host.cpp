// A host program that knows only an installed tree: the public headers and libKorvanel.so.
// Prints "installed host ok" and ends with 0 when the export and the C++ interface answer.
#include "korvanel/Korvanel.h"
#include "korvanel/IniFiles.hpp"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

StrW* Text(const std::string& text) {
    std::u16string wide(text.begin(), text.end());
    return StrWCreate(wide.c_str(), int32_t(wide.size()));
}

int Fail(const char* what) {
    std::fprintf(stderr, "installed host: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return Fail("usage: installed_host <folder for a file>");
    const std::string path = std::string(argv[1]) + "/host.ini";
    std::filesystem::remove(path);

    MvLibInitialize(nullptr, "libKorvanel.so.5");
    StrW* name = Text(path);
    StrW* header = Text("Installed host");
    KvMervaleIniFile* file = MervaleIniFileCreate(name, header);
    if (file == nullptr)
        return Fail("MervaleIniFileCreate gave no object");
    IMervaleIniFile* ini = KvInterfaceOf<IMervaleIniFile>(file);
    StrW* section = Text("Host");
    StrW* value = Text("Answer");
    ini->WriteInteger(*section, *value, 42);
    int32_t answer = 0;
    ini->ReadInteger(*section, *value, answer, -1);
    StrWDelete(value);
    StrWDelete(section);
    if (answer != 42)
        return Fail("the C++ interface did not read back what it wrote");
    // Deleting through the C++ interface runs the engine's destructor, which saves the new file.
    delete ini;
    StrWDelete(header);
    StrWDelete(name);
    MvLibFinalize();
    if (!std::filesystem::exists(path))
        return Fail("the INI file was not saved");
    std::printf("installed host ok\n");
    return 0;
}
