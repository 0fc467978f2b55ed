// Reading and writing the floater file.
#include "SimObj/Floaters/SimFloaterFile.h"

#include "SimObj/BoatFile/BoatFile.h"
#include "SimObj/Floaters/SimFloater.h"
#include "SimObj/Parts/SimRope.h"

#include "Sim/Frame/SimFrame.h"
#include "foundation/core/ErrorCodes.h"
#include "kdqfile/KDQFileKind.h"
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"
#include "kdqfile/KDQKindSave.h"
#include "korvanel/KDQFile.hpp"

// Loads a floater from a KDQ file and saves a floater design in the same layout. Loading checks
// the file kind and version, reads the header values, then fills the floater object; saving writes
// the same parts in the same order, so a change to one side needs the same change on the other.
// Errors travel through the error pointer, and a later stage starts only while it is zero.
const char16_t kFloaterFileKind[] = u"Mervale KDQ Float";

void SimObjTextEntries(const StrW* first, CStrWList<void>* list) {
    // Cleared first, so a list used before still ends with exactly nine entries.
    list->SetCount(0);
    for (int32_t i = 0; i < kFloaterTextEntries; ++i)
        list->Add(i == 0 && first ? *first : StrW(), nullptr);
}

void SimFloaterLoad(const StrW& fileName, bool encodedOnly, CSimFloater* floater, int32_t anchorMode,
                    int32_t* error) {
    *error = 0;
    // The reader reports a failure through error, so that is tested before the first read.
    CKDQFileReader reader(&fileName, encodedOnly, nullptr, 0, error);
    if (*error == 0)
        SimFloaterRead(reader, floater, anchorMode, error);
}

void SimFloaterRead(CKDQFileReader& reader, CSimFloater* floater, int32_t anchorMode, int32_t* error) {
    uint32_t version = 0;
    // The range 0 to 0xFFFFFFFF lets each version number through; the exact test comes below and
    // sets its own error code.
    if (!KDQReadFileKind(reader, kKDQFileHeaderName, kFloaterFileKind, 0, 0xFFFFFFFFu, &version, error))
        return;
    // One version only: newer and older ones alike are unknown.
    if (version != kFloaterFileVersion) {
        *error = kErrorKDQVersionUnknown;
        return;
    }
    SimFloaterReadBody(&reader, floater, anchorMode, error);
}

void SimFloaterReadBody(IKDQFileReader* reader, CSimFloater* floater, int32_t anchorMode, int32_t* error) {
    // The header is read to move past its values and is dropped on return; the floater's name and
    // GUID come from its own frame record.
    CFloaterFileHeader header;
    SimFloaterReadHeader(reader, &header, error);
    if (*error == 0)
        SimFloaterReadFloater(reader, floater, anchorMode, error);
}

void SimFloaterReadHeader(IKDQFileReader* reader, CFloaterFileHeader* header, int32_t* error) {
    *error = 0;
    CStrWList<void> names, descriptions;
    // The GUID and FloaterVersion are filled as they are read, but both text lists reach the
    // header only after all four reads succeed.
    if (!reader->ReadGUID(u"GUID", &header->guid, error) ||
        !reader->ReadVersion(u"FloaterVersion", &header->FloaterVersion, error) ||
        !reader->ReadStrArray(u"Names", &names, error) || !reader->ReadStrArray(u"Descriptions", &descriptions, error))
        return;
    header->FileVersion = kFloaterFileVersion;
    header->SetNames(names);
    header->SetDescriptions(descriptions);
}

