#pragma once
// The open mix-bus editor as the kit's runners drive it on the editor's thread: each
// frame the logic step (host language, host changes, worker replies, the dialog
// result, dropped files, upkeep) and the drawing step (the frame pass, the actions
// held across discarded passes and dispatched once, the host synchronisation).
//
// [ui thread]

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "nattle/realtime/meter_channel.h"
#include "nattle/realtime/shared_mix_state.h"
#include "nattle/service/scope/scope_service.h"
#include "nattle/views/host_sync.h"
#include "views/editor_state.h"
#include "views/frame/view_table.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace nattle::views {

// What an editor is opened over.
struct EditorHost {
  std::shared_ptr<SharedMixState> shared;  // the program cell, listening, the editor slot
  std::shared_ptr<HostEditSink> sink;      // begin, perform and end edits to the host
  // The audio side's meter data; none: no analysis and no Dod Ederez.
  std::shared_ptr<MeterChannel> meters;
  std::shared_ptr<DialogProvider> dialogs;
  ViewTable views;
  bool start_file_worker = true;  // tests run without "Nattle files"
  // Where the preset worker keeps the library; none is the user's preset folder.
  std::optional<std::filesystem::path> preset_folder;
};

class EditorFrameApp {
 public:
  // Claims the instance's single editor slot; none while another editor holds it.
  static std::unique_ptr<EditorFrameApp> open(EditorHost host);
  // Withdraws the audition, sets listening back to normal and frees the slot.
  ~EditorFrameApp();
  EditorFrameApp(const EditorFrameApp&) = delete;
  EditorFrameApp& operator=(const EditorFrameApp&) = delete;

  // The logic step; builds the state on the first call.
  void update(ui::Context& ctx);
  // The drawing step into the pass's root ui, then the host synchronisation (skipped
  // in a pass the toolkit will discard).
  void ui(ui::Ui& root);
  // One pass of a frame as a runner calls it: update in the frame's first pass, then ui.
  void frame(ui::Ui& root);
  // A frame is wanted: a request for one, a new program from the host, no state yet.
  bool wants_repaint();
  void release_gestures();

  EditorApp& record() noexcept { return app_; }
  // Null before the first update.
  EditorState* state() noexcept { return app_.state ? &*app_.state : nullptr; }

 private:
  EditorFrameApp(EditorHost host, EditorLink link);
  void build_state(ui::Context& ctx);
  void take_host_changes();
  void take_dropped_files(ui::Context& ctx);
  void hold_and_dispatch(ui::Context& ctx, std::vector<EditorAction> actions);

  EditorHost host_;
  std::optional<EditorLink> link_;
  EditorApp app_;
  std::unique_ptr<HostSync> sync_;
  std::vector<EditorAction> held_;
};

// Same variant and equal payload (floats by floating-point equality).
bool same_action(const EditorAction& a, const EditorAction& b);
// The frame's snapshot of the state for the views.
ViewModel build_view_model(const EditorState& state, ostrel::Language language);

// One action's effect on the state. [ui thread]
void dispatch_action(EditorState& state, ui::Context& ctx, const EditorAction& action);
// Keeps the comparison's chosen mix and ends the comparison; true when none ran or it
// succeeded.
bool finish_comparison(EditorState& state);
// Once per frame and on ToggleMixAssist: with the panel open and the capture complete,
// analyses it and starts the comparison.
void assist_upkeep(EditorState& state);

}  // namespace nattle::views
