#include "browser/PageText.h"

#include <gtest/gtest.h>

#include <string>

namespace mossbright {
namespace {

struct PageTextCase {
    const char* title;
    std::string bytes;
    std::string utf8;
};

class PageTextTest : public ::testing::TestWithParam<PageTextCase> {};

TEST_P(PageTextTest, DecodesAsCp932AndNeverStops) {
    EXPECT_EQ(PageTextToUtf8(GetParam().bytes), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageTextTest,
    ::testing::Values(PageTextCase{"Ascii", "<br>yamada", "<br>yamada"},
                      // "山田" and the half-width katakana "ｱ", which only CP932 reads so.
                      PageTextCase{"Japanese", "\x8E\x52\x93\x63\xB1", "山田ｱ"},
                      // A lead byte without its trail byte, then more text.
                      PageTextCase{"BadByteMidPage", "a\x81<br>b", "a\xEF\xBF\xBD<br>b"},
                      PageTextCase{"LeadByteAtEnd", "a\x81", "a\xEF\xBF\xBD"},
                      PageTextCase{"NulKeepsTheRest", std::string("a\0b", 3),
                                   "a\xEF\xBF\xBD"
                                   "b"}),
    [](const auto& info) { return std::string(info.param.title); });

}  // namespace
}  // namespace mossbright
