// The keys desktop programs share, typed into the real program: F5 and
// Ctrl+R reload the panes with their images, Ctrl+W and Ctrl+Q end the
// program as the close box does, with the pages deleted.
#include <gtest/gtest.h>

#include "e2e/ProgramUnderTest.h"
#include "support/session/XWindows.h"

namespace mossbright::test {
namespace {

using namespace std::chrono_literals;

const char* const Pages[] = {"icqlist.htm", "yahoolist.htm", "odigolist.htm"};

class DesktopKeysE2eTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(setup_.Install(
            {{ICQ, "101", "Taro"}, {Yahoo, "yamada_t", "山田"}, {Odigo, "303", "Jiro"}}));
        // The closing slash lets the tests append a page's file name directly.
        pagesDir_ = setup_.runtime().file("mossbright") + "/";
    }

    unsigned long StartAndWait(ProgramProcess& program) {
        return setup_.WaitUntilShown(x_, program);
    }

    ProgramUnderTest setup_;
    std::string pagesDir_;
    XDisplay x_;
};

TEST_F(DesktopKeysE2eTest, F5AndCtrlRReloadEveryImage) {
    ProgramProcess program(setup_.executable(), setup_.ProgramEnvironment());
    const unsigned long window = StartAndWait(program);
    ASSERT_NE(window, 0u);
    // The start has already requested each image once, so F5 must bring every count to 2 and
    // Ctrl+R to 3.
    int expected = 1;
    // The flags after the key name are Alt, then Ctrl.
    for (const XDisplay::Key& key : {XDisplay::Key{"F5"}, XDisplay::Key{"r", false, true}}) {
        SCOPED_TRACE(key.name);
        ++expected;
        x_.Type(window, {key});
        // The first reload must be complete before the next key is typed, or its requests could
        // not be told from those of the second.
        EXPECT_TRUE(setup_.server().WaitForEach(setup_.ImageAddresses(), expected, 10s))
            << "requests: " << testing::PrintToString(setup_.server().Requests());
        EXPECT_TRUE(program.Running());
    }
    // Checks the exact total, 3 for each image, so that a key that reloads twice fails too.
    for (const std::string& uri : setup_.ImageAddresses()) {
        EXPECT_EQ(setup_.server().Count(uri), expected) << uri;
    }
}

TEST_F(DesktopKeysE2eTest, CtrlWAndCtrlQEndTheProgramAndDeleteThePages) {
    for (const char* key : {"w", "q"}) {
        SCOPED_TRACE(key);
        // Each key ends its program, so every pass needs a fresh process, which also writes the
        // pages anew.
        ProgramProcess program(setup_.executable(), setup_.ProgramEnvironment());
        const unsigned long window = StartAndWait(program);
        ASSERT_NE(window, 0u);
        // Without this check, pages that were never written would pass for deleted ones below.
        for (const char* page : Pages) EXPECT_TRUE(FileExists(pagesDir_ + page)) << page;
        x_.Type(window, {{key, false, true}});
        EXPECT_EQ(program.WaitForExit(5s), std::optional<int>(0));
        for (const char* page : Pages) EXPECT_FALSE(FileExists(pagesDir_ + page)) << page;
    }
}

}  // namespace
}  // namespace mossbright::test
