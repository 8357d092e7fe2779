#pragma once

#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/Pane.h"

namespace mossbright::test {

/// A pane without a browser: it records what it was told and counts
/// refreshes, and shows an empty label in the window.
class FakePane : public Pane {
  public:
    void Navigate(const std::string& path) override { navigated.push_back(path); }
    void Refresh() override {
        ++refreshes;
        if (refreshed) refreshed();
    }
    void ShowMessage(const std::string& text) override { message = text; }
    Gtk::Widget& widget() override { return label; }

    std::vector<std::string> navigated;
    int refreshes = 0;
    /// Called by every Refresh, for tests that follow the panes' order.
    std::function<void()> refreshed;
    std::optional<std::string> message;
    Gtk::Label label;
};

}  // namespace mossbright::test
