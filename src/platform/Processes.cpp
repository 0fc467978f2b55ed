// Child processes through posix_spawn, waited on through a process descriptor.
#include "platform/Processes.h"

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/PosixPath.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <thread>

extern char** environ;

namespace platform {

class ChildProcess {
public:
    pid_t pid = -1;
    int pidFd = -1; // -1 when the kernel has no process descriptors; waits then poll
    bool reaped = false;
    uint32_t exitCode = kStillActive;
};

namespace {

uint32_t SpawnError(int error) {
    switch (error) {
    case ENOENT:
        return kErrFileNotFound;
    case ENOTDIR:
        return kErrPathNotFound;
    case ENOEXEC:
        return kErrBadExeFormat;
    default:
        return ErrnoToWindowsError(error);
    }
}

void Reap(ChildProcess* process, int status) {
    process->reaped = true;
    if (WIFEXITED(status))
        process->exitCode = uint32_t(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        process->exitCode = 128 + uint32_t(WTERMSIG(status));
    else
        process->exitCode = 0;
}

bool TryReap(ChildProcess* process) {
    if (process->reaped) return true;
    int status = 0;
    pid_t done;
    do {
        done = waitpid(process->pid, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == process->pid) {
        Reap(process, status);
        return true;
    }
    if (done < 0) { // not our child any more (reaped elsewhere): count it as ended
        process->reaped = true;
        process->exitCode = 0;
        return true;
    }
    return false;
}

// Starts a helper that ends quickly (xdg-open, xdg-email) and lets it be reaped in the background.
uint32_t StartDetached(const std::string& program, const std::vector<std::string>& arguments) {
    ChildProcess* process = nullptr;
    uint32_t error = ProcessStart(program, arguments, "", &process);
    if (error == kErrFileNotFound) return kErrNoAssociation;
    if (error) return error;
    ProcessClose(process);
    return 0;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "";
}

std::string BaseFolder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value && *value == '/') return value;
    std::string home = HomeFolder();
    return home.empty() ? "" : home + "/" + fallback;
}

// XDG_<KIND>_DIR="$HOME/..." from the user-dirs file; empty when not set there.
std::string UserDirsEntry(const std::string& kind) {
    std::string config = BaseFolder("XDG_CONFIG_HOME", ".config");
    if (config.empty()) return "";
    std::ifstream file(config + "/user-dirs.dirs");
    std::string key = "XDG_" + kind + "_DIR=";
    std::string line;
    while (std::getline(file, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0) value = HomeFolder() + value.substr(5);
        return value.empty() || value[0] != '/' ? "" : value;
    }
    return "";
}

} // namespace

uint32_t ProcessStart(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder, ChildProcess** process) {
    *process = nullptr;
    if (program.empty()) return kErrFileNotFound;
    struct stat info;
    if (!folder.empty() && (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
        return kErrPathNotFound;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    bool search = program.find('/') == std::string::npos;
    int error = search ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                       : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return SpawnError(error);
    auto* child = new (std::nothrow) ChildProcess;
    if (!child) {
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
        return 8; // not enough memory
    }
    child->pid = pid;
    child->pidFd = int(syscall(SYS_pidfd_open, pid, 0));
    *process = child;
    return 0;
}

bool ProcessWait(ChildProcess* process, uint32_t timeoutMs) {
    if (TryReap(process)) return true;
    if (process->pidFd >= 0) {
        pollfd entry{process->pidFd, POLLIN, 0};
        int timeout = timeoutMs == 0xFFFFFFFFu ? -1 : int(timeoutMs > 0x7FFFFFFF ? 0x7FFFFFFF : timeoutMs);
        int ready;
        do {
            ready = poll(&entry, 1, timeout);
        } while (ready < 0 && errno == EINTR);
        return TryReap(process);
    }
    for (uint32_t waited = 0; timeoutMs == 0xFFFFFFFFu || waited < timeoutMs; ++waited) {
        usleep(1000);
        if (TryReap(process)) return true;
    }
    return TryReap(process);
}

uint32_t ProcessExitCode(ChildProcess* process) {
    TryReap(process);
    return process->exitCode;
}

void ProcessClose(ChildProcess* process) {
    if (!process) return;
    if (!TryReap(process)) {
        pid_t pid = process->pid;
        std::thread([pid] {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    if (process->pidFd >= 0) close(process->pidFd);
    delete process;
}

uint32_t DocumentOpen(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return errno == ENOENT ? kErrFileNotFound : ErrnoToWindowsError(errno);
    // xdg-open takes a name such as "--manual" for an option and knows no "--": it gets an absolute path.
    if (path.front() == '/') return StartDetached("xdg-open", {path});
    std::unique_ptr<char, void (*)(void*)> folder(getcwd(nullptr, 0), std::free);
    if (!folder) return ErrnoToWindowsError(errno);
    return StartDetached("xdg-open", {std::string(folder.get()) + "/" + path});
}

uint32_t MailCompose(const std::string& to, const std::string& subject, const std::string& body,
                     const std::string& attachment) {
    std::vector<std::string> arguments;
    if (!subject.empty()) arguments.insert(arguments.end(), {"--subject", subject});
    if (!body.empty()) arguments.insert(arguments.end(), {"--body", body});
    if (!attachment.empty()) arguments.insert(arguments.end(), {"--attach", attachment});
    if (!to.empty()) arguments.push_back(to);
    return StartDetached("xdg-email", arguments);
}

bool IsExecutableFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool IsExistingFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string UserFolder(const std::string& kind) {
    if (kind == "HOME") return HomeFolder();
    if (kind == "CONFIG") return BaseFolder("XDG_CONFIG_HOME", ".config");
    if (kind == "DATA") return BaseFolder("XDG_DATA_HOME", ".local/share");
    if (kind == "CACHE") return BaseFolder("XDG_CACHE_HOME", ".cache");
    if (kind == "FONTS") {
        std::string data = BaseFolder("XDG_DATA_HOME", ".local/share");
        return data.empty() ? "" : data + "/fonts";
    }
    static const struct {
        const char* kind;
        const char* fallback;
    } kDefaults[] = {{"DESKTOP", "Desktop"},     {"DOCUMENTS", "Documents"}, {"MUSIC", "Music"},
                     {"PICTURES", "Pictures"},   {"VIDEOS", "Videos"},       {"TEMPLATES", "Templates"},
                     {"DOWNLOAD", "Downloads"}, {"PUBLICSHARE", "Public"}};
    for (const auto& entry : kDefaults)
        if (kind == entry.kind) {
            std::string configured = UserDirsEntry(kind);
            if (!configured.empty()) return configured;
            std::string home = HomeFolder();
            return home.empty() ? "" : home + "/" + entry.fallback;
        }
    return "";
}

std::vector<std::string> SplitParameters(const std::string& text) {
    std::vector<std::string> arguments;
    size_t i = 0, n = text.size();
    for (;;) {
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            ++i;
        if (i >= n) return arguments;
        std::string argument;
        bool quoted = false;
        while (i < n) {
            char c = text[i];
            if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) break;
            if (c == '\\') {
                size_t slashes = 0;
                while (i < n && text[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && text[i] == '"') {
                    argument.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(slashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && text[i + 1] == '"') { // "" inside quotes is one quote
                    argument += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            argument += c;
            ++i;
        }
        arguments.push_back(argument);
    }
}

std::string QuoteParameter(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\r\"") == std::string::npos) return argument;
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') {
            out.append(slashes * 2 + 1, '\\');
        } else {
            out.append(slashes, '\\');
        }
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, '\\');
    out += '"';
    return out;
}

uint32_t ShellOpen(const char16_t* verb, const char16_t* file, const char16_t* parameters,
                   const char16_t* folder, ChildProcess** process) {
    ChildProcess* started = nullptr;
    if (process) *process = nullptr;
    std::string verbText = Utf16ToUtf8(verb);
    for (char& c : verbText)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (!verbText.empty() && verbText != "open" && verbText != "runas") return kErrNoAssociation;
    if (!file || !*file) return kErrFileNotFound;
    std::u16string raw(file);
    bool bareName = raw.find_first_of(u"\\/") == std::u16string::npos;
    std::string path = ResolvePath(file);
    std::string directory = folder && *folder ? ResolvePath(folder) : std::string();
    struct stat info;
    bool exists = stat(path.c_str(), &info) == 0;
    if (exists && !IsExecutableFile(path)) {
        if (S_ISDIR(info.st_mode) || S_ISREG(info.st_mode)) return DocumentOpen(path);
        return kErrAccessDenied;
    }
    if (!exists && !bareName) return PathFolderOf(path) == "." || stat(PathFolderOf(path).c_str(), &info) == 0
                                          ? kErrFileNotFound
                                          : kErrPathNotFound;
    std::vector<std::string> arguments = SplitParameters(Utf16ToUtf8(parameters));
    // A bare name that is not a file here is looked up in PATH, as the shell does.
    std::string program = exists && bareName ? "./" + path : path;
    uint32_t error = ProcessStart(program, arguments, directory, &started);
    if (error) return error;
    if (process)
        *process = started;
    else
        ProcessClose(started);
    return 0;
}

} // namespace platform
