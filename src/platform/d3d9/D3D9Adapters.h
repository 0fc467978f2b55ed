// The description of the display adapters that the Direct3D layer reports: adapters with their
// heads, display modes, formats, capabilities and multisample types. Tests set their own; the
// default is one software adapter with one head.
#pragma once

#include "platform/d3d9/D3D9Types.h"

#include <string>
#include <vector>

namespace d3d9 {

struct HeadDesc {
    std::string deviceName;          // "\\.\DISPLAY1"
    RECT monitorRect;                // desktop coordinates
    D3DDISPLAYMODE desktopMode;
    std::vector<D3DDISPLAYMODE> modes; // of every display format
};

struct MultisampleDesc {
    D3DMULTISAMPLE_TYPE type;
    uint32_t qualityLevels; // at least 1
};

struct AdapterDesc {
    std::string description;
    std::string driver;
    int64_t driverVersion = 0;
    uint32_t vendorId = 0, deviceId = 0, subSysId = 0, revision = 0;
    D3DGUID identifier{};
    std::vector<HeadDesc> heads; // at least one; each is an adapter ordinal
    // Template of every head's capabilities; the ordinal and group fields are filled per head.
    D3DCAPS9 caps{};
    std::vector<D3DFORMAT> displayFormats;      // full-screen display formats
    std::vector<D3DFORMAT> textureFormats;      // plain, cube and volume textures
    std::vector<D3DFORMAT> renderTargetFormats; // surfaces and textures
    std::vector<D3DFORMAT> blendableFormats;    // render targets with post-pixel-shader blending
    std::vector<D3DFORMAT> depthFormats;
    std::vector<MultisampleDesc> multisample;   // beyond D3DMULTISAMPLE_NONE, which always has one level
    uint32_t textureMemoryMB = 256;
    // False for a card the layer only lists: every format, multisample and device check fails on it.
    bool drawable = true;
    // What the system's video-memory query reports for each head (bytes): total video memory, local,
    // non-local and texture memory; 0xFFFFFFFF where the system knows no figure.
    uint32_t videoMemory[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
};

struct SystemDesc {
    std::vector<AdapterDesc> adapters;
};

// One software adapter with one head: the X display's size when there is a display, else 1920x1080;
// shader model 3.0, the formats the software rasterizer draws into.
AdapterDesc SoftwareAdapterDesc();
// The software adapter, then every graphics card of the system (SystemGraphicsCards), which the layer
// lists without drawing with it.
SystemDesc DefaultSystemDesc();
// Root objects made afterwards report this description.
void SetSystemDesc(const SystemDesc& description);
void ResetSystemDesc();
SystemDesc CurrentSystemDesc();

// A card the layer lists but cannot draw with: one head without display modes, shader version 0.
struct GraphicsCard;
AdapterDesc ListedCardAdapterDesc(const GraphicsCard& card, uint32_t number);

// The video-memory totals of the adapter of a monitor handle the layer handed out, as the system's
// video-memory query would give them; false for any other handle.
bool VideoMemoryOf(HMONITOR monitor, uint32_t totals[4]);

// The monitor rectangle of a monitor handle the layer handed out; false for any other handle.
bool MonitorRectOf(HMONITOR monitor, RECT* rect);

} // namespace d3d9
