#include "ui/EditorWindows.h"

#include <memory>

namespace mossbright {

EditorWindows::EditorWindows(std::function<void()> refreshPanes, WriteFailureReport reportFailure)
    : addDialog_([this] {
          return std::make_unique<frmAdd>([this](Network network, const std::string& line) {
              // The dialog is only ever shown from the editor, so the editor
              // exists whenever a line arrives.
              if (editor_.Exists()) editor_.Get().AppendLine(network, line);
          });
      }),
      editor_(
          [this, refreshPanes = std::move(refreshPanes), reportFailure = std::move(reportFailure)] {
              return std::make_unique<frmConfig>(addDialog_, refreshPanes, reportFailure);
          }) {}

void EditorWindows::ShowEditor(Gtk::Window* owner) {
    frmConfig& editor = editor_.Get();
    if (owner != nullptr) editor.set_transient_for(*owner);
    ShowModal(editor);
}

}  // namespace mossbright
