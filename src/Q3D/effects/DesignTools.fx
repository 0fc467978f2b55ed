// Design tools: lines and triangles whose positions the engine has already
// transformed, drawn in their vertex colour.
float4x4 gMatrixObjToPrj;

technique RenderDesignTools {
    pass P0 {
        VertexShader = vs_transform;
        PixelShader = ps_color;
        VertexConstant[0] = gMatrixObjToPrj;
    }
}
