/* The 3D layer's root: display adapters with their heads, verdicts and video memory, display
 * settings in the registry; and the picked-face array of picking. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/Q3D.h"
#include "korvanel/foundation/Memory.h"
#include "korvanel/foundation/Strings.h"

/* The root (an engine object: free it with ObjectDelete((KvObject*)root); it must outlive its
 * devices). Adapters and heads belong to the root. */
typedef struct KvQ3D KvQ3D;
typedef struct KvQ3DAdapter KvQ3DAdapter;
typedef struct KvQ3DAdapterHead KvQ3DAdapterHead;
/* Hits of a pick pass (an engine object: free it with ObjectDelete((KvObject*)array)). */
typedef struct KvQ3DPickedFaceArray KvQ3DPickedFaceArray;
/* The host's window services; C++ hosts pass an IQ3DWindowHost (korvanel/WindowHost.hpp). */
typedef struct KvQ3DWindowHost KvQ3DWindowHost;

/* Why an adapter is not used (Q3DAdapterGetReasonUnsupported). */
#define Q3D_ADAPTER_SUPPORTED 0
#define Q3D_ADAPTER_SHADER_VERSIONS 1 /* shader versions below the requirement */
#define Q3D_ADAPTER_NO_WINDOWED 2
#define Q3D_ADAPTER_NO_FULLSCREEN 3
#define Q3D_ADAPTER_NO_SEPARATE_ALPHA 4

/* Video memory the system does not know. */
#define Q3D_MEMORY_UNKNOWN 0xFFFFFFFFu

typedef struct SDisplaySettings {
    int32_t fullscreenWidth;
    int32_t fullscreenHeight;
    int32_t fullscreenFormat; /* Direct3D format value */
    int32_t textureReduction;
    bool vsync;
    bool windowed;
} SDisplaySettings;

/* One render window handed to a device. */
typedef struct SWindowDesc {
    void* window;
    uint8_t flags;
} SWindowDesc;

/* One hit. `object` and `subObject` are the references the pick operation was given; point is in the
 * coordinates of the tested vertices ((0, 0, 0) for sphere hits), u and v the barycentric weights of
 * the second and third vertex. Pointers are 64-bit here, so the record is 56 bytes. */
typedef struct SPickedFace {
    void* object;
    void* subObject;
    float point[3];
    float t;        /* ray parameter */
    float distance; /* t times the ray's scale */
    int32_t kind;   /* the caller's pick kind; 0 for spheres and double-precision faces */
    int32_t face;   /* -1 for sphere hits */
    float u;
    float v;
} SPickedFace;

KORVANEL_BEGIN_DECLS

/* Builds the root: enumerates the adapters (highest adapter group first), keeps those that meet
 * the minimum mode size, the shader model id (1 to 6) and, when asked, separate alpha blending.
 * `errorText` (a record made by StrWCreate) receives "" when an adapter is usable, else the
 * explanation in the current language. Registry root 0 (or a root value such as 0x80000001) and
 * `keyPath` name where the display settings live. Null when the library heap is exhausted (a
 * started library's out-of-memory reaction raises its exception instead). Throws for a desktop in a
 * format the layer does not know and for a shader model id outside 1 to 6. */
KORVANEL_API KvQ3D* Q3DCreate(uint32_t registryRoot, const StrW* keyPath, int32_t minWidth, int32_t minHeight,
                              int32_t shaderModel, bool separateAlphaBlend, StrW* errorText);
KORVANEL_API int32_t Q3DGetAdapterCount(KvQ3D* root);
/* Null for an index outside 0 .. count - 1. */
KORVANEL_API KvQ3DAdapter* Q3DGetAdapter(KvQ3D* root, int32_t index);
KORVANEL_API int32_t Q3DGetSupportedAdapterCount(KvQ3D* root);
KORVANEL_API KvQ3DAdapter* Q3DGetSupportedAdapter(KvQ3D* root, int32_t index);
/* Chooses the head and the settings from the registry values, each falling back to `defaults`, and
 * moves the mode to the nearest one that head offers. `head` gets null when no adapter is usable. */
