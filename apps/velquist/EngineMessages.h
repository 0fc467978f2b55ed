// The engine's message boxes, shown as the program's message dialog.
#pragma once

#include <cstdint>

namespace velquist {

// The dialog type and button set of a Windows message-box style (MB_OK 0 ... MB_RETRYCANCEL 5,
// MB_ICONSTOP 0x10, MB_ICONQUESTION 0x20, MB_ICONWARNING 0x30, MB_ICONINFORMATION 0x40).
void MessageStyleToDialog(uint32_t style, int& type, uint32_t& buttons);

// Installs the hook through which the library shows its messages; the program's main thread shows
// them, other threads wait for the answer.
void InstallEngineMessageHook();
void RemoveEngineMessageHook();

} // namespace velquist
