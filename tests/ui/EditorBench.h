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
#include "ui/EditorWindows.h"

namespace mossbright::test {

/// The widget called `name` (its control name) under `root`; fails the test
/// when there is none of that kind.
Gtk::Widget* FindWidget(Gtk::Widget& root, const std::string& name);

template <class T>
T& Find(Gtk::Widget& root, const std::string& name) {
    auto* widget = dynamic_cast<T*>(FindWidget(root, name));
    if (widget == nullptr) throw std::runtime_error("no widget " + name);
    return *widget;
}

/// Handles the events that are waiting, and keeps doing so for `ms`
/// milliseconds so that X round trips can complete.
void Drain(int ms = 0);

/// Runs `open`, which shows a window modally and returns once it is gone;
/// `inside` runs from the modal loop and must end the window. A watchdog
/// hides every window after 20 s so that a broken test fails instead of
/// hanging.
void WhileShown(const std::function<void()>& open, const std::function<void()>& inside);

/// Gives `window` the X keyboard focus, as a click on it would, once it is
/// on the screen; fails the test when it does not become the active window.
void FocusWindow(Gtk::Window& window);

/// Real key strokes through the XTest extension: runs xdotool with `args`
/// ("key", "Tab" or "type", "abc"), then handles the events they caused.
void XdoTool(const std::vector<std::string>& args);

/// Delivers the close-box request to `window`, as the window manager does.
void PressCloseBox(Gtk::Window& window);

/// Where `widget` lies in the client area of `window`: on Wayland the window
/// also holds the frame GTK draws itself, which shifts window coordinates.
Gdk::Rectangle ClientPlace(Gtk::Widget& widget, Gtk::Window& window);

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
    /// Makes the next settings write fail: a directory stands where its
    /// temporary file would be created.
    void BlockSettingsWrite();
    void UnblockSettingsWrite();

    ScratchDir programDir;
    ScratchDir runtimeDir;
    int refreshes = 0;
    std::vector<std::string> reportedPaths;
    std::unique_ptr<EditorWindows> windows;

  private:
};

/// The settings file's bytes for the given entries per network.
std::string SettingsText(const std::vector<std::pair<std::string, std::string>> (&tables)[3]);

}  // namespace mossbright::test
