// Update packages: the name read and the tile fetch through the host's data source.
#include "charts/RVK2UpdatePackage.h"

#include "foundation/io/Files.h"
#include "foundation/io/StreamFunctions.h"

namespace {

class CStreamSink final : public IRVK2ItemSink {
public:
    // The sink only borrows the stream, so it must not outlive the stream that TransformItem hands
    // it.
    explicit CStreamSink(CMemoryStream& stream) : stream(stream) {}
    bool Append(const void* bytes, int32_t count) override {
        // The first write error sticks: later calls return false without touching the stream, so
        // that code is still there for TransformItem to read.
        if (count < 0 || error)
            return false;
        return count == 0 || StreamWriteBuf(&stream, bytes, count, &error);
    }
    int32_t error = 0;

private:
    CMemoryStream& stream;
};

// One item, transformed by the source, into the emptied stream; position 0 afterwards.
void TransformItem(IRVK2UpdatePackage& package, IRVK2UpdateSource& source, int64_t relative, CMemoryStream& out,
                   int32_t* error) {
    out.SetSize(0, error);
    out.Seek(0, 0, error);
    if (*error)
        return;
    CStreamSink sink(out);
    *error = source.Transform(package.GetBasePosition() + relative, sink);
    // The source's own code takes precedence. The sink's code is used only when Transform returns
    // 0, so a failed write still surfaces if the source did not report it.
    if (!*error)
        *error = sink.error;
    if (!*error)
        out.Seek(0, 0, error);
}

} // namespace

void RVK2PackageReadName(IRVK2UpdatePackage& package, IRVK2UpdateSource& source, StrW& name, int32_t* error) {
    *error = 0;
    // Cleared before the early returns, so a caller never keeps the name of an earlier read.
    name = StrW();
    const int64_t position = package.GetNamePosition();
    if (position <= 0)
        return;
    CMemoryStream item;
    TransformItem(package, source, position, item, error);
    if (*error)
        return;
    if (package.GetFormatVersion() >= 2) {
        if (item.GetSize() > 0)
            name = StrW(reinterpret_cast<const char*>(item.GetData()), int32_t(item.GetSize()), 1252);
        return;
    }
    // Reads from the current position, so it depends on TransformItem having rewound the stream to
    // 0.
    StreamReadStrA(&item, &name, error);
}

void RVK2PackageFetchTile(IRVK2UpdatePackage& package, IRVK2UpdateSource& source, int32_t tileIndex,
                          CMemoryStream& out, int32_t* error) {
    *error = 0;
    out.SetSize(0, error);
    out.Seek(0, 0, error);
    if (*error)
        return;
    // Searched from the end: with records for tiles 5, 7, 5, a request for tile 5 stops at index 2
    // and never looks at index 0.
    for (int32_t i = package.GetTileRecordCount() - 1; i >= 0; --i) {
        const SRVK2UpdateTileRecord record = package.GetTileRecord(i);
        if (record.tileIndex == tileIndex) {
            TransformItem(package, source, record.position, out, error);
            return;
        }
    }
    *error = kRVK2ErrNoTileUpdate;
}
