// CDsgnRope: a rope through points fastened on design parts, with its cross section, material and
// tube visual. Point, cross-section and texture edits reach the simulated rope at once; the material
// stays here for the exported physics file. Sheets and the traveler build on it.
#pragma once

#include "SimDsgn/Frame/DsgnRootFrame.h"

#include "foundation/containers/ItemArray.h"
#include "korvanel/DsgnBoat.hpp"

class CSimRope;
class CSimRopeVisual;

// The rope's tube. It is the rope's own, not one of the frame's visuals, so it never counts as a mesh.
class CDsgnRopeVisual final : public IDsgnRopeVisual {
public:
    CDsgnRopeVisual(CDsgnFrame* owner, CSimRopeVisual* sim);

    const StrW* GetFileName() override { return &fileName; }
    const StrW* GetName() override { return &name; }
    const StrW* GetSourceFileName() override { return &sourceFileName; }
    // Stores both names; loads nothing.
    void SetFileNames(const StrW* file, const StrW* source, int32_t* error) override;
    // Renames no simulated visual.
    void SetName(const StrW* value) override;
    const StrW* GetTextureFileName() override { return &textureFileName; }
    float GetTextureRepeat() override { return textureRepeat; }
    // Always reloads the texture, also for the same name.
    void SetTextureFileName(const StrW* value) override;
    void SetTextureRepeat(float value) override;

private:
    CDsgnFrame* owner;
    CSimRopeVisual* sim; // on the sim rope; null when the rope has none
    StrW name;
    StrW fileName;
    StrW sourceFileName;
    StrW textureFileName;
    float textureRepeat = 1.0f;
};

// The rope's work. Each point enters the rope once into its frame's attached-rope list; a frame that
// dies tells the ropes listed there (DropFrame), which delete their points on it first.
class CDsgnRopeCore : public CDsgnFrame, public IDsgnFrameHolder {
public:
    CDsgnRopeCore(CDsgnFrame* parent, CSimRope* sim, const GUID& guid);
    // Takes the rope out of its points' frames; the simulated rope is the boat's.
    ~CDsgnRopeCore() override;

    // The rope as the attached-rope lists hold it: its host interface.
    virtual CObject* ListEntry() = 0;

    SDsgnRopePoint* AddPoint(IDsgnFrame* frame, const SFloat3* pos, int32_t segmentCount);
    SDsgnRopePoint* AddPointFixed(IDsgnFrame* frame, const SFloat3* pos, int32_t segmentCount, float lTotal);
    void ClearPoints();
    virtual void DeletePoint(int32_t index);
    float GetEFactor() { return eFactor; }
    int32_t GetFaceCount() { return faceCount; }
    float GetMatE() { return matE; }
    const StrW* GetMatName() { return &matName; }
    float GetMatStrainMax() { return matStrainMax; }
    float GetMatStressMax() { return matStressMax; }
    SDsgnRopePoint* GetPoint(int32_t index);
    int32_t GetPointCount() { return points.count; }
    float GetRadius() { return radius; }
    float GetRopeLen() { return ropeLen; }
    IDsgnRopeVisual* GetVisual() { return visual; }
    virtual SDsgnRopePoint* InsertPoint(int32_t index, IDsgnFrame* frame, const SFloat3* pos, int32_t segmentCount);
    void SetEFactor(float value);
    void SetFaceCount(int32_t value);
    void SetMatE(float value);
    void SetMatName(const StrW* value);
    void SetMatStrainMax(float value);
    void SetMatStressMax(float value);
    void SetPointFixed(int32_t index, bool fixed);
    SDsgnRopePoint* SetPointFrame(int32_t index, IDsgnFrame* frame);
    void SetPointLTotal(int32_t index, float value);
    void SetPointPos(int32_t index, const SFloat3* pos);
    void SetPointSegmentCount(int32_t index, int32_t value);
    void SetRadius(float value);
    void SetRopeLen(float value);

    void DropFrame(CDsgnFrame* frame) override;
    CSimRope* SimRope() const;
    // The design frame a point is fastened to.
    CDsgnFrame* PointFrame(int32_t index) const { return pointFrames[index]; }
    // A frame a point may be fastened to: a part of this rope's document with a simulated twin that
    // lives as long as the part. Null for any other.
    CDsgnFrame* PointFrameFor(IDsgnFrame* frame) const;

private:
    SDsgnRopePoint* PutPoint(int32_t index, CDsgnFrame* frame, const SFloat3& pos, int32_t segmentCount,
                             float lTotal, bool fixed);
    // Laid out again; a jib on this stay follows.
    void Layout();
    // False while the document is being torn down: the simulated boat is gone then.
    bool SimLive() const;
    CObject* Entry();

