// Arbitrary bytes as a crash report file handed to a restarted program.
#include "foundation/core/Exception.h"
#include "foundation/core/LibInit.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/system/CrashReport.h"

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
    SExceptionReport report;
    try {
        ExceptionReportRead(stream, report);
    } catch (const CException&) {
        // out of memory for a text is the heap's answer, not a finding
    }
    return 0;
}
