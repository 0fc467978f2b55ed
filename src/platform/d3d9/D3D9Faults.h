// Test hooks of the Direct3D layer: make a chosen call fail with a chosen result, and log calls.
#pragma once

#include "platform/d3d9/D3D9Types.h"

#include <string>
#include <vector>

namespace d3d9 {

// Calls are named as the error messages write them: "IDirect3DDevice9::CreateTexture",
// "IDirect3DTexture9::LockRect", "IDirect3D9::CreateDevice", "D3DXCreateMesh".
// After `skip` further calls of that name succeed, the next `times` calls answer `result` and do
// nothing else. A later FaultSet for the same name replaces the earlier one.
void FaultSet(const char* call, HRESULT result, int32_t times = 1, int32_t skip = 0);
void FaultClear();
// The result a call must answer now (D3D_OK: go on); appends the call to the log when it is on.
HRESULT FaultCheck(const char* call);

// withArguments: calls that name their arguments log them after the name, "Name(a, b)".
void CallLogEnable(bool on, bool withArguments = false);
std::vector<std::string> CallLogTake();
// Appends the argument text to the call just logged, when arguments are logged.
void CallLogArguments(const std::string& text);
bool CallLogWantsArguments();

} // namespace d3d9

// The first line of every hooked call.
#define D3D9_HOOK(name)                                  \
    do {                                                 \
        HRESULT hookResult_ = ::d3d9::FaultCheck(name);  \
        if (hookResult_ != D3D_OK)                       \
            return hookResult_;                          \
    } while (0)
