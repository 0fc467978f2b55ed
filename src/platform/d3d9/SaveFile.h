// Files the Direct3D layer writes go to a temporary name beside them and replace the old file only
// once complete, so that a failed save leaves the old file as it was.
#pragma once

#include <cstdio>
#include <string>

namespace d3d9 {

// `write(temporary)` writes the whole file under the temporary name and says whether it succeeded.
template <class Write>
bool SaveThroughTemporary(const std::string& path, Write write) {
    const std::string temporary = path + ".tmp";
    if (!write(temporary.c_str()) || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace d3d9
