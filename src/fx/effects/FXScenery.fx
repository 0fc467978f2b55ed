// The terrain of the scenery's tiles: the base layer over the whole tile, then one-texture and
// three-axis detail layers added on top near the camera (fx_terrain_* programs: lighting with
// normal maps in the projection's tangent space, specular level in the normal map's alpha, the detail
// fade by distance, fog), and the distance for the water-distance map.
float gBaseMatSpecularLevel;
float gBaseMatGlossiness = 0.000001;
texture gBaseTextureDiffuse;
texture gBaseTextureNormal;
float3 gCameraPos;
float gDetaildSize = 1;
int gDetailFadePixelSize;
float gDetail1DMatSpecularLevel;
float gDetail1DMatGlossiness = 0.000001;
texture gDetail1DTextureDiffuse;
texture gDetail1DTextureNormal;
float3 gDetail3DMatSpecularLevel;
float3 gDetail3DMatGlossiness;
texture gDetail3DXTextureDiffuse;
texture gDetail3DXTextureNormal;
texture gDetail3DYTextureDiffuse;
texture gDetail3DYTextureNormal;
texture gDetail3DZTextureDiffuse;
texture gDetail3DZTextureNormal;
float3 gDirFromLight = {0, 0, -1};
float gSizeInPixelsFactor;
float3 gFogColor;
float gFogMaxDistance;
float3 gLightDiffuseColor;
float3 gLightSkyColor;
float3 gLightSpecularColor;
texture gTextureWaterDist;
float3 gWaterColor;
float3 gWaterLuminanceColor;
float gWaterLuminanceDepth;
float gWaterTransparencyDepth;
float4x4 gMatrixObjToPrj;
float gClipFactor;
float gClipOffset;
bool gReflPass;
bool gRefrPass;
float2 gRTSize;

technique RenderSceneryBase {
    pass P0 {
        VertexShader = fx_terrain_base;
        PixelShader = fx_terrain_base;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gCameraPos;
        VertexConstant[6] = gDetaildSize;
        PixelConstant[0] = gLightDiffuseColor;
        PixelConstant[1] = gLightSkyColor;
        PixelConstant[2] = gLightSpecularColor;
        PixelConstant[3] = gFogColor;
        PixelConstant[4] = gFogMaxDistance;
        PixelConstant[5] = gSizeInPixelsFactor;
        PixelConstant[6] = gBaseMatSpecularLevel;
        PixelConstant[7] = gBaseMatGlossiness;
        PixelConstant[8] = gDetail1DMatSpecularLevel;
        PixelConstant[9] = gDetail1DMatGlossiness;
        PixelConstant[10] = gDetail3DMatSpecularLevel;
        PixelConstant[11] = gDetail3DMatGlossiness;
        Texture[0] = gBaseTextureDiffuse;
        Texture[1] = gBaseTextureNormal;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[1].MinFilter = Linear;
        Sampler[1].MagFilter = Linear;
        Sampler[1].MipFilter = Linear;
        Sampler[1].MaxAnisotropy = MAXANISOTROPIC;
        CullMode = None;
        ZEnable = True;
        ZWriteEnable = True;
        AlphaBlendEnable = False;
    }
}

technique RenderSceneryDetail1D {
    pass P0 {
        VertexShader = fx_terrain_detail;
        PixelShader = fx_terrain_detail1d;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gCameraPos;
        VertexConstant[6] = gDetaildSize;
        PixelConstant[0] = gLightDiffuseColor;
        PixelConstant[1] = gLightSkyColor;
        PixelConstant[2] = gLightSpecularColor;
        PixelConstant[3] = gFogColor;
        PixelConstant[4] = gFogMaxDistance;
        PixelConstant[5] = gSizeInPixelsFactor;
        PixelConstant[6] = gBaseMatSpecularLevel;
        PixelConstant[7] = gBaseMatGlossiness;
        PixelConstant[8] = gDetail1DMatSpecularLevel;
        PixelConstant[9] = gDetail1DMatGlossiness;
        PixelConstant[10] = gDetail3DMatSpecularLevel;
        PixelConstant[11] = gDetail3DMatGlossiness;
        Texture[0] = gDetail1DTextureDiffuse;
        Texture[1] = gDetail1DTextureNormal;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[1].MinFilter = Linear;
        Sampler[1].MagFilter = Linear;
        Sampler[1].MipFilter = Linear;
        Sampler[1].MaxAnisotropy = MAXANISOTROPIC;
        CullMode = None;
        ZEnable = True;
        ZWriteEnable = False;
        ZFunc = LessEqual;
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
    }
}

