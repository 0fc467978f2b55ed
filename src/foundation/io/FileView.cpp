// CFileView over the platform's read-only file mapping, or a read copy of a small file.
#include "foundation/io/FileView.h"

#include "foundation/core/MemMgr.h"
#include "foundation/io/StreamFunctions.h"
#include "platform/FileSystem.h"

#include <climits>

namespace {

// bytes; below this a file is read: a mapping costs more system calls than copying so little.
constexpr int64_t kMapFrom = int64_t(1) << 20;

} // namespace

CFileView::CFileView(const StrW& name, int32_t* error) {
    stream.Open(name, kFileOpenRead, error);
    if (*error != 0)
        return;
    const int64_t length = stream.GetSize();
    if (length >= 0 && length < kMapFrom) {
        copy = static_cast<char*>(MemMgrHeapAllocOrThrow(size_t(length) + 1));
        if (length > 0 && !StreamReadBuf(&stream, copy, int32_t(length), error))
            return;
        copy[length] = 0;
        data = copy;
        size = length;
        return;
    }
    if (platform::FileMapRead(stream.GetHandle(), &data, &size) != 0) {
        data = nullptr;
        size = 0;
    }
}

CFileView::~CFileView() {
    if (copy)
        MemMgrHeapFree(copy);
    else
        platform::FileUnmap(data, size);
    int32_t ignored = 0;
    stream.Close(&ignored);
}
