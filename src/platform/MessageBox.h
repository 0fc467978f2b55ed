// Message boxes through a hook of the host program; without one the text goes to standard error.
#pragma once

#include <cstdint>

namespace platform {

// Style bits and answers with the Windows values, which hosts already know.
inline constexpr uint32_t kMessageBoxOk = 0x0;
inline constexpr uint32_t kMessageBoxOkCancel = 0x1;
inline constexpr uint32_t kMessageBoxAbortRetryIgnore = 0x2;
inline constexpr uint32_t kMessageBoxYesNoCancel = 0x3;
inline constexpr uint32_t kMessageBoxYesNo = 0x4;
inline constexpr uint32_t kMessageBoxRetryCancel = 0x5;
inline constexpr uint32_t kMessageBoxIconStop = 0x10;
inline constexpr uint32_t kMessageBoxIconQuestion = 0x20;
inline constexpr uint32_t kMessageBoxIconWarning = 0x30;
inline constexpr uint32_t kMessageBoxIconInformation = 0x40;
inline constexpr uint32_t kMessageBoxDefaultButton2 = 0x100;
inline constexpr uint32_t kMessageBoxDefaultButton3 = 0x200;

inline constexpr int32_t kAnswerOk = 1;
inline constexpr int32_t kAnswerCancel = 2;
inline constexpr int32_t kAnswerAbort = 3;
inline constexpr int32_t kAnswerRetry = 4;
inline constexpr int32_t kAnswerIgnore = 5;
inline constexpr int32_t kAnswerYes = 6;
inline constexpr int32_t kAnswerNo = 7;

// Shows the box and answers with the button chosen.
using MessageBoxHook = int32_t (*)(void* context, const char16_t* text, const char16_t* caption,
                                   uint32_t style);

// Null restores the standard-error form. The hook may be called from any thread.
void MessageBoxSetHook(MessageBoxHook hook, void* context) noexcept;

// Through the hook; without one, writes caption and text to standard error and answers with the
// style's default button.
int32_t MessageBoxShow(const char16_t* text, const char16_t* caption, uint32_t style);

// The answer of the style's default button (kAnswerOk for a plain OK box).
int32_t MessageBoxDefaultAnswer(uint32_t style) noexcept;

} // namespace platform
