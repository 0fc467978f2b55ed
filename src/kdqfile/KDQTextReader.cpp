// CKDQFileReader: the text body.
#include "kdqfile/KDQFileReader.h"

namespace {
const char16_t kNotYet[] = u"Text bodies are not readable by this build.";
}

void CKDQFileReader::TxtStart() {}
StrW CKDQFileReader::TxtPositionPrefix() const { return StrW(u"Error in line 2, 1: "); }
bool CKDQFileReader::TxtReadValue(const StrW&, uint8_t, void*, int32_t* error) { return Fail(kNotYet, error); }
bool CKDQFileReader::TxtReadArray(const StrW&, uint8_t, int32_t*, void**, int32_t* error) { return Fail(kNotYet, error); }
bool CKDQFileReader::TxtReadStrings(const StrW&, uint8_t, CStrWList<void>*, int32_t* error) { return Fail(kNotYet, error); }
bool CKDQFileReader::TxtReadObjectHeader(StrW*, StrW*, int32_t* error) { return Fail(kNotYet, error); }
bool CKDQFileReader::TxtReadObjectEnd(int32_t* error) { return Fail(kNotYet, error); }
bool CKDQFileReader::TxtReadStructDef(const StrW&, SKDQStructDef**, int32_t* error) { return Fail(kNotYet, error); }
bool CKDQFileReader::TxtReadStruct(const StrW&, const SKDQStructMember*, void*, int32_t* error) { return Fail(kNotYet, error); }
bool CKDQFileReader::TxtReadStructArray(const StrW&, const SKDQStructMember*, int32_t*, void**, int32_t* error) {
    return Fail(kNotYet, error);
}
