// A cloud layer: where each pixel's viewing ray meets the sphere of the layer's height, the cloud
// texture gives a density by the cover and sharpness; the density is the coverage and mixes the
// white and grey colours, lit and fogged (fx_cloud), blended over the sky.
float3 gCameraPosGlb;
float3 gDirFromLightGlb;
float3 gCloudColorWhite = {1, 1, 1};
float3 gCloudColorGrey = {0.5, 0.5, 0.5};
float3 gFogColor;
float3 gLightAmbientColor;
float3 gLightDiffuseColor;
float gCloudHeight;
float gCloudCover;
float gCloudSharpness = 1;
float gFogMaxDistance;
float gTextureSize = 1;
float2 gTextureCloudOffset;
texture gTextureCloud;
float4x4 gMatrixCamToGlb;
float4x4 gMatrixPrjToCam;
float4x4 gMatrixGlbToHor;

technique RenderCloud {
    pass P0 {
        VertexShader = fx_grid;
        PixelShader = fx_cloud;
        PixelConstant[0] = gMatrixPrjToCam;
        PixelConstant[4] = gMatrixCamToGlb;
        PixelConstant[8] = gMatrixGlbToHor;
        PixelConstant[12] = gCameraPosGlb;
        PixelConstant[13] = gDirFromLightGlb;
        PixelConstant[14] = gCloudColorWhite;
        PixelConstant[15] = gCloudColorGrey;
        PixelConstant[16] = gFogColor;
        PixelConstant[17] = gLightAmbientColor;
        PixelConstant[18] = gLightDiffuseColor;
        PixelConstant[19] = gCloudHeight;
        PixelConstant[20] = gCloudCover;
        PixelConstant[21] = gCloudSharpness;
        PixelConstant[22] = gFogMaxDistance;
        PixelConstant[23] = gTextureSize;
        PixelConstant[24] = gTextureCloudOffset;
        Texture[0] = gTextureCloud;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[0].AddressU = Wrap;
        Sampler[0].AddressV = Wrap;
        CullMode = None;
        ZEnable = True;
        ZFunc = LessEqual;
        ZWriteEnable = False;
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }
}
