// The application record: what the library knows of the process that loaded it, made first at the
// library start together with the exception handler and the out-of-memory reaction.
#pragma once

#include "foundation/text/StrW.h"
#include "foundation/containers/StrWList.h"

#include <cstddef>
#include <cstdint>

// One instance, on the library heap; ApplicationGet() is null before the start and after the end.
struct SApplication {
    // The command-line parameters in their order, the program path excluded: names are the texts,
    // objects are null. Null when it could not be made.
    CStrWList<void>* params;
    // Full path of the process's executable (not of the library); null when it could not be made.
    StrW* modulePath;
    // The thread that started the library.
    uint32_t mainThreadId;
    // 0x8001: no critical-error or file-not-found boxes. Kept for the record's readers; this
    // platform shows no such boxes.
    uint32_t errorMode;
};

inline constexpr uint32_t kApplicationErrorMode = 0x8001;

// The start step: registers ApplicationDestroy, then creates and publishes the record. A failed
// allocation of the record leaves it null.
void ApplicationCreate();
// The finalizer: stops the exception handler and frees the record.
void ApplicationDestroy();
SApplication* ApplicationGet();

// Takes the next parameter from `cursor` into `buffer` (zero-terminated; at least as long as the
// rest of the text) and moves the cursor past it. Returns its length, 0 when only blanks were
// left. Blanks are the codes 1 to 32; quotes group blanks into a parameter and are never copied;
// an empty pair of quotes yields nothing.
int32_t CmdLineNextToken(const char16_t*& cursor, char16_t* buffer);
// Fills the parameters from the process's arguments, the program path excluded. Linux passes the
// arguments already split, so they are taken as they are (empty ones dropped, as an empty quoted
// parameter yields nothing on a command line).
void ApplicationGetParams(CStrWList<void>& params);
// Fills the parameters from a whole command line: its first token (the program path) is dropped.
void ApplicationParamsFromCommandLine(CStrWList<void>& params, const char16_t* commandLine);
// The first parameter equal to `text` without regard to the case of A to Z; false and -1 when none
// (or when the library is not started).
bool ApplicationFindParam(const char16_t* text, int32_t& index);

// The out-of-memory reaction: throws CException "Out of memory". Both arguments are ignored.
bool OutOfMemoryThrow(void* context, size_t size);
// Its exception's message.
inline constexpr char16_t kOutOfMemoryText[] = u"Out of memory";
