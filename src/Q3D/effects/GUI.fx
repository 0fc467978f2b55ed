// The GUI batch: quads in window pixels (x right, y down). Text quads take their
// coverage from the A8 glyph atlas (stage 1); control quads take their colour
// from the control texture (stage 0). Both are multiplied by the vertex colour
// and the fade value each vertex carries.
float gWidthFactor = 0.0025;
float gHeightFactor = -0.0033333334;
float gFadeFactor = 1;
texture gCtrlTexture;
texture gTextTexture;

// Text only: no control texture is bound.
technique RenderText {
    pass P0 {
        VertexShader = q3d_window_to_clip;
        PixelShader = q3d_gui_text;
        VertexConstant[0] = gWidthFactor;
        VertexConstant[1] = gHeightFactor;
        Texture[1] = gTextTexture;
        Sampler[1].MinFilter = Point;
        Sampler[1].MagFilter = Point;
        Sampler[1].MipFilter = None;
        Sampler[1].AddressU = Clamp;
        Sampler[1].AddressV = Clamp;
        CullMode = None;
        ZEnable = False;
    }
}

// Controls and text: TEXCOORD0 chooses per vertex (1 text, 0 control).
technique RenderGUI {
    pass P0 {
        VertexShader = q3d_window_to_clip;
        PixelShader = q3d_gui_control;
        VertexConstant[0] = gWidthFactor;
        VertexConstant[1] = gHeightFactor;
        Texture[0] = gCtrlTexture;
        Texture[1] = gTextTexture;
        Sampler[0].MinFilter = Linear;
        Sampler[0].MagFilter = Linear;
        Sampler[0].MipFilter = None;
        Sampler[0].AddressU = Clamp;
        Sampler[0].AddressV = Clamp;
        Sampler[1].MinFilter = Point;
        Sampler[1].MagFilter = Point;
        Sampler[1].MipFilter = None;
        Sampler[1].AddressU = Clamp;
        Sampler[1].AddressV = Clamp;
        CullMode = None;
        ZEnable = False;
    }
}
