// Design tools: lines and triangles whose positions the engine has already
// transformed, drawn in their vertex colour. Quads have a colour per side, so
// back faces are culled whatever the overlays left set.
float4x4 gMatrixObjToPrj;

technique RenderDesignTools {
    pass P0 {
        VertexShader = vs_transform;
        PixelShader = ps_color;
        VertexConstant[0] = gMatrixObjToPrj;
        CullMode = CCW;
    }
}
