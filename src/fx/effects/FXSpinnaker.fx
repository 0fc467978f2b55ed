// The spinnaker.
// Shaped by fx_spinnaker: the camber parabolas scaled by the bands (gSegments) and near the clew by
// the sheet (gScaleSheet), the flapping ripple, the chord about the luff leaning with the template's
// original luff (gSpinnakerTanRy), the cloth mirrored at a gybe (gMirrorSign) and gathered towards
// gReefPos by gReefLen; lit from both sides with the light that shines through (fx_cloth_* pixel
// programs).
float3 gCameraPos;
float3 gDirFromLight = {0, 0, -1};
float3 gDirFromSky = {0, 0, -1};
float3 gLightGroundColor;
float4x4 gMatrixObjToPrj;
float3 gMatAmbientColor = {1, 1, 1};
float3 gMatEmissiveColor;
float3 gMatSpecularColor;
float4 gMatDiffuseColor = {1, 1, 1, 1};
float gMatGlossiness = 0.000001;
float gMatSpecularLevel;
float gMatTranslucency;
texture gTextureDiffuse;
texture gTextureLight;
float gClipFactor;
float gClipOffset;
bool gReflPass;
bool gRefrPass;
float2 gRTSize;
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
float6 gBattens[10];
int gBattenCount;
float6 gLabels[6];
block28 gTelltales[20];
float2 gTelltaleSize;
float2 gTelltaleSizeLeech;
texture gTextureLabels;
float gTwistAbs;
bool gTwistFlutter;
float gWavePhase;
block640 gWavePoints;
float gCollapseSize;
float gMirrorSign = 1;
float gReefLen;
float2 gScaleSheet = {1, 1};
float3 gReefPos;
block140 gSegments;
float gSpinnakerTanRy;

technique Render_Diff {
    pass P0 {
        VertexShader = fx_spinnaker;
        PixelShader = fx_cloth_diff;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gDirFromSky;
        VertexConstant[6] = gCameraPos;
        VertexConstant[7] = gLightGroundColor;
        VertexConstant[8] = gMirrorSign;
        VertexConstant[9] = gCollapseSize;
        VertexConstant[10] = gScaleSheet;
        VertexConstant[11] = gReefLen;
        VertexConstant[12] = gReefPos;
        VertexConstant[13] = gSpinnakerTanRy;
        VertexConstant[14] = gSegments;
        VertexConstant[56] = gWavePoints;
        PixelConstant[0] = gLightDiffuseColor;
        PixelConstant[1] = gLightSkyColor;
        PixelConstant[2] = gLightSpecularColor;
        PixelConstant[3] = gFogColor;
        PixelConstant[4] = gFogMaxDistance;
        PixelConstant[5] = gMatAmbientColor;
        PixelConstant[6] = gMatDiffuseColor;
        PixelConstant[7] = gMatEmissiveColor;
        PixelConstant[8] = gMatSpecularColor;
        PixelConstant[9] = gMatGlossiness;
        PixelConstant[11] = gMatSpecularLevel;
        PixelConstant[12] = gMatTranslucency;
        Texture[0] = gTextureDiffuse;
        Texture[2] = gTextureLight;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[2].MinFilter = Linear;
        Sampler[2].MagFilter = Linear;
        Sampler[2].MipFilter = Linear;
        Sampler[2].MaxAnisotropy = MAXANISOTROPIC;
        CullMode = None;
        ZEnable = True;
        ZWriteEnable = True;
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }
}

