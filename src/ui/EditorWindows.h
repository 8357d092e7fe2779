#pragma once

#include <functional>

#include "platform/gtk/WindowSlot.h"
#include "ui/frmAdd.h"
#include "ui/frmConfig.h"

namespace mossbright {

/// The run's roster editor and add-contact dialog, each created at its first
/// use and created anew after its close box. The dialog is kept apart from
/// the editor so that closing the editor does not destroy a dialog that was
/// only hidden: its chosen network stays for the next opening, and its lines
/// go to whichever editor exists then.
class EditorWindows {
  public:
    /// `refreshPanes` reloads the main window's panes; `reportFailure` tells
    /// the user about a file that could not be written.
    EditorWindows(std::function<void()> refreshPanes,
                  WriteFailureReport reportFailure = ShowWriteFailure);

    /// The Edit menu's "追加／削除": shows the editor modally over `owner`
    /// (may be null) and returns once it is hidden or closed.
    void ShowEditor(Gtk::Window* owner);

    WindowSlot<frmConfig>& Editor() { return editor_; }
    WindowSlot<frmAdd>& AddDialog() { return addDialog_; }

  private:
    // Declared first so that it goes last: the editor refers to it.
    WindowSlot<frmAdd> addDialog_;
    WindowSlot<frmConfig> editor_;
};

}  // namespace mossbright
