/*
 * Follows the editor from opening to each way of leaving it, and checks what reaches mb.inf, the
 * status pages, the panes and the editor's own lines. Save (Command1) writes settings and pages,
 * cancel (Command4) writes the pages only, and the close box writes nothing and discards the
 * window. A deletion raises EditPending, and opening the add dialog then writes the settings
 * first. The roster is global and changes at once, so cancelling does not undo an edit. The bench
 * counts refreshes and collects the paths of failed writes.
 */
#include <gtkmm/messagedialog.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pages/StatusPages.h"
#include "pages/TempDir.h"
#include "platform/system/InstanceLock.h"
#include "platform/system/WriterLock.h"
#include "roster/Roster.h"
#include "roster/SettingsFile.h"
#include "ui/EditorBench.h"

namespace mossbright::test {
namespace {

using frmConfigLifecycleTest = EditorBench;

// The inner lists stand in network order: two ICQ contacts, then none for Yahoo and none for
// Odigo.
const std::string OldSettings = SettingsText({{{"101", "Taro"}, {"202", "Jiro"}}, {}, {}});

TEST_F(frmConfigLifecycleTest, SaveWithoutChangeStillWritesRewritesAndRefreshes) {
    // The contact goes straight into the roster and nothing is edited in the window, so Save must
    // write even without a pending change.
    ASSERT_TRUE(AddContact(Odigo, "303", "Hanako"));
    OpenEditor([&] { Click(Editor(), "Command1"); });
    EXPECT_EQ(SettingsBytes(), SettingsText({{}, {}, {{"303", "Hanako"}}}));
    EXPECT_NE(Page(Odigo).find("303"), std::string::npos);
    EXPECT_EQ(Page(Odigo), PageText(Odigo));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(EditPending, 0);
    // Save hides the editor but keeps the object, which is why its lines survive until the next
    // opening.
    EXPECT_TRUE(windows->Editor().Exists());
    EXPECT_FALSE(Editor().is_visible());
}

TEST_F(frmConfigLifecycleTest, DeletionFlushedByAddUserSurvivesCancel) {
    WriteFile(programDir.file("mb.inf"), OldSettings);
    LoadSettings(programDir.path());
    OpenEditor([&] {
        Select(ICQ, 0);
        Click(Editor(), "DelButton(0)");
        // The deletion reaches mb.inf before this dialog opens, so neither closing the dialog nor
        // the later cancel can bring "101" back.
        AddUser([&] { PressCloseBox(Dialog()); });
        EXPECT_FALSE(windows->AddDialog().Exists());
        Click(Editor(), "Command4");
    });
    EXPECT_EQ(SettingsBytes(), SettingsText({{{"202", "Jiro"}}, {}, {}}));
    EXPECT_EQ(EditPending, 0);
    // The refresh comes from cancel; the earlier write of the settings causes none.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(Page(ICQ).find("101"), std::string::npos);
}

TEST_F(frmConfigLifecycleTest, ContactAddedThenCancelledIsInThePagesButNotInTheFile) {
    WriteFile(programDir.file("mb.inf"), OldSettings);
    LoadSettings(programDir.path());
    OpenEditor([&] {
        AddThroughDialog(Yahoo, "taro_y", "Taro Y");
        Click(Editor(), "Command4");
    });
    // An addition leaves EditPending at 0, so neither the add dialog nor cancel writes mb.inf, yet
    // the contact stays in the roster and goes into the page.
    EXPECT_EQ(SettingsBytes(), OldSettings);
    EXPECT_EQ(Lines(Yahoo), std::vector<std::string>{"taro_y Taro Y"});
    EXPECT_EQ(Roster[Yahoo].Num[0], "taro_y");
    EXPECT_EQ(Page(Yahoo), PageText(Yahoo));
    EXPECT_NE(Page(Yahoo).find("taro_y"), std::string::npos);
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(Editor().is_visible());
}

TEST_F(frmConfigLifecycleTest, OwnCommandsKeepTheLinesAndTheCloseBoxRebuildsThem) {
    ASSERT_TRUE(AddContact(ICQ, "1", "one"));
    const struct {
        const char* leave;  // how the editor is left
        bool rebuilt;
    } cases[] = {{"Command1", false}, {"Command4", false}, {"close box", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leave);
        OpenEditor([&] {
            if (std::string(c.leave) == "close box") {
                PressCloseBox(Editor());
            } else {
                Click(Editor(), c.leave);
            }
        });
        EXPECT_EQ(windows->Editor().Exists(), !c.rebuilt);
        // A change behind the editor's back shows only if Load runs again.
        ASSERT_TRUE(AddContact(ICQ, "x", c.leave));
        // In the first case the editor loaded one contact and the roster now holds two, so a kept
        // editor shows 2 - 1 = 1 line. After the close box the lists are filled anew and show the
        // full count.
        const int before = Roster[ICQ].Count;
        OpenEditor([&] {
            EXPECT_EQ(static_cast<int>(Lines(ICQ).size()), c.rebuilt ? before : before - 1);
            Click(Editor(), "Command4");
        });
        // Bring the list and the roster together again for the next case.
        PressCloseBox(Editor());
        Drain();
    }
    // Command1 and Command4 give one refresh each as ways of leaving, and the cancel that ends
    // each of the three second openings gives three more. The close box adds none.
    EXPECT_EQ(refreshes, 2 + 3);
}

TEST_F(frmConfigLifecycleTest, CloseBoxSavesNothingAndKeepsThePendingFlag) {
    WriteFile(programDir.file("mb.inf"), OldSettings);
    LoadSettings(programDir.path());
    OpenEditor([&] {
        Select(ICQ, 1);
        Click(Editor(), "DelButton(0)");
        PressCloseBox(Editor());
    });
    EXPECT_EQ(SettingsBytes(), OldSettings);
    // The deletion lives on in memory with its flag still raised, and the next opening shows the
    // shortened list.
    EXPECT_EQ(EditPending, 1);
    EXPECT_EQ(refreshes, 0);
    OpenEditor([&] {
        EXPECT_EQ(Lines(ICQ), std::vector<std::string>{"101 Taro"});
        Click(Editor(), "Command4");
    });
}

TEST_F(frmConfigLifecycleTest, EscapeAndEnterCarryNoCommand) {
    ASSERT_TRUE(AddContact(ICQ, "1", "one"));
    OpenEditor([&] {
        frmConfig& editor = Editor();
        FocusWindow(editor);
        Select(ICQ, 0);
        Find<Gtk::Widget>(editor, "List1").grab_focus();
        for (const char* key : {"Escape", "Return", "KP_Enter"}) XdoTool({"key", key});
        Find<Gtk::Widget>(editor, "Command1").grab_focus();
        // Return is not sent here, because on the focused save button it would press it.
        XdoTool({"key", "Escape"});
        EXPECT_TRUE(editor.is_visible());
        // Save and cancel each refresh the panes, so 0 shows that neither was triggered.
        EXPECT_EQ(refreshes, 0);
        EXPECT_EQ(Lines(ICQ), std::vector<std::string>{"1 one"});
        EXPECT_FALSE(windows->AddDialog().Exists());
        // The keys do arrive: Enter on a focused button presses it.
        Find<Gtk::Widget>(editor, "Command4").grab_focus();
        XdoTool({"key", "Return"});
    });
    EXPECT_EQ(refreshes, 1);
}

TEST_F(frmConfigLifecycleTest, FailedSaveLosesNothingAndLetsTheUserTryAgain) {
    WriteFile(programDir.file("mb.inf"), OldSettings);
    LoadSettings(programDir.path());
    // The block comes after the old settings are written and loaded, so that the file has known
    // contents to keep.
    BlockSettingsWrite();
    OpenEditor([&] {
        AddThroughDialog(Odigo, "303", "Hanako");
        Select(ICQ, 0);
        Click(Editor(), "DelButton(0)");
        Click(Editor(), "Command1");
        EXPECT_EQ(reportedPaths.size(), 1u);
        EXPECT_TRUE(Editor().is_visible());
        // The flag stays raised after a failed write, and that makes the add dialog try the write
        // again below.
        EXPECT_EQ(EditPending, 1);
        EXPECT_EQ(SettingsBytes(), OldSettings);
        EXPECT_EQ(Lines(ICQ), std::vector<std::string>{"202 Jiro"});
        EXPECT_EQ(Lines(Odigo), std::vector<std::string>{"303 Hanako"});
        // The pages follow the roster in memory all the same.
        EXPECT_EQ(refreshes, 1);
        EXPECT_NE(Page(Odigo).find("303"), std::string::npos);

        // Add-user tries the write again, tells of it, and still opens.
        AddUser([&] {
            EXPECT_EQ(reportedPaths.size(), 2u);
            EXPECT_EQ(EditPending, 1);
            Click(Dialog(), "Command2");
        });
        UnblockSettingsWrite();
        Click(Editor(), "Command1");
    });
    for (const std::string& path : reportedPaths) EXPECT_NE(path.find("mb.inf"), std::string::npos);
    EXPECT_EQ(SettingsBytes(), SettingsText({{{"202", "Jiro"}}, {}, {{"303", "Hanako"}}}));
    EXPECT_EQ(EditPending, 0);
    // Each press of Save refreshes once, whether or not its settings were written; the attempt
    // made by Add-user adds none.
    EXPECT_EQ(refreshes, 2);
}

// The settings file's lock file was deleted while this copy ran, and another
// copy started on the roster before this one took its claim again: Save
// writes nothing over that copy's roster, says why and keeps every change;
// once the other copy has ended, Save takes the claim again and saves.
TEST_F(frmConfigLifecycleTest, ASaveNeverOverwritesTheRosterOfACopyThatTookItOver) {
    WriteFile(programDir.file("mb.inf"), OldSettings);
    LoadSettings(programDir.path());
    ASSERT_TRUE(ClaimInstance(programDir.file("mb.inf")).ok());
    // With the name gone, the child can lock a new file at the same path although this process
    // made its claim first.
    ASSERT_EQ(unlink(programDir.file("mb.inf.lock").c_str()), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child plays the other copy. It reports through the pipe whether it got the lock, and the
    // parent's read blocks until that byte arrives, so the editor steps cannot start too early.
    const pid_t other = fork();
    if (other == 0) {
        const WriterLock lock(programDir.file("mb.inf"));
        (void)!write(ready[1], lock.held() ? "1" : "0", 1);
        // Keeps the child alive, and the lock with it, until the parent kills it.
        pause();
        _exit(0);
    }
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, '1') << "the other copy holds no lock";
    OpenEditor([&] {
        Select(ICQ, 0);
        Click(Editor(), "DelButton(0)");
        Click(Editor(), "Command1");
        // The path reported is that of the settings file, not of its lock file.
        EXPECT_EQ(reportedPaths, std::vector<std::string>{programDir.file("mb.inf")});
        EXPECT_TRUE(Editor().is_visible());
        EXPECT_EQ(EditPending, 1);
        EXPECT_EQ(SettingsBytes(), OldSettings);
        EXPECT_EQ(Lines(ICQ), std::vector<std::string>{"202 Jiro"});
        kill(other, SIGKILL);
        // Waiting for the child to end makes sure that its lock is released before Save is pressed
        // again.
        waitpid(other, nullptr, 0);
        Click(Editor(), "Command1");
    });
    // Still one report: the second Save succeeded without a message.
    EXPECT_EQ(reportedPaths.size(), 1u);
    EXPECT_EQ(SettingsBytes(), SettingsText({{{"202", "Jiro"}}, {}, {}}));
    EXPECT_EQ(EditPending, 0);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(frmConfigLifecycleTest, FailedPageWriteIsToldAndTheEditorStillLeaves) {
    // TempDir has to be set first, since the path of the blocking directory is built from it.
    UpdateTempDir();
    ASSERT_FALSE(TempDir.empty());
    // A directory in the page's place makes opening that path for writing fail.
    ASSERT_EQ(mkdir((TempDir + PageFileNames[Yahoo]).c_str(), 0700), 0);
    OpenEditor([&] { Click(Editor(), "Command4"); });
    ASSERT_EQ(reportedPaths.size(), 1u);
    EXPECT_NE(reportedPaths[0].find(PageFileNames[Yahoo]), std::string::npos);
    EXPECT_EQ(refreshes, 1);
    // A failed page does not hold the editor open, whereas failed settings do.
    EXPECT_FALSE(Editor().is_visible());
}

TEST_F(frmConfigLifecycleTest, FailureMessageIsModalAndNamesFileAndReason) {
    Editor().show();
    WhileShown([&] { ShowWriteFailure(Editor(), "/some/dir/mb.inf", "No space left on device"); },
               [&] {
                   Gtk::MessageDialog* message = nullptr;
                   // ShowWriteFailure hands out no reference to its dialog, so the message is
                   // looked up among the open top-level windows.
                   for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
                       if (auto* m = dynamic_cast<Gtk::MessageDialog*>(window)) message = m;
                   }
                   ASSERT_NE(message, nullptr);
                   EXPECT_TRUE(message->get_modal());
                   EXPECT_EQ(message->get_transient_for(), &Editor());
                   const std::string text = message->property_secondary_text().get_value();
                   EXPECT_NE(text.find("/some/dir/mb.inf"), std::string::npos);
                   EXPECT_NE(text.find("No space left on device"), std::string::npos);
                   // Answers the dialog so that the modal call can return.
                   message->response(Gtk::RESPONSE_OK);
               });
}

}  // namespace
}  // namespace mossbright::test
