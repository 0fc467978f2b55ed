// The scenery's top-down map: the tiles coloured by height, the lines over them in their own
// colours, and the objects' icons from the icons texture, a fixed number of pixels large.
float gIconPixSizeInMeters = 1;
float4x4 gMatrixMapToPrj;
float4x4 gMatrixObjToMap;
float4x4 gMatrixObjToPrj;
texture gTextureSceneryMapObjects;

technique RenderSceneryMap {
    pass P0 {
        VertexShader = fx_map_tiles;
        PixelShader = fx_map_tiles;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gMatrixObjToMap;
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = False;
    }
}

technique RenderSceneryMapLines {
    pass P0 {
        VertexShader = fx_map_lines;
        PixelShader = fx_map_lines;
        VertexConstant[0] = gMatrixMapToPrj;
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = False;
    }
}

technique RenderSceneryMapObjects {
    pass P0 {
        VertexShader = fx_map_objects;
        PixelShader = fx_map_objects;
        VertexConstant[0] = gMatrixMapToPrj;
        VertexConstant[4] = gMatrixObjToMap;
        VertexConstant[8] = gIconPixSizeInMeters;
        Texture[0] = gTextureSceneryMapObjects;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = Linear;
        Sampler[0].AddressU = Clamp;
        Sampler[0].AddressV = Clamp;
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }
}
