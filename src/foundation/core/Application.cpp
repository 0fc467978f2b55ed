// The application record and the command-line tokenizer.
#include "foundation/core/Application.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/core/LibInit.h"
#include "foundation/core/MemMgr.h"
#include "platform/CodePage.h"
#include "platform/ProcessInfo.h"
#include "platform/ThreadStack.h"

#include <new>
#include <string>
#include <vector>

namespace {

// Null until ApplicationCreate has filled the record, and null again after ApplicationDestroy; the
// lookup and the teardown test for that.
SApplication* application = nullptr;

// Control characters count as blanks too. Zero does not, so a loop that skips blanks stops at the
// terminator.
inline bool IsBlank(char16_t c) {
    return c != 0 && c <= 32;
}

inline char16_t UpperAZ(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

// Only a to z are folded; other letters must match exactly. The final test makes both strings end
// together, so "ab" does not equal "abc".
bool EqualIgnoringCaseAZ(const char16_t* a, const char16_t* b) {
    for (; *a && *b; ++a, ++b)
        if (UpperAZ(*a) != UpperAZ(*b)) return false;
    return *a == *b;
}

// Before the out-of-memory reaction is installed a failed allocation throws std::bad_alloc from the
// string and list code; the record then goes on without what it could not make.
void AddParam(CStrWList<void>& params, const char16_t* text, int32_t length) {
    try {
        params.Add(text, length, nullptr);
    } catch (const std::bad_alloc&) {
    }
}

// UTF-8 from the system into UTF-16; an empty string when the conversion yields nothing.
std::u16string Utf8ToUtf16(const std::string& text) {
    if (text.empty()) return {};
    int length = int(text.size());
    // The first call, without a buffer, only asks for the length; the second one fills a string of
    // that size.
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

// Quotes are dropped and blanks between them kept: a"b c"d gives the 5 units ab cd. Returns 0 when
// only blanks or empty quote pairs remain. The buffer is not bounds-checked, so it must hold the
// rest of the line plus a terminator.
int32_t CmdLineNextToken(const char16_t*& cursor, char16_t* buffer) {
    const char16_t* c = cursor;
    for (;;) {
        while (IsBlank(*c))
            ++c;
        // An empty quote pair where a token would start is skipped like a blank, so "" x yields x
        // and no empty token.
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
        // An unclosed quote runs to the end of the text; the test keeps the cursor from stepping
        // past the terminator.
        if (*c == u'"') ++c;
    }
    buffer[length] = 0;
    cursor = c;
    return length;
}

void ApplicationParamsFromCommandLine(CStrWList<void>& params, const char16_t* commandLine) {
    // A token is never longer than the text it comes from, so one buffer the size of the whole
    // line serves every call.
    std::u16string work(size_t(StrWLengthOf(commandLine)) + 1, u'\0');
    const char16_t* cursor = commandLine;
    // The first token is read only to move the cursor past it; it does not become a parameter.
    CmdLineNextToken(cursor, work.data());
    while (*cursor) {
        int32_t length = CmdLineNextToken(cursor, work.data());
        if (length > 0) AddParam(params, work.data(), length);
    }
}

void ApplicationGetParams(CStrWList<void>& params) {
    std::vector<std::string> arguments = platform::ProcessArguments();
    for (size_t i = 1; i < arguments.size(); ++i) {
        std::u16string wide = Utf8ToUtf16(arguments[i]);
        if (!wide.empty()) AddParam(params, wide.data(), int32_t(wide.size()));
    }
}

// Gives the first match. Without a record or a parameter list the answer is false and index -1, as
// for an unknown text.
bool ApplicationFindParam(const char16_t* text, int32_t& index) {
    if (application && application->params)
        for (int32_t i = 0; i < application->params->count; ++i)
            if (EqualIgnoringCaseAZ(application->params->Name(i).chars, text)) {
                index = i;
                return true;
            }
    index = -1;
    return false;
}

bool OutOfMemoryThrow(void*, size_t) {
    throw CException(kErrorOutOfMemory, kOutOfMemoryText);
}

void ApplicationCreate() {
    // Registering before the record exists does no harm: ApplicationDestroy returns at once while
    // the pointer is null.
    LibFinalizerAdd(ApplicationDestroy);
    auto* app = static_cast<SApplication*>(MemMgrHeapAlloc(sizeof(SApplication)));
    if (!app) return;
    *app = {nullptr, nullptr, platform::CurrentThreadId(), 0};
    // The x87 word 0x1372 that the main thread once loaded here is left alone: the host's threads
    // keep the floating-point environment their host set; only library threads get traps.
    app->errorMode = kApplicationErrorMode;
    std::u16string path = Utf8ToUtf16(platform::ProcessExecutablePath());
    try {
        app->modulePath = StrWNew(path.data(), int32_t(path.size()));
    } catch (const std::bad_alloc&) {
    }
    app->params = ObjectCreate<CStrWList<void>>(true);
    if (app->params)
        ApplicationGetParams(*app->params);
    application = app;
    ExceptionHandlerStart();
    // Must stay behind the path and parameter steps, whose handlers catch std::bad_alloc, while
    // this callback throws CException.
    MemMgrSetOutOfMemoryCallback(OutOfMemoryThrow, app);
}

void ApplicationDestroy() {
    if (!application) return;
    ExceptionHandlerStop();
    StrWFree(application->modulePath);
    delete application->params;
    MemMgrHeapFree(application);
    // Makes a second call return at the check above instead of freeing the record twice.
    application = nullptr;
}

SApplication* ApplicationGet() {
    return application;
}
