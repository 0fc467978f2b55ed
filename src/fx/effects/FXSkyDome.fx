// The sky: a screen grid whose every pixel is coloured by single scattering of sun and moon light
// along its viewing ray (fx_sky), behind everything else: drawn after the objects, just inside the
// far plane and depth-tested, so it fills only what they left.
float gCameraDist = 6371007;
float3 gCameraPosGlobal;
float3 gDirToMoonGlobal;
float3 gDirToSunGlobal;
float gEMoon;
float gESun;
float gKrMoon;
float gKrSun;
float gKmMoon;
float gKmSun;
float ggmMoon;
float ggmSun;
float gExposure = 4;
float4x4 gMatrixCamToGlb;
float4x4 gMatrixPrjToCam;

technique RenderSkyDome {
    pass P0 {
        VertexShader = fx_grid;
        PixelShader = fx_sky;
        PixelConstant[0] = gMatrixPrjToCam;
        PixelConstant[4] = gMatrixCamToGlb;
        PixelConstant[8] = gCameraPosGlobal;
        PixelConstant[9] = gCameraDist;
        PixelConstant[10] = gDirToMoonGlobal;
        PixelConstant[11] = gDirToSunGlobal;
        PixelConstant[12] = gEMoon;
        PixelConstant[13] = gESun;
        PixelConstant[14] = gKrMoon;
        PixelConstant[15] = gKrSun;
        PixelConstant[16] = gKmMoon;
        PixelConstant[17] = gKmSun;
        PixelConstant[18] = ggmMoon;
        PixelConstant[19] = ggmSun;
        PixelConstant[20] = gExposure;
        CullMode = None;
        ZEnable = True;
        ZFunc = LessEqual;
        ZWriteEnable = False;
        AlphaBlendEnable = False;
    }
}
