/*
 * Builds the overlay layer's input from the editor state. With host or live input the title is a
 * translated status text, and host input wins if both are set; otherwise it is the name from the
 * status bar.
 */
#include "nattle/components/copy.h"
#include "views/editor_state.h"
#include "views/overlays/overlay_layer.h"
#include "views/status_texts.h"

namespace nattle::views {
namespace {

constexpr std::string_view kLiveInputTitle = "status.live_input";

}  // namespace

OverlayModel overlay_model(const EditorState& state, ostrel::Language language) {
  OverlayModel model;
  model.language = language;
  if (state.host_input || state.live_input)
    model.title =
        components::nattle_text(language, state.host_input ? kHostInputStatus : kLiveInputTitle);
  else
    model.title = status_bar_texts(state, language).name;
  if (state.busy_title) model.job_title = *state.busy_title;
  // Without a worker the defaults stand: no job running and no fraction.
  if (state.file_worker) {
    model.job_running = state.file_worker->busy();
    model.job_fraction = state.file_worker->progress();
  }
  model.preset_dialog_open = state.presets.dialog.kind != PresetDialogKind::None;
  return model;
}

}  // namespace nattle::views
