// CDEM: the editable elevation model, float32 heights with flags under a calibration.
#pragma once

#include "korvanel/Grid.hpp"

#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"
#include "geodesy/Calibration.h"

#include <cstdint>

inline constexpr int32_t kErrorMeshHasNoData = 0x110001;

class CDEM : public IDEM {
public:
    CDEM() = default;
    ~CDEM() override;

    void AddHeight(float delta, bool selectedOnly) override;
    void Assign(IDEM* source, bool withTexts) override;
    // Every record is written, also the last column's and row's (towards the sample before them).
    void CalcInterpolation(SDEMInterpolation* coefficients) override;
    void CreateMesh(IDEMMesh* mesh, bool wgs84, int32_t* error) override;
    // A rectangle that leaves the model is refused with 0x1001f.
    void CopyRegionTo(IDEM* target, const SGridRect* rect, int32_t* error) override;
    void DrawToBmp(KvBmp32* bitmap, int32_t offset, IDEMColorTable* table, bool interpolate, int32_t* error) override;
    void FillNoData() override;
    KvGeodeticCalibration* GetCalibration() override;
    SDEMSample* GetSample(int32_t x, int32_t y) override;
    int32_t GetWidth() override { return width; }
    int32_t GetSampleCount() override { return count; }
    const StrW* GetDescription() override { return &description; }
    // The row curve plus the column curve less the sample's height: exact at the samples and on
    // planes. NaN outside the model.
    float GetInterpolatedHeight(const SDouble2* point, const SDEMInterpolation* coefficients) override;
    bool IsModified() override { return modified; }
    const StrW* GetName() override { return &name; }
    int32_t GetHeight() override { return height; }
    void GetStatistics(SDEMStatistics* statistics) override;
    void LoadFromGridFile(IGridFile* file, const SGridRect* rect, int32_t* error) override;
    void Resample(IDEM* target, int32_t width, int32_t height, int32_t* error) override;
    void SaveToGridFile(const StrW* fileName, int32_t* error) override;
    void SaveToFile(const StrW* fileName, bool horizontal, int32_t* error) override;
    void SelectAll(bool select) override;
    void SelectRange(bool select, float minimum, float maximum) override;
    void SelectFlood(bool select, int32_t x, int32_t y, float tolerance) override;
    void SetCalibration(KvGeodeticCalibration* calibration) override;
    void SetSample(int32_t x, int32_t y, float height, bool noData, bool unknown) override;
    void SetSampleByIndex(int32_t index, float height, bool noData, bool unknown) override;
    void SetAll(float height, bool noData, bool selectedOnly) override;
    void SetDescription(const StrW* text) override;
    void SetModified(bool flag) override { modified = flag; }
    void SetName(const StrW* text) override;
    void Create(int32_t width, int32_t height) override;

    // A new size frees the samples and clears the calibration; sizes of 0 or less give an empty
    // model. The same size changes nothing.
    void SetSize(int32_t width, int32_t height, bool clear);
    SDEMSample* Samples() { return samples; }
    CGeodeticCalibration* Calibration() { return &calibration; }

private:
    CGeodeticCalibration calibration;
    SDEMSample* samples = nullptr; // width * height, null when empty
    int32_t width = 0;
    int32_t count = 0;
    StrW description;
    bool modified = false;
    StrW name;
    int32_t height = 0;
};

// Null for null or an object of another kind.
inline CDEM* ToDEM(IDEM* dem) { return HandleObjectOf<CDEM>(dem); }
