// The save and load frames of the design files.
#pragma once

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "kdqfile/KDQFileKind.h"
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"
#include "kdqfile/KDQTypes.h"

template <class Body>
void DsgnSaveObjectFile(const StrW& fileName, bool asText, const SDsgnObjectFileKind& kind, Body body,
                        int32_t* error) {
    *error = 0;
    try {
        CKDQFileWriter writer(&fileName, asText ? kKDQModeText : kKDQModeBinary, nullptr, 0, error);
        if (*error == 0 && KDQWriteFileKind(writer, kKDQFileHeaderName, kind.kind, kDsgnObjectFileVersion, error) &&
            body(static_cast<IKDQFileWriter*>(&writer), error))
            writer.Finish(error);
        else
            writer.Discard();
    } catch (const CException& exception) {
        *error = exception.GetCode() ? exception.GetCode() : kErrorFileFormat;
    }
}

// The reading of DsgnLoadObjectFile and DsgnLoadObjectStream after the reader was made.
template <class Read>
void DsgnRunObjectRead(CKDQFileReader& reader, Read& read, int32_t* error) {
    if (*error == 0)
        read(reader);
}

template <class Read>
void DsgnLoadObjectFile(const StrW& fileName, bool refuseText, Read read, int32_t* error) {
    *error = 0;
    try {
        CKDQFileReader reader(&fileName, refuseText, nullptr, 0, error);
        DsgnRunObjectRead(reader, read, error);
    } catch (const CException& exception) {
        *error = exception.GetCode() ? exception.GetCode() : kErrorFileFormat;
    }
}

template <class Read>
void DsgnLoadObjectStream(CStream* source, const StrW& folder, bool refuseText, Read read, int32_t* error) {
    *error = 0;
    try {
        CKDQFileReader reader(source, folder, refuseText, nullptr, 0, error);
        DsgnRunObjectRead(reader, read, error);
    } catch (const CException& exception) {
        *error = exception.GetCode() ? exception.GetCode() : kErrorFileFormat;
    }
}

// The header keys into a header object (IDsgnFloaterFileHeader or IDsgnWindTurbineFileHeader), whose
// FileVersion becomes 1.0.0.0.
template <class Header>
void DsgnReadObjectFileHeaderInto(CKDQFileReader& reader, const SDsgnObjectFileKind& kind, Header* header,
                                  int32_t* error) {
    SDsgnObjectFileHeader values;
    if (!DsgnReadObjectFileHeader(reader, kind, &values, error))
        return;
    header->SetFileVersion(kDsgnObjectFileVersion);
    header->SetGUID(&values.guid);
    header->SetVersion(values.version);
    header->SetNames(&values.names);
    header->SetDescriptions(&values.descriptions);
}
