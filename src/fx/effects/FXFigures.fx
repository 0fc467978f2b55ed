// Figures: each vertex mixes two colours by its blend weight, faded to the fog colour with the
// distance from the camera.
float4x4 gMatrixObjToPrj;
float3 gCameraPos;
float4 gColor1 = {1, 1, 1, 1};
float4 gColor2 = {1, 1, 1, 1};
float3 gFogColor;
float gFogMaxDistance;

technique RenderFigures {
    pass P0 {
        VertexShader = fx_figures;
        PixelShader = fx_figures;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gCameraPos;
        PixelConstant[0] = gColor1;
        PixelConstant[1] = gColor2;
        PixelConstant[2] = gFogColor;
        PixelConstant[3] = gFogMaxDistance;
        CullMode = CCW;
        ZEnable = True;
        ZWriteEnable = True;
    }
}