KORVANEL_API void Q3DReadSettings(KvQ3D* root, KvQ3DAdapterHead** head, SDisplaySettings* settings,
                                  const SDisplaySettings* defaults);
/* Writes the nine values; `error` gets 0 or the registry error code of the first failed write. */
KORVANEL_API void Q3DWriteSettings(KvQ3D* root, const KvQ3DAdapterHead* head, const SDisplaySettings* settings,
                                   uint32_t* error);

/* `text` (made by StrWCreate) receives the adapter's name. */
KORVANEL_API void Q3DAdapterGetName(KvQ3DAdapter* adapter, StrW* text);
KORVANEL_API int32_t Q3DAdapterGetReasonUnsupported(KvQ3DAdapter* adapter);
/* The shader model id (0 to 6) of the adapter's shader versions. */
KORVANEL_API int32_t Q3DAdapterGetShaderModel(KvQ3DAdapter* adapter);
KORVANEL_API int32_t Q3DAdapterGetDeviceType(KvQ3DAdapter* adapter);
KORVANEL_API int32_t Q3DAdapterGetHeadCount(KvQ3DAdapter* adapter);
/* Null for an index outside 0 .. count - 1. */
KORVANEL_API KvQ3DAdapterHead* Q3DAdapterGetHead(KvQ3DAdapter* adapter, int32_t index);

/* The adapter's name, with ", <head> <n>" in `language` for an adapter of several heads. */
KORVANEL_API void Q3DAdapterHeadGetName(KvQ3DAdapterHead* head, StrW* text, int32_t language);
/* Bytes; Q3D_MEMORY_UNKNOWN where the system knows no figure. */
KORVANEL_API uint32_t Q3DAdapterHeadGetVideoMemory(KvQ3DAdapterHead* head);
KORVANEL_API uint32_t Q3DAdapterHeadGetLocalVideoMemory(KvQ3DAdapterHead* head);
KORVANEL_API uint32_t Q3DAdapterHeadGetNonLocalVideoMemory(KvQ3DAdapterHead* head);
KORVANEL_API uint32_t Q3DAdapterHeadGetTextureMemory(KvQ3DAdapterHead* head);
KORVANEL_API int32_t Q3DAdapterHeadGetModeCount(KvQ3DAdapterHead* head);
/* False, writing nothing, for an index outside 0 .. count - 1. */
KORVANEL_API bool Q3DAdapterHeadGetMode(KvQ3DAdapterHead* head, int32_t index, SDisplayMode* mode);
/* Replaces the mode by the nearest one the head offers. */
KORVANEL_API void Q3DAdapterHeadFindClosestMode(KvQ3DAdapterHead* head, SDisplayMode* mode);

/* Installs the window services render windows use (null removes them). The host object must live
 * until it is removed; every device's windows must be gone before. */
KORVANEL_API void Q3DSetWindowHost(KvQ3DWindowHost* host);

/* A new empty array (capacity 1); null when the library heap is exhausted. */
KORVANEL_API KvQ3DPickedFaceArray* Q3DPickedFaceArrayCreate(void);
/* Frees the records. */
KORVANEL_API void Q3DPickedFaceArrayClear(KvQ3DPickedFaceArray* array);
KORVANEL_API int32_t Q3DPickedFaceArrayGetCount(KvQ3DPickedFaceArray* array);
/* The records in the order they were added; null for an index outside 0 .. count - 1. The pointer
 * is valid until the array changes. */
KORVANEL_API const SPickedFace* Q3DPickedFaceArrayGetFace(KvQ3DPickedFaceArray* array, int32_t index);
/* New records are zero-filled; a negative count is taken as 0. */
KORVANEL_API void Q3DPickedFaceArraySetCount(KvQ3DPickedFaceArray* array, int32_t count);

KORVANEL_END_DECLS
