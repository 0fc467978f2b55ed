// A fresh folder per test under the temporary folder, removed with everything in it afterwards.
#pragma once

#include "foundation/text/StrW.h"
#include "support/StartedLibrary.h"
#include "support/Utf8.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kvtest-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        root = mkdtemp(buffer.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        // Read-only files stay removable: only the folder's permissions matter to unlink.
        std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(root, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // System path of an entry (UTF-8, "/").
    std::string Path(const std::string& name = "") const { return name.empty() ? root : root + "/" + name; }
    // The same as an engine path, with "\" separators after the root to exercise the conversion.
    StrW W(const std::string& name = "") const {
        std::string text = Path(name);
        for (size_t i = root.size(); i < text.size(); ++i)
            if (text[i] == '/')
                text[i] = '\\';
        return StrW(text.c_str(), int32_t(text.size()), 65001);
    }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(std::filesystem::symlink_status(Path(name))); }
    void MakeFolder(const std::string& name) const { std::filesystem::create_directories(Path(name)); }

private:
    std::string root;
};

// A started library and a temporary folder per test.
class FileTest : public StartedLibrary {
protected:
    TempFolder temp;
};
