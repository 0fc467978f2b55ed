// The sails' cloth visuals: the cloth mesh file, translucency, labels and telltales of a sail, each
// change rebuilding the simulated cloth at once. The jib and mainsail, the gennaker and the spinnaker
// each have their own kind; they share all their work.
#pragma once

#include "foundation/containers/ItemArray.h"
#include "foundation/text/StrW.h"
#include "korvanel/DsgnBoat.hpp"

#include <cstdint>

class CDsgnFrame;
class CSimSailVisual;

// The work of a cloth visual. The document it marks is its owning sail's.
class CDsgnClothVisualCore {
public:
    // takeSimValues: start with the simulated cloth's translucency and mesh file name (jib and
    // mainsail); otherwise with 0 and no file. sim may be null: nothing is rebuilt then.
    CDsgnClothVisualCore(CDsgnFrame* owner, CSimSailVisual* sim, bool takeSimValues);

    const StrW* GetFileName() { return &fileName; }
    const StrW* GetName() { return &name; }
    const StrW* GetSourceFileName() { return &sourceFileName; }
    // Each name that is another text object replaces the held one; then the cloth is rebuilt.
    void SetFileNames(const StrW* file, const StrW* source, int32_t* error);
    // The simulated cloth keeps its own name.
    void SetName(const StrW* value);

    void AddLabel(const SFloat2* pos, const SFloat4* color, float height, float rotation, float side, int32_t type,
                  int32_t align, int32_t* error);
    void AddTelltale(const SFloat3* pos, int32_t* error);
    void DeleteLabel(int32_t index, int32_t* error);
    void DeleteTelltale(int32_t index, int32_t* error);
    float GetTranslucency() { return translucency; }
    const SSailLabel* GetLabel(int32_t index);
    int32_t GetLabelCount() { return labels.count; }
    const SFloat3* GetTelltale(int32_t index);
    int32_t GetTelltaleCount() { return telltales.count; }
    const SFloat2* GetTelltaleSize() { return &size; }
    const SFloat2* GetTelltaleSizeLeech() { return &sizeLeech; }
    const float* GetTelltaleTexRect() { return texRect; }
    void SetTranslucency(float value);
    void SetLabel(const SSailLabel* label, int32_t index, int32_t* error);
    void SetTelltale(const SFloat3* pos, int32_t index, int32_t* error);
    void SetTelltaleSize(const SFloat2* value, int32_t* error);
    void SetTelltaleSizeLeech(const SFloat2* value, int32_t* error);
    void SetTelltaleTexRect(float upperLeftX, float upperLeftY, float lowerRightX, float lowerRightY, int32_t* error);

    // While a file is read: the rebuilds that telltales and labels ask for wait for EndDeferred, which
    // makes one rebuild when any was asked for and answers its code.
    void BeginDeferred() { deferring = true; }
    void EndDeferred(int32_t* error);
    CSimSailVisual* SimVisual() const { return sim; }
    // Builds the simulated cloth again from its file, as a simulator will: 0 (also without a file), or
    // the build's code with *problem saying what is wrong with the file.
    int32_t Rebuild(StrW* problem);
    // The last build's code and what was wrong; 0 and empty without a file.
    int32_t LastBuildError(StrW* problem) const;
    // The labels as the simulated cloth received them: a type or alignment outside 0..2 replaced.
    const CItemArray<SSailLabel>& SimLabels() const { return simLabels; }

private:
    void Reconfigure(int32_t* error);
    // The simulated copy of the labels, then a rebuild.
    void RebuildSimLabels(int32_t* error);
    void Modified();

    CDsgnFrame* owner;
    CSimSailVisual* sim; // the simulated sail's; not owned
    StrW name;
    StrW fileName;
    StrW sourceFileName;
    float translucency = 0;
    CItemArray<SSailLabel> labels;
    CItemArray<SSailLabel> simLabels;
    CItemArray<SFloat3> telltales;
    SFloat2 size = {0, 0};
    SFloat2 sizeLeech = {0, 0};
    float texRect[4] = {0, 0, 0, 0};
    bool deferring = false;
    bool deferredRebuild = false;
};

// A cloth visual as the host sees it.
template <typename I>
class TDsgnClothVisualFace final : public I, public CDsgnClothVisualCore {
    using Core = CDsgnClothVisualCore;

public:
    using CDsgnClothVisualCore::CDsgnClothVisualCore;

    const StrW* GetFileName() override { return Core::GetFileName(); }
    const StrW* GetName() override { return Core::GetName(); }
    const StrW* GetSourceFileName() override { return Core::GetSourceFileName(); }
    void SetFileNames(const StrW* file, const StrW* source, int32_t* error) override {
        Core::SetFileNames(file, source, error);
    }
    void SetName(const StrW* value) override { Core::SetName(value); }
    void AddLabel(const SFloat2* pos, const SFloat4* color, float height, float rotation, float side, int32_t type,
                  int32_t align, int32_t* error) override {
        Core::AddLabel(pos, color, height, rotation, side, type, align, error);
    }
    void AddTelltale(const SFloat3* pos, int32_t* error) override { Core::AddTelltale(pos, error); }
    void DeleteLabel(int32_t index, int32_t* error) override { Core::DeleteLabel(index, error); }
    void DeleteTelltale(int32_t index, int32_t* error) override { Core::DeleteTelltale(index, error); }
    float GetTranslucency() override { return Core::GetTranslucency(); }
    const SSailLabel* GetLabel(int32_t index) override { return Core::GetLabel(index); }
    int32_t GetLabelCount() override { return Core::GetLabelCount(); }
    const SFloat3* GetTelltale(int32_t index) override { return Core::GetTelltale(index); }
    int32_t GetTelltaleCount() override { return Core::GetTelltaleCount(); }
    const SFloat2* GetTelltaleSize() override { return Core::GetTelltaleSize(); }
    const SFloat2* GetTelltaleSizeLeech() override { return Core::GetTelltaleSizeLeech(); }
    const float* GetTelltaleTexRect() override { return Core::GetTelltaleTexRect(); }
    void SetTranslucency(float value) override { Core::SetTranslucency(value); }
    void SetLabel(const SSailLabel* label, int32_t index, int32_t* error) override {
        Core::SetLabel(label, index, error);
    }
    void SetTelltale(const SFloat3* pos, int32_t index, int32_t* error) override {
        Core::SetTelltale(pos, index, error);
    }
    void SetTelltaleSize(const SFloat2* value, int32_t* error) override { Core::SetTelltaleSize(value, error); }
    void SetTelltaleSizeLeech(const SFloat2* value, int32_t* error) override {
        Core::SetTelltaleSizeLeech(value, error);
    }
    void SetTelltaleTexRect(float upperLeftX, float upperLeftY, float lowerRightX, float lowerRightY,
                            int32_t* error) override {
        Core::SetTelltaleTexRect(upperLeftX, upperLeftY, lowerRightX, lowerRightY, error);
    }
};

using CDsgnSailVisual = TDsgnClothVisualFace<IDsgnSailVisual>;
using CDsgnGennakerVisual = TDsgnClothVisualFace<IDsgnGennakerVisual>;
using CDsgnSpinnakerVisual = TDsgnClothVisualFace<IDsgnSpinnakerVisual>;
