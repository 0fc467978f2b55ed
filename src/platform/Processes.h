// Starting programs and documents with argument vectors, never through a shell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class ChildProcess;

// What GetExitCodeProcess answers while the process runs.
inline constexpr uint32_t kStillActive = 259;
// Windows error numbers of the shell that these calls report.
inline constexpr uint32_t kErrBadExeFormat = 193;
inline constexpr uint32_t kErrNoAssociation = 1155;

// Starts `program` (a path, or a name looked up in PATH when it has no "/") with `arguments` (the
// program name not included) in `folder` (empty: the current one). 0 and the process, or the
// Windows error number and null.
uint32_t ProcessStart(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder, ChildProcess** process);
// Waits up to `timeoutMs` (0xFFFFFFFF: without limit) for the end; true when it has ended.
bool ProcessWait(ChildProcess* process, uint32_t timeoutMs);
// kStillActive while it runs; then its exit status, or 128 + the signal that ended it.
uint32_t ProcessExitCode(ChildProcess* process);
// Releases the handle; a process still running goes on and is reaped when it ends. Null is ignored.
void ProcessClose(ChildProcess* process);

// Hands a document to the desktop's program for it (xdg-open) without waiting for that program.
// 2 when the document does not exist, kErrNoAssociation when there is no opener.
uint32_t DocumentOpen(const std::string& path);
// Hands a new mail to the desktop's mail program (xdg-email) with an attachment; any text may be
// empty. kErrNoAssociation when there is no mail opener.
uint32_t MailCompose(const std::string& to, const std::string& subject, const std::string& body,
                     const std::string& attachment);

// ShellExecuteExW here. With no verb, "open" or "runas": a program (an executable file, or a name
// without separator found in PATH) starts with `parameters` split by SplitParameters in `folder`
// (null or empty: the current one), and `process` gets it when asked (else it is released); any
// other existing file goes to DocumentOpen and gives no process. Other verbs: kErrNoAssociation.
// Paths are engine paths (either separator, case corrected).
uint32_t ShellOpen(const char16_t* verb, const char16_t* file, const char16_t* parameters,
                   const char16_t* folder, ChildProcess** process);

// A regular file that the user may execute.
bool IsExecutableFile(const std::string& path);
bool IsExistingFolder(const std::string& path);

// The folders of the desktop's user directories ("DESKTOP", "DOCUMENTS", "MUSIC", ...) from the
// user-dirs file, with the usual default below $HOME; "HOME", "CONFIG", "DATA", "CACHE" and
// "FONTS" for the base folders. Empty when unknown.
std::string UserFolder(const std::string& kind);

// Splits a parameter text the way Windows programs split their command line: blanks separate,
// double quotes group, \" is a quote, backslashes are literal unless they precede a quote.
std::vector<std::string> SplitParameters(const std::string& parameters);
// The quoting that SplitParameters undoes: one argument, unchanged whatever it holds.
std::string QuoteParameter(const std::string& argument);

} // namespace platform
