// The chart object: a chart file loaded into memory, as RVK2ChartCreate hands it out.
#pragma once

#include "charts/RVK2File.h"

#include "korvanel/Charts.hpp"

class CRVK2Chart : public IRVK2Chart {
public:
    CRVK2Chart() = default;
    ~CRVK2Chart() override = default;

    CRVK2BoundsTag* GetBounds() override { return &bounds; }
    void GetTitle(StrW& out) override;
    const StrW* GetFileName() override { return &fileName; }
    int64_t GetFileSize() override { return fileSize; }
    const SRVK2InfoBlock* GetInfo() override { return &info; }
    int32_t GetHeight() override { return info.height; }
    CRVK2MipmapTable* GetMipmaps() override { return &mipmaps; }
    CRVK2Tag* GetTag() override { return &tag; }
    CRVK2TileTableC* GetTiles() override { return &tiles; }
    CRVK2UpdateTag* GetUpdateTag() override { return &updateTag; }
    const uint32_t& GetFileVersion() override { return fileVersion; }
    int32_t GetFileVersionIndex() override { return fileVersionIndex; }
    int32_t GetWidth() override { return info.width; }
    void ApplyUpdate(IRVK2UpdatePackage& package, IRVK2UpdateSource& source, const SProgress* progress,
                     int32_t* error) override;
    void SetBounds(const IRVK2BoundsTag* newBounds, const SProgress* progress, uint32_t* warnings,
                   int32_t* error) override;
    void SetTag(const IRVK2Tag* newTag, int32_t ignored, uint32_t* warnings, int32_t* error) override;
    void LoadFromRVK2File(const StrW& name, uint32_t* warnings, int32_t* error) override;
    bool IsLoaded() override { return loaded; }
    uint64_t GetFileTime() override { return fileTime; }
    void SetCallback(RVK2ChartCallback function, void* context) override {
        callback = function, callbackContext = context;
    }

private:
    // After a rewrite: the reload, then the caller's callback with `code`.
    void Reloaded(int32_t code, uint32_t* warnings, int32_t* error);

    CRVK2BoundsTag bounds;
    StrW fileName;
    int64_t fileSize = 0;
    uint64_t fileTime = 0;
    SRVK2InfoBlock info;
    CRVK2MipmapTable mipmaps;
    RVK2ChartCallback callback = nullptr;
    void* callbackContext = nullptr;
    CRVK2Tag tag;
    CRVK2TileTableC tiles;
    CRVK2UpdateTag updateTag;
    bool loaded = false;
    uint32_t fileVersion = 0;
    int32_t fileVersionIndex = 0;
};
