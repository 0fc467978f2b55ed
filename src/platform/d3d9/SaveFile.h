// Files the Direct3D layer writes go through the file layer's save: the old file is replaced only
// once the new one is complete, and a failed save leaves it as it was.
#pragma once

#include <cstdint>
#include <vector>

namespace d3d9 {

// Writes `bytes` as the whole file at the engine path `path`; false when the save failed.
bool SaveBytesToFile(const char16_t* path, const std::vector<uint8_t>& bytes);

// A sink for stb's writers (`stbi_write_*_to_func`): appends to the std::vector<uint8_t> `context`.
void AppendToBytes(void* context, void* data, int size);

} // namespace d3d9
