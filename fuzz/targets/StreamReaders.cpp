// Arbitrary bytes through the typed stream readers, as a damaged file would present them.
#include "foundation/core/Exception.h"
#include "foundation/core/LibInit.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/io/StreamFunctions.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMemoryStream stream;
    int32_t error = 0;
    if (size && !stream.Write(data, int32_t(size), &error))
        return 0;
    stream.Seek(0, 0, &error);
    StrW text;
    double value = 0;
    int32_t kind = 0;
    int64_t count = 0;
    // The first byte picks the reader sequence so that readers meet each other's leftovers.
    const uint8_t plan = size ? data[0] : 0;
    for (int step = 0; step < 8; ++step) {
        error = 0;
        switch ((plan >> step) & 7) {
        case 0: StreamReadStrA(&stream, &text, &error); break;
        case 1: StreamReadShortStrA(&stream, &text, &error); break;
        case 2: StreamReadStrAXor(&stream, &text, plan, &error); break;
        case 3: StreamReadStrW(&stream, &text, &error); break;
        case 4: StreamReadTextMark(&stream, &kind, &count, &error); break;
        case 5: StreamReadExtended(&stream, &value, &error); break;
        default: {
            uint8_t scratch[64];
            StreamReadBuf(&stream, scratch, int32_t(plan % sizeof scratch), &error);
        }
        }
    }
    return 0;
}
