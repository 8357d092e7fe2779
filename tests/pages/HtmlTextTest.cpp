#include "pages/HtmlText.h"

#include <gtest/gtest.h>

namespace mossbright {
namespace {

struct Case {
    const char* input;     // UTF-8
    const char* expected;  // CP932
};

TEST(HtmlTextCp932, EscapesMarkupAndKeepsTheRest) {
    const Case cases[] = {
        {"", ""},
        {"Taro 2", "Taro 2"},
        {"<script>", "&lt;script&gt;"},
        {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
        {"Tom & Jerry", "Tom &amp; Jerry"},
        {"\"q\" 'a'", "&quot;q&quot; &#39;a&#39;"},
        {"&amp;", "&amp;amp;"},
        {"#1 ~ 100% = ok; /x?", "#1 ~ 100% = ok; /x?"},
        {"田中", "\x93\x63\x92\x86"},
        {"鈴木<一郎>", "\x97\xe9\x96\xd8&lt;\x88\xea\x98\x59&gt;"},
        {"한", "&#54620;"},
        {"a\U0001F600b", "a&#128512;b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HtmlTextCp932(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(QueryValueCp932, PercentEncodesEverythingButUnreservedBytes) {
    const Case cases[] = {
        {"", ""},
        {"12345678", "12345678"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"x&y", "x%26y"},
        {"id#1", "id%231"},
        {"a>b\"c'", "a%3Eb%22c%27"},
        {"100%", "100%25"},
        {"+/?=<", "%2B%2F%3F%3D%3C"},
        // Every byte of the CP932 form: 0x63 is "c" and stays as it is.
        {"田中", "%93c%92%86"},
        // CP932 holds no such character: it is "?" in CP932, as Windows has it.
        {"\U0001F600", "%3F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QueryValueCp932(c.input), c.expected) << "input: " << c.input;
    }
}

}  // namespace
}  // namespace mossbright
