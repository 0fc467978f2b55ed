// The wind-turbine file ".mvwnd": header values and the frame tree turbine, nacelle, hub and blades
// with their meshes, the turbine's collision spheres, the blade parameters and the tip sounds.
#pragma once

#include "foundation/containers/StrWList.h"
#include "foundation/core/Object.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CKDQFileReader;
class CSimFrame;
class CSimHub;
class CSimNacelle;
class CSimVisual;
class CSimWindTurbine;
class IKDQFileWriter;

extern const char16_t kWindTurbineFileKind[];
inline constexpr uint32_t kWindTurbineFileVersion = 0x01000000;

class CWindTurbineFileHeader : public CObject {
public:
    virtual CStrWList<void>* GetDescriptions() { return &Descriptions; }
    virtual uint32_t GetFileVersion() { return FileVersion; }
    virtual const GUID* GetGUID() { return &guid; }
    virtual CStrWList<void>* GetNames() { return &Names; }
    virtual uint32_t GetWindTurbineVersion() { return WindTurbineVersion; }
    virtual void SetDescriptions(const CStrWList<void>& list) {
        Descriptions.SetCount(0);
        Descriptions.AddList(list);
    }
    virtual void SetFileVersion(uint32_t value) { FileVersion = value; }
    virtual void SetGUID(const GUID& value) { guid = value; }
    virtual void SetNames(const CStrWList<void>& list) {
        Names.SetCount(0);
        Names.AddList(list);
    }
    virtual void SetWindTurbineVersion(uint32_t value) { WindTurbineVersion = value; }

    CStrWList<void> Descriptions;
    uint32_t FileVersion = 0;
    GUID guid = {};
    CStrWList<void> Names;
    uint32_t WindTurbineVersion = 0;
};

// What the writer reads of one part of a wind-turbine design.
class IWindTurbineDesignPart {
public:
    virtual ~IWindTurbineDesignPart() = default;
    virtual const StrW* GetName() = 0;
    virtual const GUID* GetGUID() = 0;
    virtual const SDouble4x4* GetMatrix() = 0;
    // The linked simulation frame; null when none.
    virtual CSimFrame* GetSimFrame() = 0;
    virtual int32_t GetMeshCount() = 0;
    virtual const StrW* GetMeshName(int32_t index) = 0;
    virtual const StrW* GetMeshFileName(int32_t index) = 0;
    // The mesh's linked simulation visual; null when none.
    virtual CSimVisual* GetMeshSimVisual(int32_t index) = 0;
};

class IWindTurbineHubSource : public IWindTurbineDesignPart {
public:
    virtual const StrW* GetBladeMeshFileName() = 0;
    virtual float GetBladeRadius() = 0;
    virtual float GetBladeX() = 0;
    virtual int32_t GetBladeCount() = 0;
    virtual IWindTurbineDesignPart* GetBlade(int32_t index) = 0;
    virtual const StrW* GetBladeTipSound(int32_t index) = 0;
};

class IWindTurbineNacelleSource : public IWindTurbineDesignPart {
public:
    // Null when the design has no hub.
    virtual IWindTurbineHubSource* GetHub() = 0;
};

class IWindTurbineDesignSource : public IWindTurbineDesignPart {
public:
    // Null when the design has no nacelle.
    virtual IWindTurbineNacelleSource* GetNacelle() = 0;
};

// On an error the turbine keeps what was built; the caller discards it. A blade mesh that does not
// load gives its code.
void SimWindTurbineLoad(const StrW& fileName, CSimWindTurbine* turbine, int32_t* error);
// From an open reader: "FileHeader", "FileVersion" and the body.
void SimWindTurbineRead(CKDQFileReader& reader, CSimWindTurbine* turbine, int32_t* error);
void SimWindTurbineReadBody(CKDQFileReader* reader, CSimWindTurbine* turbine, int32_t* error);
void SimWindTurbineReadHeader(CKDQFileReader* reader, CWindTurbineFileHeader* header, int32_t* error);
void SimWindTurbineReadTurbine(CKDQFileReader* reader, CSimWindTurbine* turbine, int32_t* error);
void SimWindTurbineReadMeshes(CKDQFileReader* reader, CSimFrame* frame, int32_t* error);
void SimWindTurbineReadNacelle(CKDQFileReader* reader, CSimWindTurbine* turbine, int32_t* error);
void SimWindTurbineReadHub(CKDQFileReader* reader, CSimNacelle* nacelle, int32_t* error);
void SimWindTurbineReadBlades(CKDQFileReader* reader, CSimHub* hub, float bladeX, float bladeRadius,
                              const StrW& bladeMesh, int32_t* error);

// Written to a temporary name and renamed: a failed save keeps the old file.
void SimWindTurbineSave(const StrW& fileName, IWindTurbineDesignSource* design, int32_t* error);
void SimWindTurbineWriteHeader(IKDQFileWriter* writer, IWindTurbineDesignSource* design, int32_t* error);
void SimWindTurbineWriteTurbine(IKDQFileWriter* writer, IWindTurbineDesignSource* design, int32_t* error);
void SimWindTurbineWriteFrame(IKDQFileWriter* writer, IWindTurbineDesignPart* part, int32_t* error);
void SimWindTurbineWriteMeshes(IKDQFileWriter* writer, IWindTurbineDesignPart* part, int32_t* error);
void SimWindTurbineWriteCollision(IKDQFileWriter* writer, IWindTurbineDesignPart* part, int32_t* error);
void SimWindTurbineWriteNacelle(IKDQFileWriter* writer, IWindTurbineNacelleSource* nacelle, int32_t* error);
void SimWindTurbineWriteHub(IKDQFileWriter* writer, IWindTurbineHubSource* hub, int32_t* error);
void SimWindTurbineWriteBlades(IKDQFileWriter* writer, IWindTurbineHubSource* hub, int32_t* error);
