// The boats' spray: its texture lit by the sky and diffuse light, fogged, with the vertex's alpha
// (fx_spray), blended without depth writes.
float3 gCameraPos;
float3 gFogColor;
float3 gLightDiffuseColor;
float3 gLightSkyColor;
float gFogMaxDistance;
float4x4 gMatrixObjToPrj;
texture gTexture;

technique RenderSpray {
    pass P0 {
        VertexShader = fx_spray;
        PixelShader = fx_spray;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gCameraPos;
        PixelConstant[0] = gLightDiffuseColor;
        PixelConstant[1] = gLightSkyColor;
        PixelConstant[2] = gFogColor;
        PixelConstant[3] = gFogMaxDistance;
        Texture[0] = gTexture;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[0].AddressU = Clamp;
        Sampler[0].AddressV = Clamp;
        CullMode = None;
        ZEnable = True;
        ZWriteEnable = False;
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }
}
