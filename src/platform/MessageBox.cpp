// Message boxes: the host's hook, or standard error.
#include "platform/MessageBox.h"

#include "platform/CodePage.h"

#include <cstdio>
#include <mutex>
#include <new>

namespace platform {

namespace {

struct Hook {
    MessageBoxHook hook;
    void* context;
};

std::mutex messageBoxHookLock;
Hook installedHook{nullptr, nullptr};

void WriteUtf8(const char16_t* text) {
    if (!text)
        return;
    CodePageResult needed = WideToMultiByte(kCodePageUtf8, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed.count <= 1)
        return;
    char stackBuffer[1024];
    char* buffer =
        needed.count <= int(sizeof stackBuffer) ? stackBuffer : new (std::nothrow) char[needed.count];
    if (!buffer)
        return;
    CodePageResult written = WideToMultiByte(kCodePageUtf8, text, -1, buffer, needed.count, nullptr, nullptr);
    if (written.count > 1)
        std::fwrite(buffer, 1, size_t(written.count - 1), stderr);
    if (buffer != stackBuffer)
        delete[] buffer;
}

} // namespace

void MessageBoxSetHook(MessageBoxHook hook, void* context) noexcept {
    std::lock_guard<std::mutex> guard(messageBoxHookLock);
    installedHook = {hook, context};
}

int32_t MessageBoxDefaultAnswer(uint32_t style) noexcept {
    static constexpr int32_t kButtons[6][3] = {
        {kAnswerOk, kAnswerOk, kAnswerOk},           {kAnswerOk, kAnswerCancel, kAnswerCancel},
        {kAnswerAbort, kAnswerRetry, kAnswerIgnore}, {kAnswerYes, kAnswerNo, kAnswerCancel},
        {kAnswerYes, kAnswerNo, kAnswerNo},          {kAnswerRetry, kAnswerCancel, kAnswerCancel},
    };
    uint32_t set = style & 0xF;
    uint32_t button = (style >> 8) & 0xF;
    if (set > 5)
        set = 0;
    if (button > 2)
        button = 0;
    return kButtons[set][button];
}

int32_t MessageBoxShow(const char16_t* text, const char16_t* caption, uint32_t style) {
    Hook hook;
    {
        std::lock_guard<std::mutex> guard(messageBoxHookLock);
        hook = installedHook;
    }
    if (hook.hook)
        return hook.hook(hook.context, text, caption, style);
    WriteUtf8(caption);
    std::fputs(": ", stderr);
    WriteUtf8(text);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return MessageBoxDefaultAnswer(style);
}

} // namespace platform
