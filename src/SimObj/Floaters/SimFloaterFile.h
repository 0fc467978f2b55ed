// The floater file ".mvflt": header values, the "CSimFloater" object with its frame values, anchor,
// anchor line, waterline box, meshes and collision spheres.
#pragma once

#include "foundation/containers/StrWList.h"
#include "foundation/core/Object.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CKDQFileReader;
class CSimFloater;
class CSimFrame;
class IKDQFileReader;
class IKDQFileWriter;

extern const char16_t kFloaterFileKind[];
inline constexpr uint32_t kFloaterFileVersion = 0x01000000;
// "Names" and "Descriptions": entry 0 the default text, entries 1 to 8 the language ids 1 to 8.
inline constexpr int32_t kFloaterTextEntries = 9;

// Anchor modes of the loader.
inline constexpr int32_t kFloaterAnchorAsFile = 0, kFloaterAnchorNever = 1, kFloaterAnchorAlways = 2;

class CFloaterFileHeader : public CObject {
public:
    void SetDescriptions(const CStrWList<void>& list) {
        Descriptions.SetCount(0);
        Descriptions.AddList(list);
    }
    void SetNames(const CStrWList<void>& list) {
        Names.SetCount(0);
        Names.AddList(list);
    }

    CStrWList<void> Descriptions;
    uint32_t FileVersion = 0;
    GUID guid = {};
    CStrWList<void> Names;
    uint32_t FloaterVersion = 0;
};

// What the writer reads of a floater design.
class IFloaterDesignSource {
public:
    virtual ~IFloaterDesignSource() = default;
    virtual const GUID* GetGUID() = 0;
    virtual const StrW* GetName() = 0;
    virtual const SDouble4x4* GetMatrix() = 0;
    virtual int32_t GetFaceCount() = 0;
    virtual bool GetHasAnchor() = 0;
    virtual bool GetShowAnchorLine() = 0;
    virtual const StrW* GetTextureFileName() = 0;
    virtual float GetTextureRepeat() = 0;
    virtual void GetWaterlineArea(float* xMin, float* xMax, float* yMin, float* yMax) = 0;
    // The simulation frame whose mesh visuals and collision spheres are written.
    virtual CSimFrame* GetSimFrame() = 0;
};

// encodedOnly refuses the text form. anchorMode: kFloaterAnchor*. On an error the floater keeps what
// was built; the caller discards it.
void SimFloaterLoad(const StrW& fileName, bool encodedOnly, CSimFloater* floater, int32_t anchorMode,
                    int32_t* error);
// From an open reader: "FileHeader", "FileVersion" and the body.
void SimFloaterRead(CKDQFileReader& reader, CSimFloater* floater, int32_t anchorMode, int32_t* error);
void SimFloaterReadBody(IKDQFileReader* reader, CSimFloater* floater, int32_t anchorMode, int32_t* error);
void SimFloaterReadHeader(IKDQFileReader* reader, CFloaterFileHeader* header, int32_t* error);
void SimFloaterReadFloater(IKDQFileReader* reader, CSimFloater* floater, int32_t anchorMode, int32_t* error);

// Written to a temporary name and renamed: a failed save keeps the old file.
void SimFloaterSave(const StrW& fileName, IFloaterDesignSource* design, int32_t* error);
void SimFloaterWriteHeader(IKDQFileWriter* writer, IFloaterDesignSource* design, int32_t* error);
void SimFloaterWriteFloater(IKDQFileWriter* writer, IFloaterDesignSource* design, int32_t* error);

// The nine entries of "Names": entry 0 the name, the others empty; all empty without a name.
void SimObjTextEntries(const StrW* first, CStrWList<void>* list);
