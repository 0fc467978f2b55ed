// Ordinary meshes, one object at a time (Render_*) or as instances (RenderI_*), whose
// records carry the object-to-camera matrix and the per-object values.
// Lit in the object's own coordinates by the fx_lit_* pixel programs: a sky and ground
// hemisphere, the diffuse light and a specular highlight, times the diffuse texture (and the
// light map), plus the emissive colour, faded to the fog colour with the distance.
float4x4 gMatrixObjToPrj;
float3 gCameraPos;
float3 gDirFromLight = {0, 0, -1};
float3 gDirFromSky = {0, 0, -1};
float3 gLightGroundColor;
float gMatEmissiveFactor;
float3 gMatAmbientColor = {1, 1, 1};
float4 gMatDiffuseColor = {1, 1, 1, 1};
float3 gMatEmissiveColor;
float3 gMatSpecularColor;
float gMatGlossiness = 0.000001;
float gMatHeightFactor = 1;
float gMatSpecularLevel;
texture gTextureDiffuse;
texture gTextureBump;
texture gTextureLight;
float4x4 gMatrixCamToPrj;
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

technique Render_Diff {
    pass P0 {
        VertexShader = fx_mesh;
        PixelShader = fx_lit_diff;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gDirFromSky;
        VertexConstant[6] = gCameraPos;
        VertexConstant[7] = gLightGroundColor;
        VertexConstant[8] = gMatEmissiveFactor;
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
        PixelConstant[10] = gMatHeightFactor;
        PixelConstant[11] = gMatSpecularLevel;
        Texture[0] = gTextureDiffuse;
        Texture[1] = gTextureBump;
        Texture[2] = gTextureLight;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[1].MinFilter = Linear;
        Sampler[1].MagFilter = Linear;
        Sampler[1].MipFilter = Linear;
        Sampler[2].MinFilter = Linear;
        Sampler[2].MagFilter = Linear;
        Sampler[2].MipFilter = Linear;
        CullMode = CCW;
        ZEnable = True;
        ZWriteEnable = True;
    }
}

technique Render_DiffBump {
    pass P0 {
        VertexShader = fx_mesh;
        PixelShader = fx_lit_diff_bump;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gDirFromSky;
        VertexConstant[6] = gCameraPos;
        VertexConstant[7] = gLightGroundColor;
        VertexConstant[8] = gMatEmissiveFactor;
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
        PixelConstant[10] = gMatHeightFactor;
        PixelConstant[11] = gMatSpecularLevel;
        Texture[0] = gTextureDiffuse;
        Texture[1] = gTextureBump;
        Texture[2] = gTextureLight;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[1].MinFilter = Linear;
        Sampler[1].MagFilter = Linear;
        Sampler[1].MipFilter = Linear;
        Sampler[2].MinFilter = Linear;
        Sampler[2].MagFilter = Linear;
        Sampler[2].MipFilter = Linear;
        CullMode = CCW;
        ZEnable = True;
        ZWriteEnable = True;
    }
}

technique Render_DiffLght {
    pass P0 {
        VertexShader = fx_mesh;
        PixelShader = fx_lit_diff_lght;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gDirFromSky;
        VertexConstant[6] = gCameraPos;
        VertexConstant[7] = gLightGroundColor;
        VertexConstant[8] = gMatEmissiveFactor;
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
        PixelConstant[10] = gMatHeightFactor;
        PixelConstant[11] = gMatSpecularLevel;
        Texture[0] = gTextureDiffuse;
        Texture[1] = gTextureBump;
        Texture[2] = gTextureLight;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[1].MinFilter = Linear;
        Sampler[1].MagFilter = Linear;
        Sampler[1].MipFilter = Linear;
        Sampler[2].MinFilter = Linear;
        Sampler[2].MagFilter = Linear;
        Sampler[2].MipFilter = Linear;
        CullMode = CCW;
        ZEnable = True;
        ZWriteEnable = True;
    }
}

technique Render_DiffBumpLght {
    pass P0 {
        VertexShader = fx_mesh;
        PixelShader = fx_lit_diff_bump_lght;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gDirFromSky;
        VertexConstant[6] = gCameraPos;
        VertexConstant[7] = gLightGroundColor;
        VertexConstant[8] = gMatEmissiveFactor;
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
        PixelConstant[10] = gMatHeightFactor;
        PixelConstant[11] = gMatSpecularLevel;
        Texture[0] = gTextureDiffuse;
        Texture[1] = gTextureBump;
        Texture[2] = gTextureLight;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[1].MinFilter = Linear;
        Sampler[1].MagFilter = Linear;
        Sampler[1].MipFilter = Linear;
        Sampler[2].MinFilter = Linear;
        Sampler[2].MagFilter = Linear;
        Sampler[2].MipFilter = Linear;
        CullMode = CCW;
        ZEnable = True;
        ZWriteEnable = True;
    }
}

technique Render_Dist {
    pass P0 {
        VertexShader = fx_mesh;
        PixelShader = fx_dist;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gDirFromSky;
        VertexConstant[6] = gCameraPos;
        VertexConstant[7] = gLightGroundColor;
        VertexConstant[8] = gMatEmissiveFactor;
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
        PixelConstant[10] = gMatHeightFactor;
        PixelConstant[11] = gMatSpecularLevel;
        Texture[0] = gTextureDiffuse;
        Texture[1] = gTextureBump;
        Texture[2] = gTextureLight;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[1].MinFilter = Linear;
        Sampler[1].MagFilter = Linear;
        Sampler[1].MipFilter = Linear;
        Sampler[2].MinFilter = Linear;
        Sampler[2].MagFilter = Linear;
        Sampler[2].MipFilter = Linear;
        CullMode = CCW;
        ZEnable = True;
        ZWriteEnable = True;
    }
}