void SimFloaterReadFloater(IKDQFileReader* reader, CSimFloater* floater, int32_t anchorMode, int32_t* error) {
    *error = 0;
    StrW name, texture;
    GUID guid;
    SDouble4x4 matrix0;
    int32_t faceCount;
    uint8_t hasAnchor, showLine;
    float repeat, xMax, xMin, yMax, yMin;
    // Each chain of reads stops at the first failure, so the uninitialised locals are used only
    // after they have been filled.
    if (!reader->ReadObjectBegin(u"CSimFloater", error) ||
        !SimBoatReadFrameRecord(reader, &name, &guid, &matrix0, error))
        return;
    // The owner places the floater: "Matrix0" is not applied.
    floater->SetName(&name);
    floater->SetGUID(&guid);
    if (!reader->ReadInt32(u"FaceCount", &faceCount, error) || !reader->ReadBool(u"HasAnchor", &hasAnchor, error) ||
        !reader->ReadBool(u"ShowAnchorLine", &showLine, error) ||
        !reader->ReadFileLink(u"TextureFileName", &texture, error) ||
        !reader->ReadFloat(u"TextureRepeat", &repeat, error) || !reader->ReadFloat(u"WaterlineXMax", &xMax, error) ||
        !reader->ReadFloat(u"WaterlineXMin", &xMin, error) || !reader->ReadFloat(u"WaterlineYMax", &yMax, error) ||
        !reader->ReadFloat(u"WaterlineYMin", &yMin, error))
        return;
    // The mode outranks the file: Never turns a stored true into false, Always turns a stored
    // false into true, and other modes keep the stored value.
    floater->HasAnchor = anchorMode == kFloaterAnchorNever    ? false
                         : anchorMode == kFloaterAnchorAlways ? true
                                                              : hasAnchor != 0;
    // The line needs both the file's flag and the anchor as decided above, so Never also drops a
    // line that the file shows. When CreateAnchor returns null, the floater loads without a line.
    if (showLine && floater->HasAnchor && floater->CreateAnchor()) {
        CSimRope* rope = floater->Anchor->Rope;
        rope->SetFaceCount(faceCount);
        rope->textureFileName = texture;
        rope->textureRepeat = repeat;
    }
    floater->SetWaterlineArea(xMin, xMax, yMin, yMax);
    if (!reader->RegisterObject(floater, error))
        return;
    // Success is judged by error from here, and the object end is read only when meshes and
    // collision have both succeeded.
    SimBoatReadMeshes(reader, floater, error);
    if (*error == 0)
        SimBoatReadCollision(reader, floater, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

void SimFloaterSave(const StrW& fileName, IFloaterDesignSource* design, int32_t* error) {
    KDQSaveKind(
        fileName, kFloaterFileKind, kFloaterFileVersion,
        [design](IKDQFileWriter* writer, int32_t* e) {
            // Header first, then floater, the order in which SimFloaterReadBody reads them; a
            // failed header skips the floater.
            SimFloaterWriteHeader(writer, design, e);
            if (*e == 0)
                SimFloaterWriteFloater(writer, design, e);
        },
        error);
}

void SimFloaterWriteHeader(IKDQFileWriter* writer, IFloaterDesignSource* design, int32_t* error) {
    *error = 0;
    CStrWList<void> names, descriptions;
    // Only the default name comes from the design; the descriptions get nine empty entries, so the
    // reader still finds both lists.
    SimObjTextEntries(design->GetName(), &names);
    SimObjTextEntries(nullptr, &descriptions);
    // The design has no version of its own.
    writer->WriteGUID(u"GUID", design->GetGUID(), error) && writer->WriteVersion(u"FloaterVersion", 0, error) &&
        writer->WriteStrArray(u"Names", &names, error) && writer->WriteStrArray(u"Descriptions", &descriptions, error);
}

void SimFloaterWriteFloater(IKDQFileWriter* writer, IFloaterDesignSource* design, int32_t* error) {
    *error = 0;
    const StrW floaterClass(u"CSimFloater");
    float xMin, xMax, yMin, yMax;
    design->GetWaterlineArea(&xMin, &xMax, &yMin, &yMax);
    CSimFrame* frame = design->GetSimFrame();
    if (!writer->WriteObjectBegin(design, &floaterClass, error))
        return;
    // The matrix is written although SimFloaterReadFloater does not apply it.
    SimBoatWriteFrameRecord(writer, design->GetName(), design->GetGUID(), design->GetMatrix(), error);
    if (*error != 0 || !writer->WriteInt32(u"FaceCount", design->GetFaceCount(), error) ||
        !writer->WriteBool(u"HasAnchor", design->GetHasAnchor(), error) ||
        !writer->WriteBool(u"ShowAnchorLine", design->GetShowAnchorLine(), error) ||
        !writer->WriteFileLink(u"TextureFileName", design->GetTextureFileName(), error) ||
        !writer->WriteFloat(u"TextureRepeat", design->GetTextureRepeat(), error) ||
        !writer->WriteFloat(u"WaterlineXMax", xMax, error) || !writer->WriteFloat(u"WaterlineXMin", xMin, error) ||
        !writer->WriteFloat(u"WaterlineYMax", yMax, error) || !writer->WriteFloat(u"WaterlineYMin", yMin, error))
        return;
    SimBoatWriteMeshes(writer, frame, error);
    if (*error == 0)
        SimBoatWriteCollision(writer, frame, error);
    if (*error == 0)
        writer->WriteObjectEnd(error);
}
