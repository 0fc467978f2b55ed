// The values every lit effect of the world takes from the view alike: the render pass with its clip
// plane and target size, the fog, the sun and sky light, and the water the camera may look through.
#pragma once

#include "fx/FXParams.h"

#include <cstdint>

class CQ3DTexture;

// Render passes of a view.
enum : int32_t { kFXPassWaterDist = 0, kFXPassReflection = 1, kFXPassRefraction = 2, kFXPassMain = 3 };

struct SFXSceneHandles {
    D3DXHANDLE clipFactor = nullptr, clipOffset = nullptr, reflPass = nullptr, refrPass = nullptr, rtSize = nullptr;
    D3DXHANDLE fogColor = nullptr, fogMaxDistance = nullptr, lightDiffuseColor = nullptr, lightSkyColor = nullptr;
    D3DXHANDLE lightSpecularColor = nullptr, textureWaterDist = nullptr, waterColor = nullptr;
    D3DXHANDLE waterLuminanceColor = nullptr, waterLuminanceDepth = nullptr, waterTransparencyDepth = nullptr;

    // parameter: the effect's handle of a parameter name (empty where the source lacks it).
    template <class ParameterOf>
    void FetchSceneHandles(ParameterOf parameter) {
        clipFactor = parameter("gClipFactor");
        clipOffset = parameter("gClipOffset");
        reflPass = parameter("gReflPass");
        refrPass = parameter("gRefrPass");
        rtSize = parameter("gRTSize");
        fogColor = parameter("gFogColor");
        fogMaxDistance = parameter("gFogMaxDistance");
        lightDiffuseColor = parameter("gLightDiffuseColor");
        lightSkyColor = parameter("gLightSkyColor");
        lightSpecularColor = parameter("gLightSpecularColor");
        textureWaterDist = parameter("gTextureWaterDist");
        waterColor = parameter("gWaterColor");
        waterLuminanceColor = parameter("gWaterLuminanceColor");
        waterLuminanceDepth = parameter("gWaterLuminanceDepth");
        waterTransparencyDepth = parameter("gWaterTransparencyDepth");
    }

    // In the order the view's frame values are set; the specular colour only where the source has it.
    void SetSceneFrame(ID3DXEffect* e, const SFloat3& lightDiffuse, const SFloat3& skyLight,
                       const SFloat3* lightSpecular, float fogMax, const SFloat3& fog, CQ3DTexture* waterDist,
                       const SFloat3& water, const SFloat3& waterLuminance, float luminanceDepth,
                       float transparencyDepth) const {
        FXSetVector3(e, lightDiffuseColor, lightDiffuse);
        FXSetVector3(e, lightSkyColor, skyLight);
        if (lightSpecular)
            FXSetVector3(e, lightSpecularColor, *lightSpecular);
        FXSetFloat(e, fogMaxDistance, fogMax);
        FXSetVector3(e, fogColor, fog);
        FXSetTexture(e, textureWaterDist, waterDist);
        FXSetVector3(e, waterColor, water);
        FXSetVector3(e, waterLuminanceColor, waterLuminance);
        FXSetFloat(e, waterLuminanceDepth, luminanceDepth);
        FXSetFloat(e, waterTransparencyDepth, transparencyDepth);
    }

    // The view's surface distance map alone: the view sets it null after its frame, as an effect's
    // texture holds a reference to the render target.
    void SetWaterDist(ID3DXEffect* e, CQ3DTexture* waterDist) const { FXSetTexture(e, textureWaterDist, waterDist); }

    void SetScenePass(ID3DXEffect* e, int32_t pass, const SFloat2& targetSize, float factor, float offset) const {
        FXSetFloat(e, clipFactor, factor);
        FXSetFloat(e, clipOffset, offset);
        FXSetBool(e, reflPass, pass == kFXPassReflection);
        FXSetBool(e, refrPass, pass == kFXPassRefraction);
        FXSetValue(e, rtSize, &targetSize, 8);
    }
};
