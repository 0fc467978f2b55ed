// The boat's ropes: textured tubes lit by the sky, ground and diffuse light, fogged, with the
// rope's opacity (fx_rope).
float gAlpha = 1;
float3 gCameraPos;
float3 gDirFromLight = {0, 0, -1};
float3 gDirFromSky = {0, 0, -1};
float3 gLightGroundColor;
float4x4 gMatrixObjToPrj;
texture gTexture;
float gClipFactor;
float gClipOffset;
bool gReflPass;
bool gRefrPass;
float2 gRTSize;
float3 gFogColor;
float gFogMaxDistance;
float3 gLightDiffuseColor;
float3 gLightSkyColor;
texture gTextureWaterDist;
float3 gWaterColor;
float3 gWaterLuminanceColor;
float gWaterLuminanceDepth;
float gWaterTransparencyDepth;

technique RenderRope {
    pass P0 {
        VertexShader = fx_cloth;
        PixelShader = fx_rope;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gDirFromSky;
        VertexConstant[6] = gCameraPos;
        VertexConstant[7] = gLightGroundColor;
        PixelConstant[0] = gLightDiffuseColor;
        PixelConstant[1] = gLightSkyColor;
        PixelConstant[3] = gFogColor;
        PixelConstant[4] = gFogMaxDistance;
        PixelConstant[5] = gAlpha;
        Texture[0] = gTexture;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        CullMode = None;
        ZEnable = True;
        ZWriteEnable = True;
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }
}

technique RenderDist {
    pass P0 {
        VertexShader = fx_cloth;
        PixelShader = fx_cloth_dist;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gDirFromSky;
        VertexConstant[6] = gCameraPos;
        VertexConstant[7] = gLightGroundColor;
        PixelConstant[0] = gLightDiffuseColor;
        PixelConstant[1] = gLightSkyColor;
        PixelConstant[3] = gFogColor;
        PixelConstant[4] = gFogMaxDistance;
        PixelConstant[5] = gAlpha;
        CullMode = None;
        ZEnable = True;
        ZWriteEnable = True;
        AlphaBlendEnable = False;
    }
}
