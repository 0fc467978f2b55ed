// What the running process knows of itself: its executable, its arguments, the calling thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Full path of the process's executable file (UTF-8); empty when the system does not tell.
std::string ProcessExecutablePath();
// Full path of the file that holds the library's own code (the shared object, or the executable
// that links the engine statically); empty when unknown.
std::string LibraryModulePath();
// The process's arguments as the system passed them (UTF-8), the program path first. Read from the
// system rather than from main(), since the library does not see main's arguments.
std::vector<std::string> ProcessArguments();

} // namespace platform
