// The sail cloth visual: loading, building and handing the template to the sail.
#include "SimObj/Sails/SimSailVisual.h"

#include "SimObj/Parts/SimSails.h"
#include "SimObj/SimBoat.h"

#include "Sim/Frame/SimGeometry.h"
#include "Sim/Mesh/MeshFile.h"
#include "Sim/Mesh/SimMesh.h"

#include "Q3D/Q3DBuffers.h"
#include "Q3D/Q3DDevice.h"
#include "foundation/core/ErrorCodes.h"

#include <cmath>
#include <cstring>

// Loads a sail's cloth mesh, builds the cloth from it and passes the results on to the sail, the
// subclass and the device. Configure reads the file and hands its levels to ConfigureLevels, which
// builds into a local cloth and replaces the current one only after success. From then on the
// order is fixed: index buffer, measures for the sail, the OnClothBuilt hook, then the template
// and segments. The remaining methods answer height, detail and bounds queries from that cloth and
// the sail's state, or manage device buffers for the subclasses.
CSimSailVisual::CSimSailVisual(CSimManager* managerValue, CSimSail* sailValue, CSimBoat* boatValue)
    : CSimVisual(managerValue), sail(sailValue), boat(boatValue) {
    if (sail) {
        // The sail asks for camber depth through this pointer. The telltale pointer is the address
        // of a member, so it stays the same when a later build replaces the cloth's contents.
        sail->templateDepth = this;
        sail->telltales = &cloth.telltales;
    }
}

CSimSailVisual::~CSimSailVisual() {
    ReleaseIndexBuffer();
    delete material;
}

// Without a boat every label is reported as unavailable. A text label needs a non-empty text and
// the flag needs a rectangle of positive width.
SSailLabelSource CSimSailVisual::LabelSource() const {
    SSailLabelSource s{};
    if (!boat)
        return s;
    s.available[kSailLabelSecondText] = boat->secondLabel.length > 0;
    s.available[kSailLabelFirstText] = boat->firstLabel.length > 0;
    const SFloat4& flag = boat->GetLabelRect(kSailLabelFlag);
    s.available[kSailLabelFlag] = flag.z - flag.x > 0;
    for (int32_t t = 0; t < 3; ++t) {
        s.aspect[t] = boat->GetLabelAspect(t);
        s.rect[t] = boat->GetLabelRect(t);
    }
    return s;
}

void CSimSailVisual::Configure(const StrW& name, const CItemArray<SSailLabel>& labels,
                               const CItemArray<SFloat3>& telltalePositions, const SFloat2& size,
                               const SFloat2& sizeLeech, const float texRect[4], int32_t* error) {
    *error = 0;
    // Counted before the name is checked, so a call with an empty name also counts and clears the
    // previous error, though the cloth stays as it was.
    ++configureCount;
    configureError = 0;
    configureProblem.Clear();
    if (name.length == 0)
        return;
    SMeshFileLoaded loaded;
    StrW meshName;
    int32_t transparency = 0;
    MeshFileLoad(name, &meshName, loaded.levels, loaded.materials, &transparency, error);
    if (*error != 0) {
        configureError = *error;
        configureProblem = ErrorToStr(*error);
        return;
    }
    CItemArray<SSailMeshLevel> levels;
    for (int32_t i = 0; i < loaded.levels.count; ++i) {
        CSimMeshLOD* l = loaded.levels[i];
        levels.Add({l->GetVertices(), l->GetVertexCount(), l->GetIndices(), l->GetIndexCount(), l->sizeInPixels});
    }
    CSimMeshMaterial* first = loaded.materials.count > 0 ? loaded.materials[0] : nullptr;
    ConfigureLevels(levels.data, levels.count, first, transparency == 2, labels, telltalePositions, size, sizeLeech,
                    texRect, error);
    configureError = *error;
    // A shape error gets a description drawn from level 0, the other codes their general text.
    if (*error == kErrorSailClothShape && levels.count > 0)
        configureProblem = SailClothShapeProblem(levels[0]);
    else if (*error != 0)
        configureProblem = ErrorToStr(*error);
    // Ownership of the material moves only on success. After an error it still belongs to the
    // loaded list, so the entry must not be taken out, and fileName keeps naming the file of the
    // last successful build.
    if (*error == 0) {
        if (loaded.materials.count > 0)
            loaded.materials.Delete(0); // now the visual's
        fileName = name;
    }
}

