#include "views/frame/editor_app.h"

#include <algorithm>
#include <filesystem>

#include "nattle/views/memory_keys.h"
#include "nattle/views/palette.h"
#include "ostrel/i18n/window.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "views/file_commands.h"
#include "views/frame/editor_frame.h"
#include "views/frame/live_assist.h"
#include "views/preset_actions.h"
#include "views/status_texts.h"

namespace nattle::views {

EditorFrameApp::EditorFrameApp(EditorHost host, EditorLink link)
    : host_(std::move(host)), link_(std::move(link)) {
  sync_ =
      std::make_unique<HostSync>(host_.shared->mailbox(), &*link_, *host_.sink, app_.last_synced);
}

EditorFrameApp::~EditorFrameApp() {
  // The sync holds the link; it goes first, then the state (its workers), then the
  // link, which clears the audition and the listening word and frees the slot.
  sync_.reset();
  app_.state.reset();
}

std::unique_ptr<EditorFrameApp> EditorFrameApp::open(EditorHost host) {
  if (!host.shared || !host.sink) return nullptr;
  std::optional<EditorLink> link = host.shared->attach_editor();
  if (!link) return nullptr;
  return std::unique_ptr<EditorFrameApp>(new EditorFrameApp(std::move(host), std::move(*link)));
}

void EditorFrameApp::build_state(ui::Context& ctx) {
  EditorState& state = ensure_editor_state(app_, initial_program(), host_.dialogs);
  state.host_input = true;
  state.presets.folder = host_.preset_folder;
  state.starred_sounds = starred_factory_sounds(ctx);
  library::load_favourites(ctx, state.library);
  if (const std::optional<std::filesystem::path> memory = project::editor_memory_file())
    state.recent_projects = project::recall_recent_projects(ostrel::persisted_memory(ctx, *memory));
  if (host_.meters) {
    state.meters = host_.meters;
    state.analysis = std::make_unique<ScopeService>();
    RepaintHandle wake = state.repaint;
    state.assist =
        std::make_unique<LiveAssist>(*state.analysis, [wake] { studio::notify_change(*wake); });
  }
  if (host_.start_file_worker) {
    RepaintHandle repaint = state.repaint;
    auto worker = FilesWorker::start([repaint] { studio::notify_change(*repaint); });
    // Without the worker file jobs are dropped.
    if (worker) state.file_worker = files_worker_port(std::move(*worker));
  }
  refresh_presets(state);
}

void EditorFrameApp::take_host_changes() {
  EditorState& state = *app_.state;
  // Said once, whether the refusal came before this editor opened or while it is open.
  if (host_.shared->take_state_refused()) state.notice = kStateRefused;
  // A drag in progress keeps the host's automation waiting until it ends.
  if (state.program_state.gesture_open()) return;
  std::optional<HostSync::Published> published = sync_->take_published();
  app_.seen_generation = sync_->last_generation();
  if (!published) return;
  const Program& program = published->program;
  if (program != app_.last_synced || program != state.program_state.program() ||
      published->after_lost_race)
    // A refused program leaves the state as it is; it is remembered all the same.
    (void)state.program_state.load_program(program);
  app_.last_synced = program;
}

void EditorFrameApp::take_dropped_files(ui::Context& ctx) {
  EditorState& state = *app_.state;
  const std::vector<std::string>& dropped = ctx.input().dropped_files;
  const auto first = std::find_if(dropped.begin(), dropped.end(),
                                  [](const std::string& path) { return !path.empty(); });
  if (first == dropped.end()) return;
  if (state.dialog.pending() || state.flags.unsaved_prompt != UnsavedPrompt::None) return;
  const std::filesystem::path path(*first);
  handle_file_choice(state, purpose_for_drop(path), path);
}

void EditorFrameApp::update(ui::Context& ctx) {
  if (!app_.state) build_state(ctx);
  EditorState& state = *app_.state;
  apply_host_language(ctx);
  take_host_changes();
  take_preset_reply(state);
  take_dialog_result(state);
  take_dropped_files(ctx);
  drain_file_replies(state);
  if (state.analysis) {
    // The capture runs while the Dod Ederez panel waits for it.
    state.analysis->set_capture(state.assist_open);
    state.analysis->update(*state.meters);
    state.sample_rate = state.analysis->sample_rate();
  }
  assist_upkeep(state);
  if (state.comparison) state.comparison->advance();
}

void EditorFrameApp::hold_and_dispatch(ui::Context& ctx, std::vector<EditorAction> actions) {
  if (ctx.current_pass_index() == 0) held_.clear();
  for (EditorAction& action : actions) {
    const bool held = std::any_of(held_.begin(), held_.end(),
                                  [&](const EditorAction& a) { return same_action(a, action); });
    if (!held) held_.push_back(std::move(action));
  }
  if (ctx.will_discard() && ctx.current_pass_index() + 1 < ctx.max_passes()) return;
  std::vector<EditorAction> taken = std::move(held_);
  held_.clear();
  for (const EditorAction& action : taken) dispatch_action(*app_.state, ctx, action);
  if (!taken.empty()) app_.repaint->store(true, std::memory_order_release);
}

void EditorFrameApp::ui(ui::Ui& root) {
  ui::Context& ctx = root.ctx();
  // The editor is dark whatever the host's appearance: the stage faces and plates are
  // drawn for it. Installing an unchanged theme returns at once.
  build_theme_palette(ctx, true).install(ctx, false);
  if (!app_.state) update(ctx);
  EditorState& state = *app_.state;
  const ViewModel model = build_view_model(state, ostrel::active_language(ctx));
  hold_and_dispatch(ctx, show_editor_frame(root, host_.views, model, state));
  if (ctx.will_discard() && ctx.current_pass_index() + 1 < ctx.max_passes()) return;
  SyncFrame frame;
  frame.program = state.program_state.program();
  frame.gesture_pending = state.program_state.gesture_open();
  frame.match_level = state.match_level;
  frame.listen_mode = static_cast<unsigned>(state.listen_mode);
  if (state.comparison) frame.audition = state.comparison->audible();
  sync_->sync(frame);
  app_.last_synced = sync_->last_synced();
  app_.seen_generation = sync_->last_generation();
}

void EditorFrameApp::frame(ui::Ui& root) {
  if (root.ctx().current_pass_index() == 0) update(root.ctx());
  ui(root);
}

bool EditorFrameApp::wants_repaint() {
  const bool requested = take_repaint_request(app_);
  // New audio for the meters and the live analysis is a reason to draw, unless it
  // only repeats what is shown (silence after silence): then it is skipped unread.
  bool audio = false;
  if (host_.meters && host_.meters->has_pending()) {
    audio = host_.meters->take_change();
    if (!audio) host_.meters->discard_pending();
  }
  return requested || audio || !app_.state ||
         host_.shared->mailbox().version() != sync_->last_generation();
}

void EditorFrameApp::release_gestures() {
  sync_->release_gestures();
}

}  // namespace nattle::views
