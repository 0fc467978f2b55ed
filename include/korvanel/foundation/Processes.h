/* Programs, documents and pipes, the desktop's special folders and version resources. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Files.h"
#include "korvanel/foundation/Strings.h"

/* A started program; release it with ProcessHandleClose. */
typedef struct KvProcess KvProcess;

/* The shell execution record. Programs get their parameters as an argument vector, split the way
 * Windows programs split their command line (blanks separate, "..." groups, \" is a quote), never
 * through a shell; other files are opened with the desktop's program for them (xdg-open). */
typedef struct KvShellExecuteInfo {
    uint32_t size;           /* sizeof(KvShellExecuteInfo) */
    uint32_t mask;           /* 0x40 keep the process, 0x100 no asynchronous start, 0x400 no UI */
    void* window;            /* not used on this platform */
    const char16_t* verb;    /* null, "" or "open" (also "runas"); others have no association */
    const char16_t* file;
    const char16_t* parameters; /* null when none */
    const char16_t* directory;  /* null: the current folder */
    int32_t show;               /* not used on this platform */
    uint32_t instApp;           /* out: above 32 after success, else the error number */
    KvProcess* process;         /* out: with mask 0x40, the started program (null for documents) */
} KvShellExecuteInfo;

/* Called about every 50 ms while RunAndWait waits; set *cancel to stop waiting (error 2). */
typedef void (*KvRunAndWaitCallback)(uintptr_t context, bool* cancel);

/* Conventions: `error` (last) receives 0 on success or a library error code. */

KORVANEL_BEGIN_DECLS

/* Starts the file and waits for its process. `exitCode` is always set: 0 first, 259 while the
 * program runs, its exit code (128 + signal when a signal ended it) at the end. Cancelling stops
 * only the waiting; the program keeps running. */
KORVANEL_API void RunAndWait(const StrW* file, const StrW* parameters, const StrW* folder, int32_t show,
                             void* window, KvRunAndWaitCallback callback, uintptr_t context, uint32_t* exitCode,
                             int32_t* error);
KORVANEL_API bool ShlExecuteEx(KvShellExecuteInfo* info, int32_t* error);
KORVANEL_API bool ShlExecuteDocument(void* window, const StrW* document, bool noUi, int32_t* error);
/* Empty parameters and folder count as not given. */
KORVANEL_API bool ShlExecuteFile(void* window, const StrW* verb, const StrW* file, const StrW* parameters,
                                 const StrW* folder, int32_t show, int32_t* error);
/* Waits up to `timeoutMs` (0xFFFFFFFF without limit); true when the program has ended. */
KORVANEL_API bool ProcessHandleWait(KvProcess* process, uint32_t timeoutMs);
/* 259 while it runs. */
KORVANEL_API uint32_t ProcessHandleGetExitCode(KvProcess* process);
/* A program still running goes on. Null is ignored. */
KORVANEL_API void ProcessHandleClose(KvProcess* process);

/* Two file handles (close each with FileClose). `security` is ignored; `bufferSize` is a hint. */
KORVANEL_API bool PipeCreate(KvFileHandle* readEnd, KvFileHandle* writeEnd, const void* security,
                             uint32_t bufferSize, int32_t* error);

/* The folder of a CSIDL value with "\" added, mapped to the desktop's folders: 0x00 and 0x10 the
 * desktop, 0x05 documents, 0x0D music, 0x0E videos, 0x27 pictures, 0x15 templates, 0x14 fonts, 0x1A
 * the configuration folder, 0x1C the data folder, 0x20 the cache, 0x28 home. False and an empty path
 * for other ids and for folders that do not exist. `path` is a string of StrWCreate. */
KORVANEL_API bool ShlGetSpecialFolderPath(int32_t folderId, StrW* path);

/* The version resource of any executable file (see korvanel_version_resource): version[3] major,
 * [2] minor, [1] build, [0] revision, each the low 8 bits of its part. Errors 0x70000 (no version
 * resource), 0x70002 (no version), 0x70001 (no product name in the block 041304b0 or 041304E4; the
 * version is filled). */
KORVANEL_API void VersionInfoGetProgVersion(const StrW* path, uint8_t* version, int32_t* error);
KORVANEL_API void VersionInfoGetProgNameAndVersion(const StrW* path, StrW* name, uint8_t* version,
                                                   int32_t* error);

KORVANEL_END_DECLS
