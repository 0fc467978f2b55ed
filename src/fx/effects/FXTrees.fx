// The scenery's trees: one small shape drawn once per tree record, placed by the record's matrix
// rows, textured from its atlas cell, lit from above, highlighted by its colour word and fogged.
float3 gCameraPos;
float3 gFogColor;
float3 gLightDiffuseColor;
float3 gLightSkyColor;
float3 gLightSpecularColor;
float gFogMaxDistance;
texture gTreesTexture;
float4x4 gMatrixSceneryToPrj;

technique RenderTrees {
    pass P0 {
        VertexShader = fx_trees;
        PixelShader = fx_trees;
        VertexConstant[0] = gMatrixSceneryToPrj;
        VertexConstant[4] = gCameraPos;
        PixelConstant[0] = gLightDiffuseColor;
        PixelConstant[1] = gLightSkyColor;
        PixelConstant[2] = gFogColor;
        PixelConstant[3] = gFogMaxDistance;
        Texture[0] = gTreesTexture;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[0].AddressU = Clamp;
        Sampler[0].AddressV = Clamp;
        CullMode = None;
        ZEnable = True;
        ZWriteEnable = True;
        ZFunc = LessEqual;
    }
}
