// The surface wrapper of the 3D layer.
#include "Q3D/Q3DSurface.h"

CQ3DSurface::CQ3DSurface(CD3DSurface* surface, bool ownsSurface)
    : surface(surface), format(D3DFMT_UNKNOWN), ownsSurface(ownsSurface) {
    D3DSURFACE_DESC description{};
    const HRESULT result = surface->Get()->GetDesc(&description);
    // A throw here leaves the wrapper with the caller: the destructor does not run for a
    // half-built object, even with ownsSurface set.
    if (D3DFailed(result))
        D3DThrow(result, StrW(u": IDirect3DSurface9::GetDesc()"));
    format = description.Format;
}

CQ3DSurface::~CQ3DSurface() {
    if (ownsSurface)
        delete surface;
}
