// Engine paths to system paths, with the case-insensitive second lookup.
#include "platform/PosixPath.h"

#include <unicode/uchar.h>

#include <dirent.h>
#include <sys/stat.h>

namespace platform {

char16_t FoldCase(char16_t c) {
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
    UChar32 folded = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    return folded <= 0xFFFF ? char16_t(folded) : c;
}

bool NamesEqualIgnoringCase(const char16_t* a, const char16_t* b) {
    for (; *a && *b; ++a, ++b)
        if (FoldCase(*a) != FoldCase(*b))
            return false;
    return *a == *b;
}

namespace {

bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The entry of `folder` whose name equals `name` ignoring case; empty when none.
std::string FindIgnoringCase(const std::string& folder, const std::string& name) {
    DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
    if (!dir)
        return {};
    std::u16string wanted = Utf8ToUtf16(name.c_str());
    std::string found;
    while (dirent* entry = readdir(dir)) {
        std::u16string candidate = Utf8ToUtf16(entry->d_name);
        if (NamesEqualIgnoringCase(candidate.c_str(), wanted.c_str())) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

} // namespace

std::string ResolvePath(const char16_t* path) {
    std::string exact = Utf16ToUtf8(path);
    for (char& c : exact)
        if (c == '\\')
            c = '/';
    if (exact.empty() || Exists(exact))
        return exact;
    // Rebuild component by component; "." and ".." and empty components pass unchanged.
    std::string result;
    size_t start = 0;
    if (exact[0] == '/') {
        result = "/";
        start = 1;
    }
    bool searching = true;
    while (start <= exact.size()) {
        size_t end = exact.find('/', start);
        if (end == std::string::npos)
            end = exact.size();
        std::string part = exact.substr(start, end - start);
        std::string folder = result.empty() ? std::string(".") : result;
        if (searching && !part.empty() && part != "." && part != "..") {
            std::string candidate = (result.empty() || result.back() == '/') ? result + part : result + "/" + part;
            if (!Exists(candidate)) {
                std::string match = FindIgnoringCase(folder, part);
                if (match.empty())
                    searching = false;
                else
                    part = match;
            }
        }
        if (!result.empty() && result.back() != '/')
            result += '/';
        result += part;
        if (end == exact.size())
            break;
        start = end + 1;
        if (start == exact.size()) {
            result += '/';
            break;
        }
    }
    return result;
}

std::string PathFolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string PathLeafOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace platform