technique RenderI_Diff {
    pass P0 {
        VertexShader = fx_mesh_instanced;
        PixelShader = fx_lit_diff;
        VertexConstant[9] = gMatrixCamToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gDirFromSky;
        VertexConstant[6] = gCameraPos;
        VertexConstant[7] = gLightGroundColor;
        VertexConstant[8] = gMatEmissiveFactor;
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
        PixelConstant[10] = gMatHeightFactor;
        PixelConstant[11] = gMatSpecularLevel;
        Texture[0] = gTextureDiffuse;
        Texture[1] = gTextureBump;
        Texture[2] = gTextureLight;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[1].MinFilter = Linear;
        Sampler[1].MagFilter = Linear;
        Sampler[1].MipFilter = Linear;
        Sampler[2].MinFilter = Linear;
        Sampler[2].MagFilter = Linear;
        Sampler[2].MipFilter = Linear;
        CullMode = CCW;
        ZEnable = True;
        ZWriteEnable = True;
    }
}

technique RenderI_DiffBump {
    pass P0 {
        VertexShader = fx_mesh_instanced;
        PixelShader = fx_lit_diff_bump;
        VertexConstant[9] = gMatrixCamToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gDirFromSky;
        VertexConstant[6] = gCameraPos;
        VertexConstant[7] = gLightGroundColor;
        VertexConstant[8] = gMatEmissiveFactor;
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
        PixelConstant[10] = gMatHeightFactor;
        PixelConstant[11] = gMatSpecularLevel;
        Texture[0] = gTextureDiffuse;
        Texture[1] = gTextureBump;
        Texture[2] = gTextureLight;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[1].MinFilter = Linear;
        Sampler[1].MagFilter = Linear;
        Sampler[1].MipFilter = Linear;
        Sampler[2].MinFilter = Linear;
        Sampler[2].MagFilter = Linear;
        Sampler[2].MipFilter = Linear;
        CullMode = CCW;
        ZEnable = True;
        ZWriteEnable = True;
    }
}

technique RenderI_DiffLght {
    pass P0 {
        VertexShader = fx_mesh_instanced;
        PixelShader = fx_lit_diff_lght;
        VertexConstant[9] = gMatrixCamToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gDirFromSky;
        VertexConstant[6] = gCameraPos;
        VertexConstant[7] = gLightGroundColor;
        VertexConstant[8] = gMatEmissiveFactor;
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
        PixelConstant[10] = gMatHeightFactor;
        PixelConstant[11] = gMatSpecularLevel;
        Texture[0] = gTextureDiffuse;
        Texture[1] = gTextureBump;
        Texture[2] = gTextureLight;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[1].MinFilter = Linear;
        Sampler[1].MagFilter = Linear;
        Sampler[1].MipFilter = Linear;
        Sampler[2].MinFilter = Linear;
        Sampler[2].MagFilter = Linear;
        Sampler[2].MipFilter = Linear;
        CullMode = CCW;
        ZEnable = True;
        ZWriteEnable = True;
    }
}

technique RenderI_DiffBumpLght {
    pass P0 {
        VertexShader = fx_mesh_instanced;
        PixelShader = fx_lit_diff_bump_lght;
        VertexConstant[9] = gMatrixCamToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gDirFromSky;
        VertexConstant[6] = gCameraPos;
        VertexConstant[7] = gLightGroundColor;
        VertexConstant[8] = gMatEmissiveFactor;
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
        PixelConstant[10] = gMatHeightFactor;
        PixelConstant[11] = gMatSpecularLevel;
        Texture[0] = gTextureDiffuse;
        Texture[1] = gTextureBump;
        Texture[2] = gTextureLight;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[1].MinFilter = Linear;
        Sampler[1].MagFilter = Linear;
        Sampler[1].MipFilter = Linear;
        Sampler[2].MinFilter = Linear;
        Sampler[2].MagFilter = Linear;
        Sampler[2].MipFilter = Linear;
        CullMode = CCW;
        ZEnable = True;
        ZWriteEnable = True;
    }
}

technique RenderI_Dist {
    pass P0 {
        VertexShader = fx_mesh_instanced;
        PixelShader = fx_dist;
        VertexConstant[9] = gMatrixCamToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gDirFromSky;
        VertexConstant[6] = gCameraPos;
        VertexConstant[7] = gLightGroundColor;
        VertexConstant[8] = gMatEmissiveFactor;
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
        PixelConstant[10] = gMatHeightFactor;
        PixelConstant[11] = gMatSpecularLevel;
        Texture[0] = gTextureDiffuse;
        Texture[1] = gTextureBump;
        Texture[2] = gTextureLight;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[1].MinFilter = Linear;
        Sampler[1].MagFilter = Linear;
        Sampler[1].MipFilter = Linear;
        Sampler[2].MinFilter = Linear;
        Sampler[2].MagFilter = Linear;
        Sampler[2].MipFilter = Linear;
        CullMode = CCW;
        ZEnable = True;
        ZWriteEnable = True;
    }
}
