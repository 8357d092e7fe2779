/*
 * Drives the editor's modal windows from inside their own main loops and compares the widgets,
 * roster pages and settings file with what a test expects. Each helper that opens a window goes
 * through WhileShown, which queues the test's steps first and then makes the call that blocks
 * until the window is gone. These calls nest: steps running in the editor can open the dialog,
 * whose steps run in a further loop. The roster, the program directory and the environment are
 * shared by the whole process, so SetUp points them at fresh places before it builds the windows.
 */
#include "ui/EditorBench.h"

#include <fcntl.h>
#include <glibmm/main.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "pages/StatusPages.h"
#include "pages/TempDir.h"
#include "platform/system/FileIo.h"
#include "platform/system/ProgramDirectory.h"
#include "roster/Roster.h"
#include "roster/SettingsFile.h"

namespace mossbright::test {

void WhileShown(const std::function<void()>& open, const std::function<void()>& inside) {
    bool ran = false;
    bool timedOut = false;
    // Queued before open(), which blocks: the modal loop that open() runs is what calls this.
    Glib::signal_idle().connect_once([&] {
        inside();
        ran = true;
    });
    sigc::connection watchdog = Glib::signal_timeout().connect(
        [&] {
            timedOut = true;
            for (Gtk::Window* window : Gtk::Window::list_toplevels()) window->hide();
            return false;
        },
        20000);
    open();
    // The watchdog refers to locals of this call, so it must not outlive it.
    watchdog.disconnect();
    EXPECT_TRUE(ran) << "the window was gone before the test acted on it";
    EXPECT_FALSE(timedOut) << "the window stayed open";
}

void ExpectControls(Gtk::Window& window, const std::vector<Control>& controls, Widths widths,
                    int clientWidth) {
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        Gtk::Widget& widget = Find<Gtk::Widget>(window, c.name);
        // Radio and check buttons are Gtk::Button too, so their captions are compared here; an
        // entry or a list matches neither branch and has only its place checked.
        if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) {
            EXPECT_EQ(button->get_label(), c.caption);
            EXPECT_FALSE(button->has_default());
        } else if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
            EXPECT_EQ(label->get_text(), c.caption);
        }
        const Gdk::Rectangle place = ClientPlace(widget, window);
        EXPECT_EQ(place.get_x(), Px(c.left));
        EXPECT_EQ(place.get_y(), Px(c.top));
        if (widths == Widths::AsDrawn) {
            EXPECT_EQ(place.get_width(), Px(c.width));
        } else {
            EXPECT_GE(place.get_width(), Px(c.width));
            // With CaptionsMayWiden the caller must pass clientWidth, since the default 0 would
            // put the limit at the left edge. At 15 twips a pixel, a control at 150 in a client
            // area of 4800 may reach from pixel 10 to 320.
            EXPECT_LE(place.get_x() + place.get_width(), Px(clientWidth));
        }
        EXPECT_EQ(place.get_height(), Px(c.height));
    }
}

void EditorBench::SetUp() {
    ClearRoster();
    OverrideProgramDirectory(programDir.path());
    setenv("XDG_RUNTIME_DIR", runtimeDir.path().c_str(), 1);
    ForgetTempDir();
    windows = std::make_unique<EditorWindows>(
        [this] { ++refreshes; }, [this](Gtk::Window&, const std::string& path,
                                        const std::string&) { reportedPaths.push_back(path); });
}

void EditorBench::TearDown() {
    // Comes first because an immutable file cannot be deleted, and the scratch directories are
    // removed after this.
    UnblockSettingsWrite();
    windows.reset();
    Drain();
    ClearRoster();
}

std::vector<std::string> EditorBench::Lines(Network network) {
    // The lists are numbered from 1 and networks from 0, so network 0 is "List1".
    auto& list = Find<Gtk::ListViewText>(Editor(), "List" + std::to_string(network + 1));
    std::vector<std::string> lines;
    for (unsigned row = 0; row < list.size(); ++row) lines.push_back(list.get_text(row, 0));
    return lines;
}

void EditorBench::Select(Network network, int line) {
    auto& list = Find<Gtk::ListViewText>(Editor(), "List" + std::to_string(network + 1));
    list.get_selection()->select(list.get_model()->children()[line]);
}

void EditorBench::Click(Gtk::Widget& window, const std::string& button) {
    // Emits the signal directly, with no pointer or focus involved, and returns only when the
    // handlers have; a button that opens a modal dialog therefore has to be clicked through
    // WhileShown.
    Find<Gtk::Button>(window, button).clicked();
}

void EditorBench::OpenEditor(const std::function<void()>& inside) {
    WhileShown([this] { windows->ShowEditor(nullptr); }, inside);
}

void EditorBench::AddUser(const std::function<void()>& inside) {
    WhileShown([this] { Click(Editor(), "Command2"); }, inside);
}

void EditorBench::AddThroughDialog(Network network, const std::string& id,
                                   const std::string& name) {
    AddUser([&] {
        // Unlike the lists, the radio buttons carry the network's own index: network 0 is
        // "Option1(0)".
        Find<Gtk::RadioButton>(Dialog(), "Option1(" + std::to_string(network) + ")")
            .set_active(true);
        Find<Gtk::Entry>(Dialog(), "Text1").set_text(id);
        Find<Gtk::Entry>(Dialog(), "Text2").set_text(name);
        Click(Dialog(), "Command1");
    });
}

std::string EditorBench::SettingsBytes() const {
    return ReadFile(programDir.file(SettingsFileName));
}

std::string EditorBench::Page(Network network) const {
    // Joined without a separator, so TempDir has to end in a slash.
    return ReadFile(TempDir + PageFileNames[network]);
}

namespace {

/// Sets or clears the immutable flag of `path`.
void SetImmutable(const std::string& path, bool immutable) {
    // Nothing is created here, so the file must already exist; a symbolic link in its place makes
    // the open fail.
    Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    ASSERT_TRUE(file.valid()) << path;
    int flags = 0;
    ASSERT_EQ(ioctl(file.get(), FS_IOC_GETFLAGS, &flags), 0) << path;
    // Only the one bit changes; the file's other flags are written back as read.
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ASSERT_EQ(ioctl(file.get(), FS_IOC_SETFLAGS, &flags), 0)
        << path << ": the file system keeps no immutable flag";
}

}  // namespace

void EditorBench::BlockSettingsWrite() {
    SetImmutable(programDir.file(SettingsFileName), true);
    blocked_ = true;
}

void EditorBench::UnblockSettingsWrite() {
    // Without a block there may be no settings file yet, and opening it would fail the test.
    if (blocked_) SetImmutable(programDir.file(SettingsFileName), false);
    blocked_ = false;
}

std::string SettingsText(const std::vector<std::pair<std::string, std::string>> (&tables)[3]) {
    static const char* const stems[] = {"ICQ", "Yahoo", "Odigo"};
    std::string text = "Mossbright\x97\x70\x90\xdd\x92\xe8\x83\x74\x83\x40\x83\x43\x83\x8b\r\n";
    for (int n = 0; n < 3; ++n) {
        // An entry {"101", "N101"} in tables[0] becomes the lines ICQNum=101 and ICQName=N101. An
        // empty table adds nothing, so three empty ones leave just the first line.
        for (const auto& [id, name] : tables[n]) {
            text += std::string(stems[n]) + "Num=" + id + "\r\n";
            text += std::string(stems[n]) + "Name=" + name + "\r\n";
        }
    }
    return text;
}

}  // namespace mossbright::test
