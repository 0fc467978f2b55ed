// Arbitrary sentence text through the RMC and message decoders, split into fields at commas as a
// received sentence would be.
#include "foundation/core/Exception.h"
#include "foundation/core/LibInit.h"
#include "phys/NMEAPacket.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int32_t fieldCount = 1;
    for (size_t i = 0; i < size; ++i)
        fieldCount += data[i] == ',';
    CNMEAPacket packet;
    try {
        packet.Init(NMEAPackId(u"RMC"), NMEAPackId(u"GP"), fieldCount);
        size_t start = 0;
        int32_t field = 0;
        for (size_t i = 0; i <= size; ++i) {
            if (i < size && data[i] != ',')
                continue;
            // Bytes as code page 1252 characters, so that every unit value below 256 occurs.
            StrW text(reinterpret_cast<const char*>(data + start), int32_t(i - start), 1252);
            packet.SetField(field++, text);
            start = i + 1;
        }
        SNMEARMC rmc;
        packet.DecodeRMC(rmc);
        SNMEAMessage message;
        packet.DecodeMessageRecord(message);
        uint8_t buffer[kNMEASentenceMax];
        packet.PrepareForSend(buffer);
    } catch (const CException&) {
        // Sentences longer than 82 bytes are refused by an exception; nothing else may throw.
    }
    return 0;
}
