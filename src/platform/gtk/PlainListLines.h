#pragma once

#include <gtkmm/treeview.h>

namespace mossbright {

/// Shows the text lines of `list` (one text column, as Gtk::ListViewText
/// makes) to assistive technologies as lines to read and select, with no
/// action. GTK offers "activate", "edit" and "expand or contract" on every
/// line of a tree view whatever the view does with them; a list that gives a
/// click, a double click or Enter on a line no command would offer a screen
/// reader's user commands that do nothing. Call once the columns are made.
void ShowLinesWithoutActions(Gtk::TreeView& list);

}  // namespace mossbright
