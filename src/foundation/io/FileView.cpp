// CFileView over one read of the whole file.
#include "foundation/io/FileView.h"

#include "foundation/core/MemMgr.h"
#include "foundation/io/StreamFunctions.h"

#include <climits>

CFileView::CFileView(const StrW& name, int32_t* error) {
    stream.Open(name, kFileOpenRead, error);
    if (*error != 0)
        return;
    // Read, never mapped: another process truncating a mapped file would fault the reader.
    const int64_t length = stream.GetSize();
    if (length < 0 || length >= INT32_MAX)
        return;
    copy = static_cast<char*>(MemMgrHeapAllocOrThrow(size_t(length) + 1));
    if (length > 0 && !StreamReadBuf(&stream, copy, int32_t(length), error))
        return;
    copy[length] = 0;
    data = copy;
    size = length;
}

CFileView::~CFileView() {
    if (copy)
        MemMgrHeapFree(copy);
    int32_t ignored = 0;
    stream.Close(&ignored);
}
