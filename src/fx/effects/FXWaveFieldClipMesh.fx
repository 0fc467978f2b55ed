// The boats' clip meshes: depth only, so that the water behind a hull's inside is not drawn.
float4x4 gMatrixObjToPrj;

technique RenderWaveFieldClipMesh {
    pass P0 {
        VertexShader = fx_clip_mesh;
        PixelShader = fx_clip_mesh;
        VertexConstant[0] = gMatrixObjToPrj;
        ColorWriteEnable = 0;
        ZEnable = True;
        ZWriteEnable = True;
    }
}
