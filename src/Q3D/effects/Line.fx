// Thick lines with round ends in window pixels (x right, y down). Each vertex
// names its line (TEXCOORD1), its end (POSITION0: 0 start, 1 end) and its offset
// along and across the line in units of the width (TEXCOORD0). gLines[i] holds
// line i's start (x, y) and end (z, w) in pixels.
float gWidthFactor = 0.0025;
float gHeightFactor = -0.0033333334;
float gWidth = 1;
float gRadius = 0.5;
float4 gColor = {1, 1, 1, 1};
float4 gLines[200];

technique RenderLine {
    pass P0 {
        VertexShader = q3d_line;
        PixelShader = ps_constant;
        VertexConstant[0] = gWidthFactor;
        VertexConstant[1] = gHeightFactor;
        VertexConstant[2] = gWidth;
        VertexConstant[3] = gRadius;
        VertexConstant[4] = gLines;
        PixelConstant[0] = gColor;
        CullMode = None;
        ZEnable = False;
    }
}
