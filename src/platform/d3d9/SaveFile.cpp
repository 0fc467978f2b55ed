// The Direct3D layer's file saves, through the file layer.
#include "platform/d3d9/SaveFile.h"

#include "platform/FileSystem.h"

#include <algorithm>

namespace d3d9 {

bool SaveBytesToFile(const char16_t* path, const std::vector<uint8_t>& bytes) {
    platform::FileHandle save;
    if (!path || platform::FileOpenForSave(path, &save) != 0)
        return false;
    for (size_t done = 0; done < bytes.size();) {
        uint32_t piece = uint32_t(std::min<size_t>(bytes.size() - done, size_t(1) << 30));
        uint32_t written = 0;
        if (platform::FileWrite(save, bytes.data() + done, piece, &written) != 0 || written != piece) {
            platform::FileCloseDiscard(save);
            return false;
        }
        done += piece;
    }
    return platform::FileClose(save) == 0;
}

void AppendToBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (size > 0)
        out->insert(out->end(), bytes, bytes + size);
}

} // namespace d3d9
