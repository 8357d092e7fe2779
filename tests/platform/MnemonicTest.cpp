/*
 * Checks a table of captions against the labels made from them for GTK.
 */
#include "platform/gtk/Mnemonic.h"

#include <gtest/gtest.h>

namespace mossbright {
namespace {

TEST(MnemonicTest, ConvertsAccessKeysAndEscapesUnderscores) {
    struct Case {
        const char* caption;
        const char* label;
    };
    // A single & becomes _ and && one plain &, while _ is doubled because GTK would otherwise take
    // it for a mnemonic mark.
    const Case cases[] = {
        {"編集(&E)", "編集(_E)"},
        {"追加／削除", "追加／削除"},
        {"north quill Web site(&H)", "north quill Web site(_H)"},
        {"&File", "_File"},
        {"snake_case(&S)", "snake__case(_S)"},
        {"Tom && Jerry", "Tom & Jerry"},
        {"ends in &", "ends in &"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MnemonicCaption(c.caption), c.label) << c.caption;
    }
}

}  // namespace
}  // namespace mossbright
