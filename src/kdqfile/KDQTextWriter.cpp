// CKDQFileWriter: value texts of the text variant.
#include "kdqfile/KDQFileWriter.h"

bool CKDQFileWriter::TxtWriteValue(uint8_t, const void*, int32_t* error) {
    return Fail61(u"Text bodies are not writable by this build.", error);
}
bool CKDQFileWriter::TxtWriteArrayValues(uint8_t, int32_t, const void*, int32_t* error) {
    return Fail61(u"Text bodies are not writable by this build.", error);
}
bool CKDQFileWriter::WriteStructValue(const SKDQStructDef& def, const void* record, int32_t* error) {
    if (mode == kKDQModeText)
        return Fail61(u"Text bodies are not writable by this build.", error);
    return Put(record, def.size, error);
}
bool CKDQFileWriter::WriteStructArrayValues(const SKDQStructDef& def, int32_t count, const void* records,
                                            int32_t* error) {
    *error = 0;
    if (mode == kKDQModeText)
        return Fail61(u"Text bodies are not writable by this build.", error);
    return Put(records, int64_t(count) * def.size, error);
}
