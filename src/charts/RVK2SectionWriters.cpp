// Section writers of the current version over the payload writers, and their tables.
#include "charts/RVK2File.h"

#include "charts/RVK2Sections.h"

#include "foundation/io/Checksum.h"
#include "foundation/io/Files.h"
#include "foundation/io/StreamFunctions.h"

namespace {

// The payload reaches the output only once it is complete.
void WritePayload(const std::vector<uint8_t>& bytes, CStream& output, int32_t* error) {
    // RVK2WriteSection scrambles the payload in place and so needs a copy of its own in memory.
    CMemoryStream payload;
    if (!bytes.empty() && !StreamWriteBuf(&payload, bytes.data(), int32_t(bytes.size()), error))
        return;
    // Does nothing when *error is set. The bounds and tag writers rely on it: they call on after a
    // refused payload, and no byte reaches the output.
    RVK2WriteSection(payload, output, error);
}

} // namespace

void RVK2WriteSection(CMemoryStream& payload, CStream& output, int32_t* error) {
    if (*error)
        return;
    const int64_t n = payload.GetSize();
    // Scrambled first and summed afterwards: the checksum covers the bytes as stored, so changing
    // the order would change every section's checksum.
    RVK2Scramble(payload.GetData(), size_t(n));
    const uint32_t check = MemGetChecksum32(size_t(n), payload.GetData());
    payload.Seek(0, 0, error);
    if (*error)
        return;
    if (n > 0 && StreamCopy(&output, &payload, n, error) != n && !*error)
        *error = files::kErrWriteShort;
    // The checksum follows the payload and counts in the section's size: 100 payload bytes make a
    // section of 104, and an empty payload one of 4.
    if (!*error)
        StreamWriteUInt32(&output, check, error);
}

void RVK2WriteUpdateTagSection(CStream& output, const CRVK2UpdateTag& update, int32_t* error) {
    if (!*error)
        WritePayload(RVK2UpdatePayloadWrite(update), output, error);
}

void RVK2WriteBoundsTagSection(CStream& output, const CRVK2BoundsTag& bounds, int32_t* error) {
    if (*error)
        return;
    std::vector<uint8_t> bytes;
    *error = RVK2BoundsPayloadWrite(bounds, bytes);
    WritePayload(bytes, output, error);
}

void RVK2WriteTagSection(CStream& output, const CRVK2Tag& tag, int32_t* error) {
    if (*error)
        return;
    std::vector<uint8_t> bytes;
    *error = RVK2TagPayloadWrite(tag, bytes);
    WritePayload(bytes, output, error);
}

// Indexed by version index. Only the last place has a writer, so callers must refuse the other
// versions before they call through the table.
const SRVK2SectionWriterTables kRVK2SectionWriterTables = {
    {nullptr, nullptr, nullptr, nullptr, RVK2WriteUpdateTagSection},
    {nullptr, nullptr, nullptr, nullptr, RVK2WriteBoundsTagSection},
    {nullptr, nullptr, nullptr, nullptr, RVK2WriteTagSection},
};
