// The moon disc: its texture times the moon colour, lit by the sun on the moon's sphere (fx_moon).
float3 gColorMoon = {1, 1, 1};
float3 gDirFromSun = {0, 0, -1};
float gRadiusMoon = 1;
float4x4 gMatrixObjToPrj;
texture gTexture;

technique RenderMoon {
    pass P0 {
        VertexShader = fx_moon;
        PixelShader = fx_moon;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gRadiusMoon;
        PixelConstant[0] = gColorMoon;
        PixelConstant[1] = gDirFromSun;
        Texture[0] = gTexture;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].MaxAnisotropy = MAXANISOTROPIC;
        Sampler[0].AddressU = Clamp;
        Sampler[0].AddressV = Clamp;
        CullMode = CCW;
        ZEnable = True;
        ZFunc = LessEqual;
        ZWriteEnable = False;
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }
}
