// INI files checked against Python's configparser: what we save, plain or scrambled, reads back in a
// peer parser as the same sections, names and texts.
#include "kdqfile/MervaleIniFile.h"

#include "kdqfile/IniScramble.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Unmasks a tagged file with the given start value, decodes UTF-16 by its mark and prints every
// section and item as hexadecimal UTF-16LE, so that no text escaping stands between the two sides.
const char* kReader = R"PY(
import sys, configparser
data = open(sys.argv[1], 'rb').read()
start = int(sys.argv[2])
if data[:16] == b'EncrMvIniFile1.0':
    body = bytearray(data[16:])
    for i in range(len(body)):
        body[i] ^= (start + i) & 0xFF
    data = bytes(body)
if data[:2] != b'\xff\xfe':
    sys.exit('no UTF-16LE mark')
parser = configparser.ConfigParser(interpolation=None, delimiters=('=',), comment_prefixes=(),
                                   strict=True, empty_lines_in_values=False)
parser.optionxform = str
parser.read_string(data.decode('utf-16'))
for section in parser.sections():
    print('[' + section.encode('utf-16-le').hex() + ']')
    for key, value in parser.items(section, raw=True):
        print(key.encode('utf-16-le').hex() + '=' + value.encode('utf-16-le').hex())
)PY";

// Gives each UTF-16 unit as four digits, low byte first, to match the reader's utf-16-le bytes: Z
// (0x005A) becomes 5a00. A character beyond 16 bits is two units and comes out as two groups, and
// an empty text gives an empty string.
std::string Hex(const StrW& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int32_t i = 0; i < text.length; ++i) {
        uint8_t bytes[2] = {uint8_t(text.chars[i]), uint8_t(text.chars[i] >> 8)};
        for (uint8_t b : bytes) {
            out += digits[b >> 4];
            out += digits[b & 15];
        }
    }
    return out;
}

// Our own view of a file in the reader's format.
std::string Listing(CMervaleIniFile& file) {
    std::string out;
    CStrWList<void> sections;
    file.ReadSectionNames(sections);
    for (int32_t s = 0; s < sections.count; ++s) {
        out += "[" + Hex(sections.Name(s)) + "]\n";
        CStrWList<void> names, texts;
        // Names and texts come from two separate calls and are paired by index, so both lists must
        // have the same length and order.
        file.ReadValueNames(sections.Name(s), names);
        file.ReadValueTexts(sections.Name(s), texts);
        for (int32_t v = 0; v < names.count; ++v)
            out += Hex(names.Name(v)) + "=" + Hex(texts.Name(v)) + "\n";
    }
    return out;
}

// Returns the script's printed output, with its error output mixed in through 2>&1 so that a
// Python traceback shows up in the failed comparison. The start value is passed from here, which
// keeps a second copy of it out of the script.
std::string RunReader(const TempFolder& temp, const std::string& file) {
    temp.Write("reader.py", kReader);
    std::string command = "python3 " + temp.Path("reader.py") + " " + temp.Path(file) + " " +
                          std::to_string(int(IniScrambleStart())) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "<python3 could not be started>";
    std::string out;
    char buffer[4096];
    // Reads to the end of the output before closing the pipe; closing early could cut the script
    // off while it still prints.
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    // A failure leaves a mark in the result, so a script that printed everything and then failed
    // still cannot equal a listing.
    int status = pclose(pipe);
    if (status != 0)
        out += "<exit " + std::to_string(status) + ">";
    return out;
}

class IniConfigParserOracle : public FileTest {};

TEST_F(IniConfigParserOracle, SavedFilesReadTheSameInConfigParser) {
    for (bool scrambled : {false, true}) {
        SCOPED_TRACE(scrambled ? "scrambled" : "plain");
        CMervaleIniFile* file = MervaleIniFileNew(temp.W("peer.ini"), StrW(u"Peer check"));
        file->WriteString(StrW(u"Zeta"), StrW(u"Name"), StrW(u"Ulla Bj\u00F6rk"));
        // The reader must split at the first equals sign only, giving the name equation and the
        // text a = b = c.
        file->WriteString(StrW(u"alpha"), StrW(u"equation"), StrW(u"a = b = c"));
        file->WriteString(StrW(u"alpha"), StrW(u"Empty"), StrW());
        file->WriteString(StrW(u"alpha"), StrW(u"path"), StrW(u"C:\\Data\\file.ini"));
        // The last character needs two UTF-16 units, D83D DE00, which both sides print as
        // 3dd800de.
        file->WriteString(StrW(u"\u00C5land \u20AC"), StrW(u"key with blanks"), StrW(u"\u6F22\u5B57 and \U0001F600"));
        file->WriteDouble2(StrW(u"Typed"), StrW(u"pair"), SDouble2{1.5, -2});
        file->WriteDoubleArray(StrW(u"Typed"), StrW(u"list"), 2, std::vector<double>{0.1, 3}.data());
        GUID guid = {0xdeadbeef, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
        file->WriteGUID(StrW(u"Typed"), StrW(u"id"), guid);
        file->SetScrambled(scrambled);
        int32_t error = 0;
        ASSERT_TRUE(file->Save(&error));
        // Taken while the object is alive; after the delete only the file on disk remains for the
        // reader.
        std::string ours = Listing(*file);
        delete file;
        // Compares whole strings, so the order of sections and items counts as well as their
        // contents.
        EXPECT_EQ(RunReader(temp, "peer.ini"), ours);
    }
}

} // namespace
