/*
 * Shows the startup sheet while view.start_screen is set and turns its answer into at most one
 * command. start_screen fills the dialog from the catalog and the snapshot, and
 * apply_start_decision matches the answer against the same action ids and paths. The flag is
 * cleared when a command is queued or the sheet is closed; an answer that matches nothing leaves
 * the sheet open.
 */
#include "views/workspace/start_screen.h"

#include <array>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "ostrel/theme/theme.h"
#include "ui/ui.h"
#include "views/shell/editor_catalog.h"
#include "views/shell/title_bar.h"

namespace ludmark::editor {

void apply_start_decision(const ostrel::StartupDecision& decision, const EditorSnapshot& snapshot,
                          WorkspaceViewState& view, PendingCommands& commands) {
  using Kind = ostrel::StartupDecision::Kind;
  switch (decision.kind) {
    case Kind::Action: {
      // The ids compared here must equal those in start_screen's action list. An id missing here
      // leaves the command empty, and the function returns with the sheet still open.
      std::optional<EditorCommand> command;
      if (decision.text == "audio")
        command = EditorCommand{command::ChooseFile{.file = command::FileChoice::VocalAudio}};
      if (decision.text == "project")
        command = EditorCommand{command::ChooseFile{.file = command::FileChoice::Project}};
      if (decision.text == "mic") command = EditorCommand{command::RecordMicrophone{}};
      if (!command) return;
      view.start_screen = false;
      commands.push_back(std::move(*command));
      return;
    }
    case Kind::OpenRecent: {
      // Opens a path only if the current snapshot still lists it. The return after the first match
      // means a path listed twice is opened once.
      for (const std::string& path : snapshot.recent_files) {
        if (path != decision.text) continue;
        view.start_screen = false;
        commands.push_back(EditorCommand{command::DocumentRequest::open(path)});
        return;
      }
      return;
    }
    case Kind::Secondary:  // the demo button
    case Kind::Primary:    // the close button, or the sheet was dismissed
      view.start_screen = false;
      return;
    case Kind::None:
    case Kind::ClearRecent:
      return;
  }
}

void start_screen(ui::Ui& ui, const EditorSnapshot& snapshot, WorkspaceViewState& view,
                  PendingCommands& commands) {
  if (!view.start_screen) return;
  const Language language = view.language;
  const std::array<ostrel::StartupAction, 3> actions{{
      {std::nullopt, "audio", editor_text(language, "file.open_audio"), ostrel::Icon::FileAudio,
       true},
      {std::nullopt, "project", editor_text(language, "file.open_project"),
       ostrel::Icon::FolderOpen, false},
      {std::nullopt, "mic", editor_text(language, "file.record_mic"), ostrel::Icon::Mic, false},
  }};
  std::vector<std::string> recent;
  // Paths that are not valid UTF-8 are left out of the sheet, as the list is shown as text.
  for (const std::string& path : snapshot.recent_files)
    if (base::is_valid_utf8(path)) recent.push_back(path);
  ui::Context& ctx = ui.ctx();
  ostrel::StartupDialog dialog;
  dialog.id = ui::Id::from("ludmark-start");
  dialog.product = "Ludmark";
  dialog.prompt = editor_text(language, "start.subtitle");
  dialog.actions = actions;
  dialog.recent = recent;
  dialog.version = kProductVersion;
  dialog.hint = editor_text(language, "start.hint");
  dialog.secondary_label = editor_text(language, "start.demo");
  dialog.primary_label = editor_text(language, "action.close");
  // Captures the context by reference, which holds because the dialog is local and shown before
  // this function returns.
  dialog.mark = ostrel::MarkPainter([&ctx](const ui::Painter& painter, ui::Rect rect) {
    paint_brand_mark(painter, rect, ostrel::Theme::for_ctx(ctx));
  });
  apply_start_decision(dialog.show(ctx), snapshot, view, commands);
}

}  // namespace ludmark::editor