technique Render_DiffLght {
    pass P0 {
        VertexShader = fx_spinnaker;
        PixelShader = fx_cloth_diff_lght;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gDirFromSky;
        VertexConstant[6] = gCameraPos;
        VertexConstant[7] = gLightGroundColor;
        VertexConstant[8] = gMirrorSign;
        VertexConstant[9] = gCollapseSize;
        VertexConstant[10] = gScaleSheet;
        VertexConstant[11] = gReefLen;
        VertexConstant[12] = gReefPos;
        VertexConstant[13] = gSpinnakerTanRy;
        VertexConstant[14] = gSegments;
        VertexConstant[56] = gWavePoints;
        PixelConstant[0] = gLightDiffuseColor;
        PixelConstant[1] = gLightSkyColor;
        PixelConstant[2] = gLightSpecularColor;
        PixelConstant[3] = gFogColor;
        PixelConstant[4] = gFogMaxDistance;
        PixelConstant[5] = gMatAmbientColor;
        PixelConstant[6] = gMatDiffuseColor;
        PixelConstant[7] = gMatEmissiveColor;
        PixelConstant[8] = gMatSpecularColor;
        PixelConstant[9] = gMatGlossiness;
        PixelConstant[11] = gMatSpecularLevel;
        PixelConstant[12] = gMatTranslucency;
        Texture[0] = gTextureDiffuse;
        Texture[2] = gTextureLight;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[2].MinFilter = Linear;
        Sampler[2].MagFilter = Linear;
        Sampler[2].MipFilter = Linear;
        Sampler[2].MaxAnisotropy = MAXANISOTROPIC;
        CullMode = None;
        ZEnable = True;
        ZWriteEnable = True;
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }
}

technique Render_Dist {
    pass P0 {
        VertexShader = fx_spinnaker;
        PixelShader = fx_cloth_dist;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gDirFromSky;
        VertexConstant[6] = gCameraPos;
        VertexConstant[7] = gLightGroundColor;
        VertexConstant[8] = gMirrorSign;
        VertexConstant[9] = gCollapseSize;
        VertexConstant[10] = gScaleSheet;
        VertexConstant[11] = gReefLen;
        VertexConstant[12] = gReefPos;
        VertexConstant[13] = gSpinnakerTanRy;
        VertexConstant[14] = gSegments;
        VertexConstant[56] = gWavePoints;
        PixelConstant[0] = gLightDiffuseColor;
        PixelConstant[1] = gLightSkyColor;
        PixelConstant[2] = gLightSpecularColor;
        PixelConstant[3] = gFogColor;
        PixelConstant[4] = gFogMaxDistance;
        PixelConstant[5] = gMatAmbientColor;
        PixelConstant[6] = gMatDiffuseColor;
        PixelConstant[7] = gMatEmissiveColor;
        PixelConstant[8] = gMatSpecularColor;
        PixelConstant[9] = gMatGlossiness;
        PixelConstant[11] = gMatSpecularLevel;
        PixelConstant[12] = gMatTranslucency;
        CullMode = None;
        ZEnable = True;
        ZWriteEnable = True;
        AlphaBlendEnable = False;
    }
}

technique Render_LabelsDiff {
    pass P0 {
        VertexShader = fx_spinnaker;
        PixelShader = fx_cloth_labels;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gDirFromSky;
        VertexConstant[6] = gCameraPos;
        VertexConstant[7] = gLightGroundColor;
        VertexConstant[8] = gMirrorSign;
        VertexConstant[9] = gCollapseSize;
        VertexConstant[10] = gScaleSheet;
        VertexConstant[11] = gReefLen;
        VertexConstant[12] = gReefPos;
        VertexConstant[13] = gSpinnakerTanRy;
        VertexConstant[14] = gSegments;
        VertexConstant[56] = gWavePoints;
        PixelConstant[0] = gLightDiffuseColor;
        PixelConstant[1] = gLightSkyColor;
        PixelConstant[2] = gLightSpecularColor;
        PixelConstant[3] = gFogColor;
        PixelConstant[4] = gFogMaxDistance;
        PixelConstant[5] = gMatAmbientColor;
        PixelConstant[6] = gMatDiffuseColor;
        PixelConstant[7] = gMatEmissiveColor;
        PixelConstant[8] = gMatSpecularColor;
        PixelConstant[9] = gMatGlossiness;
        PixelConstant[11] = gMatSpecularLevel;
        PixelConstant[12] = gMatTranslucency;
        PixelConstant[13] = gLabels;
        Texture[0] = gTextureDiffuse;
        Texture[2] = gTextureLight;
        Texture[3] = gTextureLabels;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[2].MinFilter = Linear;
        Sampler[2].MagFilter = Linear;
        Sampler[2].MipFilter = Linear;
        Sampler[2].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[3].MinFilter = Linear;
        Sampler[3].MagFilter = Linear;
        Sampler[3].MipFilter = Linear;
        Sampler[3].MaxAnisotropy = MAXANISOTROPIC;
        CullMode = None;
        ZEnable = True;
        ZWriteEnable = False;
        ZFunc = LessEqual;
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }
}

