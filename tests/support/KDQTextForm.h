// The text form of a structured data file as lines, and a text form written back from lines: tests
// compare a written file with a reviewed fixture and edit a file's text to make bad input.
#pragma once

#include "support/TempFolder.h"

#include "korvanel/KDQFile.h"

#include <codecvt>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

// The lines of a text form's bytes (UTF-16, with or without its mark), without trailing blanks.
inline std::vector<std::string> KDQTextLinesOf(const std::string& bytes) {
    std::u16string wide(bytes.size() / 2, u'\0');
    std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
    if (!wide.empty() && wide[0] == u'\xFEFF')
        wide.erase(0, 1);
    std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t> convert;
    std::istringstream in(convert.to_bytes(wide));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The lines of the file's text form, without trailing blanks; empty when the conversion failed.
inline std::vector<std::string> KDQTextFormLines(const TempFolder& folder, const std::string& name) {
    const StrW source = folder.W(name), target = folder.W(name + ".txt");
    int32_t error = -1;
    KDQFileConvert(&target, 2, nullptr, 0, &source, nullptr, 0, &error);
    if (error != 0)
        return {};
    return KDQTextLinesOf(folder.Read(name + ".txt"));
}

inline std::vector<std::string> KDQFixtureLines(const char* text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Writes the lines as a text-form file (UTF-16 with its mark, CR LF).
inline void KDQWriteTextForm(const TempFolder& folder, const std::string& name, const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines)
        joined += line + "\r\n";
    std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t> convert;
    const std::u16string wide = u"\xFEFF" + convert.from_bytes(joined);
    folder.Write(name, std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2));
}

// The first line that holds `from` gets `to` in its place; false when none holds it.
inline bool KDQReplaceInLines(std::vector<std::string>& lines, const std::string& from, const std::string& to) {
    for (std::string& line : lines) {
        const size_t at = line.find(from);
        if (at != std::string::npos) {
            line.replace(at, from.size(), to);
            return true;
        }
    }
    return false;
}
