// The real program as a blind user meets it: Orca, the desktop's screen
// reader, on the session's accessibility bus, and the keys a user presses.
// What Orca would say is read from its log (there is no speech engine), so
// each case waits for the words a user would hear.
#include <gtest/gtest.h>

#include "e2e/ProgramUnderTest.h"
#include "support/session/IndicatorServer.h"
#include "support/session/ScreenReader.h"
#include "support/session/XWindows.h"

namespace mossbright::test {
namespace {

using namespace std::chrono_literals;
constexpr auto Patience = 20s;

class ScreenReaderTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(setup_.Install({{ICQ, "101", "Taro"},
                                    {ICQ, "102", "Hanako"},
                                    {Yahoo, "yamada", "山田"},
                                    {Odigo, "303", "Jiro"}}));
        // Every picture is shown but Odigo's, whose service answers 404.
        services_.ServeOthers({200, "image/gif", {}, IndicatorServer::Picture()});
        services_.Serve("/share/servlets/isOnline", {404, "text/html", {}, "gone"});
        profile_.emplace();
        reader_ = std::make_unique<ScreenReader>(profile_->path());
        program_ = std::make_unique<ProgramProcess>(
            setup_.executable(), setup_.ProgramEnvironment({{"http_proxy", services_.ProxyUrl()}}));
        window_ = x_.WaitForWindow("Mossbright", program_->pid(), Patience);
        ASSERT_NE(window_, 0u);
        ASSERT_TRUE(
            services_.WaitFor([](const auto& requests) { return requests.size() >= 4; }, Patience));
        x_.Focus(window_);
        ASSERT_TRUE(reader_->WaitToSay("Mossbright", Patience)) << reader_->Transcript();
    }

    /// Presses `key` and expects Orca to say `words` afterwards.
    void Hear(const XDisplay::Key& key, const std::string& words) {
        reader_->Forget();
        x_.Press(key);
        EXPECT_TRUE(reader_->WaitToSay(words, Patience))
            << "after " << key.name << ", waiting for \"" << words << "\", Orca said:\n"
            << reader_->Transcript();
    }

    ProgramUnderTest setup_;
    TestHttpServer services_;
    std::optional<ScratchDir> profile_;
    std::unique_ptr<ScreenReader> reader_;
    std::unique_ptr<ProgramProcess> program_;
    XDisplay x_;
    unsigned long window_ = 0;
};

TEST_F(ScreenReaderTest, EveryPaneReadsItsContactsWithTheirPicturesLineByLine) {
    // The window opens with the first pane focused: its name, then the line
    // under the caret, the picture as the page shows it before the name.
    EXPECT_TRUE(reader_->WaitToSay("ICQ read only document frame ICQ 101 Taro", Patience))
        << reader_->Transcript();
    Hear({"Tab"}, "Yahoo! Japan read only document frame Yahoo! Japan yamada 山田");
    // A broken picture reads with why it is not shown.
    Hear({"Tab"}, "Odigo read only document frame Odigo 303 HTTP 404 Not Found Jiro");
    Hear({"Tab"}, "ICQ read only document frame ICQ 101 Taro");

    Hear({"Down"}, "ICQ 102 Hanako");
    Hear({"Up"}, "ICQ 101 Taro");
    // Where am I (the keypad's Enter) and flat review's current line (the
    // keypad's 8) read the caret's line.
    Hear({"KP_Enter"}, "ICQ 101 Taro");
    Hear({"KP_8"}, "ICQ 101 Taro");
    x_.Press({"KP_Subtract"});  // back from flat review to the focus

    // Say All (the keypad's plus) reads on from the caret to the end.
    Hear({"KP_Add"}, "ICQ 102 Hanako");
    const std::vector<std::string> said = reader_->Said();
    std::vector<std::string> lines;
    for (const std::string& s : said) {
        if (s.find(" Taro") != std::string::npos || s.find(" Hanako") != std::string::npos)
            lines.push_back(s);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"ICQ 101 Taro", "ICQ 102 Hanako"}))
        << reader_->Transcript();
}

TEST_F(ScreenReaderTest, TheAboutWindowReadsAsADialogWithItsTexts) {
    x_.Press({"h", true});
    Hear({"a"}, "製品情報 dialog");
}

}  // namespace
}  // namespace mossbright::test
