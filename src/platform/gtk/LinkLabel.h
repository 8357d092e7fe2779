#pragma once

#include <gtkmm/label.h>

#include <functional>

namespace mossbright {

/// A label that stands for a link, such as a mail address. Assistive
/// technologies see it in the link role, with one action, "click", that
/// runs its command; it takes no keyboard focus, like any plain label. The
/// window decides what a mouse click on it is and calls Activate. It is
/// drawn in the theme's link colour, lightened or darkened towards the
/// theme's text where that would not read on its window's background.
class LinkLabel : public Gtk::Label {
  public:
    LinkLabel();

    /// What activating the link does.
    void SetCommand(std::function<void()> command) { command_ = std::move(command); }

    /// Runs the command, if there is one.
    void Activate();

  protected:
    void on_style_updated() override;
    void on_hierarchy_changed(Gtk::Widget* previous) override;

  private:
    void TakeLinkColour();

    std::function<void()> command_;
};

}  // namespace mossbright