void CSimSailVisual::ConfigureLevels(const SSailMeshLevel* levels, int32_t levelCount, CSimMeshMaterial*& newMaterial,
                                     bool transparent, const CItemArray<SSailLabel>& labels,
                                     const CItemArray<SFloat3>& telltalePositions, const SFloat2& size,
                                     const SFloat2& sizeLeech, const float texRect[4], int32_t* error) {
    SSailClothInput input{};
    input.levels = levels;
    input.levelCount = levelCount;
    input.labels = &labels;
    input.telltales = &telltalePositions;
    input.telltaleSize = size;
    input.telltaleSizeLeech = sizeLeech;
    std::memcpy(input.telltaleTexRect, texRect, sizeof input.telltaleTexRect);
    input.labelSource = LabelSource();
    input.steps = ClothSteps();
    SSailCloth built;
    *error = SailClothBuild(input, built);
    // The one error that discards the old cloth. The hook runs here too, with the cleared cloth's
    // positions, so an override must cope with an empty template.
    if (*error == kErrorSailClothTooManyVertices) {
        cloth.Clear();
        ReleaseIndexBuffer();
        OnClothBuilt(cloth.templatePositions);
    }
    if (*error != 0)
        return;

    // Nothing of the visual has changed up to here unless there were too many vertices, so other
    // failures leave the previous cloth and material in use.
    cloth.Take(built);
    telltaleSize = size;
    telltaleSizeLeech = sizeLeech;
    std::memcpy(telltaleTexRect, texRect, sizeof telltaleTexRect);
    renderFlags = transparent ? 4 : 1;
    delete material;
    material = newMaterial;
    // Clearing the caller's pointer marks the handover; from here on the destructor or the next
    // successful build deletes the material.
    newMaterial = nullptr;
    if (material)
        material->SetDevice(manager ? manager->GetDevice() : nullptr);
    // Made before the hook runs, so that an override finds a buffer that matches the new cloth and
    // can rewrite its indices.
    CreateIndexBuffer();

    if (sail) {
        const SSailClothMeasure& m = cloth.measure;
        sail->clew = m.clew;
        sail->head = m.head;
        sail->luffTop = m.luffTop;
        sail->footLength = m.footLength;
        sail->height = m.height;
        sail->leechAngle = m.leechAngle;
    }
    OnClothBuilt(cloth.templatePositions);
    if (sail) {
        sail->SetTemplate(cloth.templatePositions, cloth.outline);
        // Segments are refreshed at once only for a sail whose frame has started, and after
        // SetTemplate, so that they work from the new template.
        if (sail->flags & kFrameStarted)
            sail->UpdateSegments();
    }
    MarkChanged();
}

// The template argument is ignored here and in GetDepthAtHeight; both answer from the visual's own
// cloth.
void CSimSailVisual::GetOutlineAtHeight(const CItemArray<SFloat3>&, float h, SFloat3& aft, SFloat3& fore) {
    SailClothOutlineAtHeight(cloth, h, aft, fore);
}

float CSimSailVisual::GetDepthAtHeight(const CItemArray<SFloat3>&, float h) { return SailClothDepthAtHeight(cloth, h); }

int32_t CSimSailVisual::SelectLOD(float sizeInPixels) {
    return SailClothSelectLOD(cloth, sizeInPixels, sail ? sail->hoisted : 0.0f);
}

// The radius is half the diagonal of the visible rectangle: 3 by 4 gives a radius of 2.5 and a
// smaller side of 3. Without a sail all are zero.
void CSimSailVisual::CalcBounds(SFloat3& centre, float& radius, float& smaller) {
    const float a = sail ? sail->visibleWidth : 0.0f, b = sail ? sail->visibleHeight : 0.0f;
    centre = sail ? sail->visibleCentre : SFloat3{0, 0, 0};
    radius = 0.5f * std::sqrt(a * a + b * b);
    smaller = std::min(a, b);
}

// The caller's pointer is cleared in every case, so releasing twice does nothing the second time.
void CSimSailVisual::ReleaseVertexBuffer(CQ3DVertexBuffer*& buffer) {
    CQ3DDevice* device = manager ? manager->GetDevice() : nullptr;
    if (device && buffer)
        device->bufferManager->ReleaseBuffer(buffer);
    buffer = nullptr;
}

CQ3DVertexBuffer* CSimSailVisual::CreateVertexBuffer(int32_t count, int32_t stride, bool dynamic) {
    CQ3DDevice* device = manager ? manager->GetDevice() : nullptr;
    if (!device || count <= 0)
        return nullptr;
    return device->bufferManager->CreateVertexBuffer(uint32_t(count), uint32_t(stride), dynamic);
}

void CSimSailVisual::ReleaseIndexBuffer() {
    CQ3DDevice* device = manager ? manager->GetDevice() : nullptr;
    if (device && indexBuffer)
        device->bufferManager->ReleaseBuffer(indexBuffer);
    indexBuffer = nullptr;
}

void CSimSailVisual::CreateIndexBuffer() {
    ReleaseIndexBuffer();
    CQ3DDevice* device = manager ? manager->GetDevice() : nullptr;
    if (!device || cloth.indices.count == 0)
        return;
    indexBuffer = device->bufferManager->CreateIndexBuffer(uint32_t(cloth.indices.count), D3DFMT_INDEX16, false);
    // The wrapper can exist without a device buffer behind it. It is then kept but not filled, and
    // later writers have to test for this as well.
    if (!indexBuffer->buffer)
        return;
    // Two bytes an index, to match D3DFMT_INDEX16.
    std::memcpy(indexBuffer->buffer->Lock(0, 0, 0), cloth.indices.data, size_t(cloth.indices.count) * 2);
    indexBuffer->buffer->Unlock();
}

// Unlike the buffer helpers, this needs a manager with a device. Stream 0 carries the vertices and
// stream 1 the segment data, an order the vertex layout used for drawing has to match.
CSimSailVisual::SDrawView CSimSailVisual::BindForDraw(CQ3DVertexBuffer* vertexStream, CQ3DVertexBuffer* segmentStream,
                                                      const SViewDrawContext* context, int32_t pass) {
    CQ3DDevice* device = manager->GetDevice();
    device->SetIndices(indexBuffer);
    device->SetStreamSource(vertexStream, 0);
    device->SetStreamSource(segmentStream, 1);
    SDrawView view;
    SimCalcRenderMatrices(&view.objToCamera, &view.cameraPos, &view.dirFromLight, context, pass, frame);
    return view;
}
