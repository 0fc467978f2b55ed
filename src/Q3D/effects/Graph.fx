// Graphs: window pixel positions (x right, y down) scaled to clip space by the
// two size factors, drawn in their vertex colour over the scene.
float gWidthFactor = 0.0025;
float gHeightFactor = -0.0033333334;

technique RenderGraph {
    pass P0 {
        VertexShader = q3d_window_to_clip;
        PixelShader = ps_color;
        VertexConstant[0] = gWidthFactor;
        VertexConstant[1] = gHeightFactor;
        CullMode = None;
        ZEnable = False;
    }
}
