#pragma once

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/listviewtext.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "roster/Network.h"
#include "support/TestFiles.h"
#include "support/gtk/Widgets.h"
#include "ui/EditorWindows.h"

namespace mossbright::test {

/// Runs `open`, which shows a window modally and returns once it is gone;
/// `inside` runs from the modal loop and must end the window. A watchdog
/// hides every window after 20 s so that a broken test fails instead of
/// hanging.
void WhileShown(const std::function<void()>& open, const std::function<void()>& inside);

/// A control of a window as drawn, in twips.
struct Control {
    const char* name;
    const char* caption;  ///< a button's label or a label's text; not checked on others
    int left, top, width, height;
};

/// How ExpectControls checks the widths.
enum class Widths {
    AsDrawn,
    /// A caption may need more than the drawn width in this font; it must
    /// not be cut, and the control must end inside the window.
    CaptionsMayWiden,
};

/// Checks each control of `window`: its caption, that no button answers
/// Enter for the whole window, and its place in pixels (15 twips each).
/// `clientWidth` (twips) bounds the widened controls.
void ExpectControls(Gtk::Window& window, const std::vector<Control>& controls, Widths widths,
                    int clientWidth = 0);

/// The editor and its dialog over a fresh roster, with the program directory
/// and the scratch directory in temporary directories, the main window's
/// panes replaced by a counter and the failure message by a recorder.
class EditorBench : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    frmConfig& Editor() { return windows->Editor().Get(); }
    frmAdd& Dialog() { return windows->AddDialog().Get(); }

    /// The lines of the editor's list of `network`.
    std::vector<std::string> Lines(Network network);
    /// Selects line `line` of the editor's list of `network`.
    void Select(Network network, int line);
    void Click(Gtk::Widget& window, const std::string& button);

    /// mnuAdd: shows the editor modally while `inside` runs.
    void OpenEditor(const std::function<void()>& inside);
    /// "ユーザ追加" while `inside` runs in the dialog.
    void AddUser(const std::function<void()>& inside);
    /// "ユーザ追加", then picks `network`, types `id` and `name`, "追加".
    void AddThroughDialog(Network network, const std::string& id, const std::string& name);

    std::string SettingsBytes() const;
    std::string Page(Network network) const;
    /// Makes the next settings writes fail, the file still readable: it is
    /// made immutable, which keeps even root from replacing it, so that a
    /// save gets as far as its rename and fails there.
    void BlockSettingsWrite();
    /// Lets the settings file be replaced again (also done at the end of a
    /// test).
    void UnblockSettingsWrite();

    ScratchDir programDir;
    ScratchDir runtimeDir;
    int refreshes = 0;
    std::vector<std::string> reportedPaths;
    std::unique_ptr<EditorWindows> windows;

  private:
    bool blocked_ = false;
};

/// The settings file's bytes for the given entries per network.
std::string SettingsText(const std::vector<std::pair<std::string, std::string>> (&tables)[3]);

}  // namespace mossbright::test