technique Render_LabelsDiffLight {
    pass P0 {
        VertexShader = fx_spinnaker;
        PixelShader = fx_cloth_labels_lght;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gDirFromSky;
        VertexConstant[6] = gCameraPos;
        VertexConstant[7] = gLightGroundColor;
        VertexConstant[8] = gMirrorSign;
        VertexConstant[9] = gCollapseSize;
        VertexConstant[10] = gScaleSheet;
        VertexConstant[11] = gReefLen;
        VertexConstant[12] = gReefPos;
        VertexConstant[13] = gSpinnakerTanRy;
        VertexConstant[14] = gSegments;
        VertexConstant[56] = gWavePoints;
        PixelConstant[0] = gLightDiffuseColor;
        PixelConstant[1] = gLightSkyColor;
        PixelConstant[2] = gLightSpecularColor;
        PixelConstant[3] = gFogColor;
        PixelConstant[4] = gFogMaxDistance;
        PixelConstant[5] = gMatAmbientColor;
        PixelConstant[6] = gMatDiffuseColor;
        PixelConstant[7] = gMatEmissiveColor;
        PixelConstant[8] = gMatSpecularColor;
        PixelConstant[9] = gMatGlossiness;
        PixelConstant[11] = gMatSpecularLevel;
        PixelConstant[12] = gMatTranslucency;
        PixelConstant[13] = gLabels;
        Texture[0] = gTextureDiffuse;
        Texture[2] = gTextureLight;
        Texture[3] = gTextureLabels;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[2].MinFilter = Linear;
        Sampler[2].MagFilter = Linear;
        Sampler[2].MipFilter = Linear;
        Sampler[2].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[3].MinFilter = Linear;
        Sampler[3].MagFilter = Linear;
        Sampler[3].MipFilter = Linear;
        Sampler[3].MaxAnisotropy = MAXANISOTROPIC;
        CullMode = None;
        ZEnable = True;
        ZWriteEnable = False;
        ZFunc = LessEqual;
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }
}

technique Render_TelltaleDiff {
    pass P0 {
        VertexShader = fx_spinnaker;
        PixelShader = fx_cloth_telltale;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gDirFromSky;
        VertexConstant[6] = gCameraPos;
        VertexConstant[7] = gLightGroundColor;
        VertexConstant[8] = gMirrorSign;
        VertexConstant[9] = gCollapseSize;
        VertexConstant[10] = gScaleSheet;
        VertexConstant[11] = gReefLen;
        VertexConstant[12] = gReefPos;
        VertexConstant[13] = gSpinnakerTanRy;
        VertexConstant[14] = gSegments;
        VertexConstant[56] = gWavePoints;
        PixelConstant[0] = gLightDiffuseColor;
        PixelConstant[1] = gLightSkyColor;
        PixelConstant[2] = gLightSpecularColor;
        PixelConstant[3] = gFogColor;
        PixelConstant[4] = gFogMaxDistance;
        PixelConstant[5] = gMatAmbientColor;
        PixelConstant[6] = gMatDiffuseColor;
        PixelConstant[7] = gMatEmissiveColor;
        PixelConstant[8] = gMatSpecularColor;
        PixelConstant[9] = gMatGlossiness;
        PixelConstant[11] = gMatSpecularLevel;
        PixelConstant[12] = gMatTranslucency;
        Texture[0] = gTextureDiffuse;
        Texture[2] = gTextureLight;
        CullMode = None;
        ZEnable = True;
        ZWriteEnable = True;
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }
}
