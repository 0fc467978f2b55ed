// The application record and the command-line tokenizer.
#include "foundation/Application.h"

#include "foundation/Exception.h"
#include "foundation/Growth.h"
#include "foundation/LibInit.h"
#include "foundation/MemMgr.h"
#include "platform/CodePage.h"
#include "platform/ProcessInfo.h"

#include <new>
#include <string>
#include <vector>

namespace {

SApplication* application = nullptr;

inline bool IsBlank(char16_t c) {
    return c != 0 && c <= 32;
}

inline char16_t UpperAZ(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

bool EqualIgnoringCaseAZ(const char16_t* a, const char16_t* b) {
    for (; *a && *b; ++a, ++b)
        if (UpperAZ(*a) != UpperAZ(*b)) return false;
    return *a == *b;
}

// Before the out-of-memory reaction is installed a failed allocation yields null (or bad_alloc from
// the string code); the construction reports nothing and goes on without what it could not make.
StrW* NewStrW(const char16_t* text, int32_t length) {
    void* block = MemMgrHeapAlloc(sizeof(StrW));
    if (!block) return nullptr;
    try {
        return ::new (block) StrW(text, length);
    } catch (const std::bad_alloc&) {
        MemMgrHeapFree(block);
        return nullptr;
    }
}

void FreeStrW(StrW* string) {
    if (!string) return;
    string->~StrW();
    MemMgrHeapFree(string);
}

void AddParam(SApplication& app, const char16_t* text, int32_t length) {
    try {
        if (app.paramCount == app.paramCapacity) {
            int32_t capacity = GrowCapacity(app.paramCapacity);
            app.params =
                static_cast<StrW*>(MemMgrHeapReallocOrThrow(app.params, size_t(capacity) * sizeof(StrW)));
            app.paramCapacity = capacity;
        }
        ::new (&app.params[app.paramCount]) StrW(text, length);
        ++app.paramCount;
    } catch (const std::bad_alloc&) {
        // The parameter is dropped; the list keeps what it had.
    }
}

void ClearParams(SApplication& app) {
    for (int32_t i = 0; i < app.paramCount; ++i)
        app.params[i].~StrW();
    MemMgrHeapFree(app.params);
    app.params = nullptr;
    app.paramCount = 0;
    app.paramCapacity = 0;
}

// UTF-8 from the system into UTF-16; an empty string when the conversion yields nothing.
std::u16string Utf8ToUtf16(const std::string& text) {
    if (text.empty()) return {};
    int length = int(text.size());
    platform::CodePageResult needed =
        platform::MultiByteToWide(platform::kCodePageUtf8, text.data(), length, nullptr, 0);
    if (needed.count <= 0) return {};
    std::u16string wide(size_t(needed.count), u'\0');
    platform::CodePageResult done =
        platform::MultiByteToWide(platform::kCodePageUtf8, text.data(), length, wide.data(), needed.count);
    wide.resize(size_t(done.count > 0 ? done.count : 0));
    return wide;
}

} // namespace

int32_t CmdLineNextToken(const char16_t*& cursor, char16_t* buffer) {
    const char16_t* c = cursor;
    for (;;) {
        while (IsBlank(*c))
            ++c;
        if (c[0] == u'"' && c[1] == u'"') {
            c += 2;
            continue;
        }
        break;
    }
    int32_t length = 0;
    while (*c && !IsBlank(*c)) {
        if (*c != u'"') {
            buffer[length++] = *c++;
            continue;
        }
        ++c;
        while (*c && *c != u'"')
            buffer[length++] = *c++;
        if (*c == u'"') ++c;
    }
    buffer[length] = 0;
    cursor = c;
    return length;
}

void ApplicationParamsFromCommandLine(SApplication& app, const char16_t* commandLine) {
    std::u16string work(size_t(StrWLengthOf(commandLine)) + 1, u'\0');
    const char16_t* cursor = commandLine;
    CmdLineNextToken(cursor, work.data());
    while (*cursor) {
        int32_t length = CmdLineNextToken(cursor, work.data());
        if (length > 0) AddParam(app, work.data(), length);
    }
}

void ApplicationGetParams(SApplication& app) {
    std::vector<std::string> arguments = platform::ProcessArguments();
    for (size_t i = 1; i < arguments.size(); ++i) {
        std::u16string wide = Utf8ToUtf16(arguments[i]);
        if (!wide.empty()) AddParam(app, wide.data(), int32_t(wide.size()));
    }
}

bool ApplicationFindParam(const char16_t* text, int32_t& index) {
    if (application)
        for (int32_t i = 0; i < application->paramCount; ++i)
            if (EqualIgnoringCaseAZ(application->params[i].chars, text)) {
                index = i;
                return true;
            }
    index = -1;
    return false;
}

bool OutOfMemoryThrow(void*, size_t) {
    throw CException(u"Out of memory");
}

void ApplicationCreate() {
    LibFinalizerAdd(ApplicationDestroy);
    auto* app = static_cast<SApplication*>(MemMgrHeapAlloc(sizeof(SApplication)));
    if (!app) return;
    *app = {nullptr, 0, 0, nullptr, platform::CurrentThreadId(), 0};
    // The x87 word 0x1372 that the main thread once loaded here is left alone: the host's threads
    // keep the floating-point environment their host set; only library threads get traps.
    app->errorMode = kApplicationErrorMode;
    std::u16string path = Utf8ToUtf16(platform::ProcessExecutablePath());
    app->modulePath = NewStrW(path.data(), int32_t(path.size()));
    ApplicationGetParams(*app);
    application = app;
    ExceptionHandlerStart();
    MemMgrSetOutOfMemoryCallback(OutOfMemoryThrow, app);
}

void ApplicationDestroy() {
    if (!application) return;
    ExceptionHandlerStop();
    FreeStrW(application->modulePath);
    ClearParams(*application);
    MemMgrHeapFree(application);
    application = nullptr;
}

SApplication* ApplicationGet() {
    return application;
}