    float eFactor = 1.0f;
    int32_t faceCount;
    float matE = 3.9e8f; // Pa
    StrW matName{u"Manilla"};
    float matStrainMax = 0.16f;
    float matStressMax = 1.01e8f; // Pa
    float radius;                 // m
    float ropeLen;                // m
    CDsgnRopeVisual* visual;      // owned
    CItemArray<SDsgnRopePoint> points;
    CItemArray<CDsgnFrame*> pointFrames; // beside points: the frame of each as a design frame
    CObject* entry = nullptr;            // ListEntry, kept for the destructor
};

// The rope's host interface I on top of the rope's work Core.
template <typename I, typename Core = CDsgnRopeCore>
class TDsgnRopeFace : public TDsgnFrameFace<I, Core> {
public:
    using TDsgnFrameFace<I, Core>::TDsgnFrameFace;

    CObject* ListEntry() override { return static_cast<I*>(this); }
    SDsgnRopePoint* AddPoint(IDsgnFrame* frame, const SFloat3* pos, int32_t segmentCount) override {
        return Core::AddPoint(frame, pos, segmentCount);
    }
    SDsgnRopePoint* AddPointFixed(IDsgnFrame* frame, const SFloat3* pos, int32_t segmentCount, float lTotal) override {
        return Core::AddPointFixed(frame, pos, segmentCount, lTotal);
    }
    void ClearPoints() override { Core::ClearPoints(); }
    void DeletePoint(int32_t index) override { Core::DeletePoint(index); }
    float GetEFactor() override { return Core::GetEFactor(); }
    int32_t GetFaceCount() override { return Core::GetFaceCount(); }
    float GetMatE() override { return Core::GetMatE(); }
    const StrW* GetMatName() override { return Core::GetMatName(); }
    float GetMatStrainMax() override { return Core::GetMatStrainMax(); }
    float GetMatStressMax() override { return Core::GetMatStressMax(); }
    SDsgnRopePoint* GetPoint(int32_t index) override { return Core::GetPoint(index); }
    int32_t GetPointCount() override { return Core::GetPointCount(); }
    float GetRadius() override { return Core::GetRadius(); }
    float GetRopeLen() override { return Core::GetRopeLen(); }
    IDsgnRopeVisual* GetVisual() override { return Core::GetVisual(); }
    SDsgnRopePoint* InsertPoint(int32_t index, IDsgnFrame* frame, const SFloat3* pos, int32_t segmentCount) override {
        return Core::InsertPoint(index, frame, pos, segmentCount);
    }
    void SetEFactor(float value) override { Core::SetEFactor(value); }
    void SetFaceCount(int32_t value) override { Core::SetFaceCount(value); }
    void SetMatE(float value) override { Core::SetMatE(value); }
    void SetMatName(const StrW* value) override { Core::SetMatName(value); }
    void SetMatStrainMax(float value) override { Core::SetMatStrainMax(value); }
    void SetMatStressMax(float value) override { Core::SetMatStressMax(value); }
    void SetPointFixed(int32_t index, bool fixed) override { Core::SetPointFixed(index, fixed); }
    SDsgnRopePoint* SetPointFrame(int32_t index, IDsgnFrame* frame) override { return Core::SetPointFrame(index, frame); }
    void SetPointLTotal(int32_t index, float value) override { Core::SetPointLTotal(index, value); }
    void SetPointPos(int32_t index, const SFloat3* pos) override { Core::SetPointPos(index, pos); }
    void SetPointSegmentCount(int32_t index, int32_t value) override { Core::SetPointSegmentCount(index, value); }
    void SetRadius(float value) override { Core::SetRadius(value); }
    void SetRopeLen(float value) override { Core::SetRopeLen(value); }
};

// The backstay, the jib stay and the free ropes.
class CDsgnRope final : public TDsgnRopeFace<IDsgnRope> {
public:
    using TDsgnRopeFace::TDsgnRopeFace;
};
