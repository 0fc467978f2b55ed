// Parameter texts split as Windows programs split them, and the quoting that undoes it.
#include "platform/Processes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

TEST(Parameters, SplitFollowsTheWindowsRules) {
    struct Case {
        const char* text;
        Args expected;
    } cases[] = {
        {"", {}},
        {"  a   b\t c ", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"\\\"quoted\\\"", {"\"quoted\""}},
        {"a\\\\\"b c\"", {"a\\b c"}},     // two backslashes before a quote: one backslash, then a quote
        {"a\\\\\\\"b", {"a\\\"b"}},       // three: one backslash and a literal quote
        {"C:\\dir\\file.txt", {"C:\\dir\\file.txt"}}, // backslashes alone are literal
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},     // "" inside quotes is one quote
        {"x;y & z | w", {"x;y", "&", "z", "|", "w"}}, // no shell: these are plain characters
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::SplitParameters(c.text), c.expected) << c.text;
}

TEST(Parameters, QuotingSurvivesTheSplitUnchanged) {
    const Args arguments = {"plain", "", "two words", "say \"hi\"; rm -rf x", "trailing\\", "\\\"",
                            "a\\\\b\\", "tab\there", "$HOME * ? `x` 'y'", "\xc3\xa9\xc3\xa9n"};
    std::string text;
    for (const std::string& argument : arguments)
        text += platform::QuoteParameter(argument) + " ";
    EXPECT_EQ(platform::SplitParameters(text), arguments);
}

} // namespace