technique RenderSceneryDetail3D {
    pass P0 {
        VertexShader = fx_terrain_detail;
        PixelShader = fx_terrain_detail3d;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gCameraPos;
        VertexConstant[6] = gDetaildSize;
        PixelConstant[0] = gLightDiffuseColor;
        PixelConstant[1] = gLightSkyColor;
        PixelConstant[2] = gLightSpecularColor;
        PixelConstant[3] = gFogColor;
        PixelConstant[4] = gFogMaxDistance;
        PixelConstant[5] = gSizeInPixelsFactor;
        PixelConstant[6] = gBaseMatSpecularLevel;
        PixelConstant[7] = gBaseMatGlossiness;
        PixelConstant[8] = gDetail1DMatSpecularLevel;
        PixelConstant[9] = gDetail1DMatGlossiness;
        PixelConstant[10] = gDetail3DMatSpecularLevel;
        PixelConstant[11] = gDetail3DMatGlossiness;
        Texture[0] = gDetail3DXTextureDiffuse;
        Texture[1] = gDetail3DYTextureDiffuse;
        Texture[2] = gDetail3DZTextureDiffuse;
        Texture[3] = gDetail3DXTextureNormal;
        Texture[4] = gDetail3DYTextureNormal;
        Texture[5] = gDetail3DZTextureNormal;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[1].MinFilter = Linear;
        Sampler[1].MagFilter = Linear;
        Sampler[1].MipFilter = Linear;
        Sampler[1].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[2].MinFilter = Linear;
        Sampler[2].MagFilter = Linear;
        Sampler[2].MipFilter = Linear;
        Sampler[2].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[3].MinFilter = Linear;
        Sampler[3].MagFilter = Linear;
        Sampler[3].MipFilter = Linear;
        Sampler[3].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[4].MinFilter = Linear;
        Sampler[4].MagFilter = Linear;
        Sampler[4].MipFilter = Linear;
        Sampler[4].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[5].MinFilter = Linear;
        Sampler[5].MagFilter = Linear;
        Sampler[5].MipFilter = Linear;
        Sampler[5].MaxAnisotropy = MAXANISOTROPIC;
        CullMode = None;
        ZEnable = True;
        ZWriteEnable = False;
        ZFunc = LessEqual;
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
    }
}

technique RenderSceneryDetail1DNoBump {
    pass P0 {
        VertexShader = fx_terrain_detail;
        PixelShader = fx_terrain_detail1d_nobump;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gCameraPos;
        VertexConstant[6] = gDetaildSize;
        PixelConstant[0] = gLightDiffuseColor;
        PixelConstant[1] = gLightSkyColor;
        PixelConstant[2] = gLightSpecularColor;
        PixelConstant[3] = gFogColor;
        PixelConstant[4] = gFogMaxDistance;
        PixelConstant[5] = gSizeInPixelsFactor;
        PixelConstant[6] = gBaseMatSpecularLevel;
        PixelConstant[7] = gBaseMatGlossiness;
        PixelConstant[8] = gDetail1DMatSpecularLevel;
        PixelConstant[9] = gDetail1DMatGlossiness;
        PixelConstant[10] = gDetail3DMatSpecularLevel;
        PixelConstant[11] = gDetail3DMatGlossiness;
        Texture[0] = gDetail1DTextureDiffuse;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        CullMode = None;
        ZEnable = True;
        ZWriteEnable = False;
        ZFunc = LessEqual;
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
    }
}

technique RenderSceneryDetail3DNoBump {
    pass P0 {
        VertexShader = fx_terrain_detail;
        PixelShader = fx_terrain_detail3d_nobump;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gCameraPos;
        VertexConstant[6] = gDetaildSize;
        PixelConstant[0] = gLightDiffuseColor;
        PixelConstant[1] = gLightSkyColor;
        PixelConstant[2] = gLightSpecularColor;
        PixelConstant[3] = gFogColor;
        PixelConstant[4] = gFogMaxDistance;
        PixelConstant[5] = gSizeInPixelsFactor;
        PixelConstant[6] = gBaseMatSpecularLevel;
        PixelConstant[7] = gBaseMatGlossiness;
        PixelConstant[8] = gDetail1DMatSpecularLevel;
        PixelConstant[9] = gDetail1DMatGlossiness;
        PixelConstant[10] = gDetail3DMatSpecularLevel;
        PixelConstant[11] = gDetail3DMatGlossiness;
        Texture[0] = gDetail3DXTextureDiffuse;
        Texture[1] = gDetail3DYTextureDiffuse;
        Texture[2] = gDetail3DZTextureDiffuse;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[1].MinFilter = Linear;
        Sampler[1].MagFilter = Linear;
        Sampler[1].MipFilter = Linear;
        Sampler[1].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[2].MinFilter = Linear;
        Sampler[2].MagFilter = Linear;
        Sampler[2].MipFilter = Linear;
        Sampler[2].MaxAnisotropy = MAXANISOTROPIC;
        CullMode = None;
        ZEnable = True;
        ZWriteEnable = False;
        ZFunc = LessEqual;
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
    }
}

technique RenderSceneryDist {
    pass P0 {
        VertexShader = fx_terrain_base;
        PixelShader = fx_terrain_dist;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gCameraPos;
        VertexConstant[6] = gDetaildSize;
        PixelConstant[0] = gLightDiffuseColor;
        PixelConstant[1] = gLightSkyColor;
        PixelConstant[2] = gLightSpecularColor;
        PixelConstant[3] = gFogColor;
        PixelConstant[4] = gFogMaxDistance;
        PixelConstant[5] = gSizeInPixelsFactor;
        PixelConstant[6] = gBaseMatSpecularLevel;
        PixelConstant[7] = gBaseMatGlossiness;
        PixelConstant[8] = gDetail1DMatSpecularLevel;
        PixelConstant[9] = gDetail1DMatGlossiness;
        PixelConstant[10] = gDetail3DMatSpecularLevel;
        PixelConstant[11] = gDetail3DMatGlossiness;
        CullMode = None;
        ZEnable = True;
        ZWriteEnable = True;
        AlphaBlendEnable = False;
    }
}
