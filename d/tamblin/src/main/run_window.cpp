#include "main/run_window.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "audio_device/sdl_backend.h"
#include "i18n/catalog.h"
#include "main/desktop_appearance.h"
#include "main/termination_signals.h"
#include "ostrel/dialogs/unsaved_changes.h"
#include "ostrel/i18n/window.h"
#include "ostrel/state/kit_memory.h"
#include "state/editor/drawing_context.h"
#include "state/editor/painter.h"
#include "state/editor/preferences.h"
#include "tamblin/companion_host.h"
#include "tamblin/playback_engine.h"
#include "tamblin/resources.h"
#include "ui/context.h"
#include "ui/text_engine.h"
#include "ui/ui.h"
#include "update/update_controller.h"
#include "views/dialogs.h"
#include "views/status_line.h"
#include "x11core/xlib_threads.h"

namespace tamblin::app {
namespace {

// The workspace views belong to the plug-in editor's state; the standalone program
// gives them a host that has nothing to say, since everything they ask for comes back
// as commands the application model carries out.
class SilentEditorHost final : public editor::EditorHost {
 public:
  editor::EditorSnapshot snapshot() override { return {}; }
  std::uint64_t revision() override { return 0; }
  void begin_edit(std::uint16_t) override {}
  void perform_edit(std::uint16_t, float) override {}
  void end_edit(std::uint16_t) override {}
  void send(editor::EditorRequest) override {}
  std::string_view host_label() override { return "VST3"; }
};

std::uint32_t appearance_word(Appearance a) {
  return 1u | (std::uint32_t{a.mode} << 16) | (std::uint32_t{a.accent} << 24);
}

// What the workspace views draw from, rebuilt every frame from the model.
struct FrameModel {
  editor::EditorSnapshot snapshot;
  editor::WorkspaceModel workspace;
};

void build_frame_model(AppModel& model, views::StatusLineCache& status_cache, bool maximized,
                       FrameModel& out) {
  StatusBarModel bar = model.status_bar_model();
  out.snapshot = {};
  out.snapshot.session = model.session();
  out.snapshot.sample_rate = bar.sample_rate;
  editor::WorkspaceModel& w = out.workspace;
  w = {};
  w.snapshot = &out.snapshot;
  w.language = bar.language;
  w.hosted = false;
  w.host_label = std::string(bar.format_label);
  w.status_text = views::status_line_text(status_cache, out.snapshot.session, bar.language,
                                          bar.sample_rate, std::nullopt);
  w.phase_label = bar.status_line;
  w.job_text = bar.job_label;
  w.progress = bar.progress;
  if (bar.elapsed_seconds) w.busy_seconds = static_cast<float>(*bar.elapsed_seconds);
  w.notice_text = bar.status_message;
  w.recent_files = model.recent_files();
  w.appearance = appearance_word(bar.appearance);
  w.sample_rate = bar.sample_rate;
  w.chord_display = bar.chord_display;
  w.follow_playhead = model.follow_playhead();
  w.separation_model_missing = model.separation_model_missing();
  w.tempo_estimating = model.tempo_pending();
  w.mix_preset = bar.mix_preset;
  add_window_chrome(w, bar.unsaved, maximized);
  for (std::size_t i = 0; i < bar.stem_levels.size(); ++i) w.meters[i] = bar.stem_levels[i];
  // The master strip and the stereo output read the words after the stems.
  for (std::size_t i = 0; i < bar.master_levels.size(); ++i)
    w.meters[editor::kOutputPeakLeft + i] = bar.master_levels[i];
  const HostedPlugins& hosted = model.hosted();
  if (const MasterInsert* master = hosted.master())
    w.master_insert = {1, static_cast<std::uint8_t>(master->bypassed() ? 1 : 0),
                       static_cast<std::uint8_t>(hosted.master_window_open() ? 1 : 0)};
  if (const CompanionHost* companions = model.companion_host()) {
    w.companions = true;
    for (StemKind stem : kAllStemKinds) {
      const CompanionSlotState state = companions->slot_state(stem, companions->scan_pending());
      editor::CompanionSlot& slot = w.insert_slots[stem_index(stem)];
      slot.loaded = state.loaded;
      slot.open = hosted.companion_window_open(stem);
      slot.status = state.bypassed ? 1 : 0;
      slot.detail = state.status_text;
    }
  }
}

// What the views leave to the editor that draws them: the export entry and its
// shortcut open the export dialog, whose request then reaches the model.
void open_view_dialogs(editor::WorkspaceState& workspace, const editor::CommandList& commands) {
  for (const editor::AppCommand& command : commands)
    if (std::holds_alternative<editor::command::OpenExport>(command))
      workspace.export_choices.open = true;
}

// The unsaved-changes prompt while an action waits for it.
PromptAnswer show_prompt(ui::Context& ctx, const AppModel& model, const std::string& name) {
  const auto& pending = model.pending_action();
  if (!pending || (model.job_running() && !model.save_in_flight())) return PromptAnswer::None;
  ostrel::UnsavedChangesDialog dialog;
  if (pending->kind == DiscardingKind::Quit) {
    dialog.kind = ostrel::UnsavedClosing{kProductName};
  } else {
    dialog.kind = ostrel::UnsavedOpeningFile{};
  }
  dialog.id = ui::Id::from("tamblin-unsaved-changes");
  if (!name.empty()) dialog.document = name;
  dialog.can_save = true;
  dialog.needs_save_as = !model.project_path().has_value();
  dialog.saving = model.save_in_flight();
  const ostrel::UnsavedDecision decision =
      ostrel::resolve_decision(ctx, ui::Id::from("tamblin-unsaved-decision"),
                               ostrel::UnsavedDecision::NoDecision, dialog.show(ctx));
  switch (decision) {
    case ostrel::UnsavedDecision::Save:
      return PromptAnswer::Save;
    case ostrel::UnsavedDecision::Discard:
      return PromptAnswer::DontSave;
    case ostrel::UnsavedDecision::KeepEditing:
      return PromptAnswer::Cancel;
    case ostrel::UnsavedDecision::NoDecision:
      break;
  }
  return PromptAnswer::None;
}

SavedGeometry saved_from(const ui::gl::WindowGeometry& g) {
  return {g.x, g.y, g.width, g.height, g.maximized};
}

}  // namespace

void add_window_chrome(editor::WorkspaceModel& w, bool unsaved, bool maximized) {
  w.unsaved = unsaved;
  w.top_bar = true;
  w.maximized = maximized;
  w.update_row = [](ui::Ui& ui) { return update::update_menu_entry(ui); };
}

std::unique_ptr<CompanionHost> start_companions(std::function<void()> repaint,
                                                CompanionDiscovery discovery) {
  auto host = std::make_unique<CompanionHost>(std::move(repaint));
  host->set_discovery(std::move(discovery));
  host->start_scan();
  return host;
}

std::unique_ptr<editor::EditorState> standalone_views_state() {
  return std::make_unique<editor::EditorState>(std::make_shared<SilentEditorHost>());
}

FrameAnswer draw_frame(ui::Context& ctx, ui::RawInput input, AppModel& model,
                       const editor::WorkspaceModel& workspace, editor::EditorState& views,
                       const editor::WorkspaceView& view) {
  FrameAnswer answer;
  const std::string name = model.display_name();
  // What a discarded pass made of the frame's input: the pass drawn again sees none of
  // it, so these answers would otherwise be lost.
  FrameAnswer carried;
  answer.output = ctx.run(std::move(input), [&](ui::Ui& root) {
    editor::CommandList pass_commands = view(root, workspace, views);
    // The editor windows float above the workspace, the prompt above them.
    const bool pass_play = model.show_hosted_windows(ctx);
    const PromptAnswer pass_answer = show_prompt(ctx, model, name);
    // The updater's notice and dialog come last, above everything of the program's.
    if (update::find_update_controller(ctx))
      update::show_update_dialog(ctx, kUpdateProduct, views::kProductVersion);
    // A pass that will be drawn again applies nothing of its own; its view state
    // carries over, and so does what the frame's input asked for.
    if (ctx.will_discard()) {
      if (!ctx.pass_has_input()) return;
      for (editor::AppCommand& c : pass_commands) carried.commands.push_back(std::move(c));
      if (pass_answer != PromptAnswer::None) carried.answer = pass_answer;
      carried.toggle_play = carried.toggle_play || pass_play;
      return;
    }
    answer.commands = std::move(carried.commands);
    for (editor::AppCommand& c : pass_commands) answer.commands.push_back(std::move(c));
    answer.answer = pass_answer != PromptAnswer::None ? pass_answer : carried.answer;
    answer.toggle_play = pass_play || carried.toggle_play;
  });
  answer.pointer_held = std::ranges::any_of(ctx.input().pointer.down, [](bool d) { return d; });
  return answer;
}

ui::gl::WindowOptions window_options(std::optional<ui::gl::WindowIcon> icon,
                                     const std::optional<SavedGeometry>& saved) {
  ui::gl::WindowOptions o;
  o.title = std::string(kProductName);
  o.width = kInitialWidth;
  o.height = kInitialHeight;
  if (saved) {
    o.width = std::max(saved->width, kMinimumWidth);
    o.height = std::max(saved->height, kMinimumHeight);
    o.x = saved->x;
    o.y = saved->y;
    o.maximized = saved->maximized;
  }
  o.min_width = kMinimumWidth;
  o.min_height = kMinimumHeight;
  o.app_id = std::string(kAppId);
  // An X11 window (the class groups it; native editors embed into X11): without a
  // display the start fails rather than falling back to an offscreen driver.
  o.video_driver = "x11";
  o.icon = std::move(icon);
  o.clear = ui::Color32::from_rgba_unmultiplied(12, 12, 12, 180);
  // The views draw the title bar, the window buttons and the edges that size it.
  o.borderless = true;
  return o;
}

std::string absolute_startup_path(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.string();
}

// Everything one frame of the loop reads and keeps besides the window, the context and
// the model.
struct WindowLoop::State {
  State(ui::gl::SdlWindow& w, ui::Context& c, AppModel& m, std::function<void()> r,
        std::optional<std::filesystem::path> g)
      : win(w), ctx(c), model(m), repaint(std::move(r)), geometry_file(std::move(g)) {}
  ui::gl::SdlWindow& win;
  ui::Context& ctx;
  AppModel& model;
  std::function<void()> repaint;
  std::optional<std::filesystem::path> geometry_file;
  std::shared_ptr<ui::RepaintSignal> repaint_signal = ctx.repaint_signal();
  std::unique_ptr<editor::EditorState> views = standalone_views_state();
  views::StatusLineCache status_cache;
  TitleCache title_cache;
  FrameModel frame;
  std::chrono::steady_clock::time_point last_geometry_save = std::chrono::steady_clock::now();
  double wait = 0.0;
  bool ended = false;
  ui::FrameOutput last;
  std::uint64_t presented = 0;
  const DesktopAppearance* desktop = nullptr;
  std::function<bool()> end_asked;
};

WindowLoop::WindowLoop(ui::gl::SdlWindow& window, ui::Context& ctx, AppModel& model,
                       std::function<void()> repaint,
                       std::optional<std::filesystem::path> geometry_file)
    : state_(std::make_unique<State>(window, ctx, model, std::move(repaint),
                                     std::move(geometry_file))) {
  // The window's own layout, not the plug-in editor's.
  if (const auto& layout = model.desktop_layout())
    editor::apply_layout(
        state_->views->workspace(),
        {true, layout->timelinePerMille, layout->masterPerMille, layout->stackedStems});
  else
    editor::reset_layout(state_->views->workspace());
}

WindowLoop::~WindowLoop() = default;

editor::EditorState& WindowLoop::views() {
  return *state_->views;
}
double WindowLoop::next_wait() const {
  return state_->wait;
}
const ui::FrameOutput& WindowLoop::last_frame() const {
  return state_->last;
}
std::uint64_t WindowLoop::frames_presented() const {
  return state_->presented;
}

void WindowLoop::follow_desktop(const DesktopAppearance* desktop) {
  state_->desktop = desktop;
}

void WindowLoop::end_when(std::function<bool()> asked) {
  state_->end_asked = std::move(asked);
}

void WindowLoop::keep_geometry() {
  if (state_->geometry_file)
    (void)save_geometry(*state_->geometry_file, saved_from(state_->win.geometry()));
}

bool WindowLoop::frame() {
  State& st = *state_;
  if (st.ended) return false;
  ui::gl::SdlWindow& win = st.win;
  ui::Context& ctx = st.ctx;
  AppModel& model = st.model;
  editor::EditorState& views_state = *st.views;
  win.wait_events(st.wait);
  if (st.end_asked && st.end_asked()) {
    st.ended = true;
    return false;
  }
  if (win.take_audio_output_removed())
    model.report_stream_error("the audio output device was removed");

  // ----- logic -----
  model.drain_worker_results();
  if (win.close_requested() && !model.quit_confirmed()) {
    win.cancel_close();
    model.request_discarding_action({DiscardingKind::Quit, {}});
  }
  if (model.quit_confirmed()) {
    st.ended = true;
    return false;
  }
  model.poll_playback();
  model.refresh_status_line();
  const bool system_changed = st.desktop && ctx.system_theme() != st.desktop->current();
  if (system_changed) ctx.set_system_theme(st.desktop->current());
  if (model.take_theme_changed() || system_changed)
    editor::apply_appearance(ctx, appearance_word(model.appearance()));
  if (ostrel::active_language(ctx) != model.language())
    ostrel::store_language(ctx, model.language());
  if (auto title = st.title_cache.take_change(model.window_title())) win.set_title(*title);

  // ----- drawing -----
  model.set_ui_scale(ctx.pixels_per_point());
  build_frame_model(model, st.status_cache, win.geometry().maximized, st.frame);
  FrameAnswer drawn = draw_frame(ctx, win.take_input(), model, st.frame.workspace, views_state,
                                 &editor::show_workspace);
  const bool button_held = drawn.pointer_held;
  win.present(drawn.output);
  ++st.presented;

  open_view_dialogs(views_state.workspace(), drawn.commands);
  model.apply_commands(drawn.commands);
  if (drawn.toggle_play && !model.quit_confirmed()) model.toggle_play();
  model.answer_prompt(drawn.answer);
  // A layout is kept once a splitter drag has ended, never halfway through it.
  if (!button_held) {
    const editor::PluginLayout layout = editor::pack_layout(views_state.workspace());
    if (layout.stored)
      model.save_desktop_layout(
          {layout.timeline_per_mille, layout.master_per_mille, layout.stacked_stems});
  }
  if (model.quit_confirmed()) {
    st.ended = true;
    return false;
  }

  const auto now = std::chrono::steady_clock::now();
  if (now - st.last_geometry_save >= std::chrono::duration<double>(kGeometrySaveSeconds)) {
    keep_geometry();
    st.last_geometry_save = now;
  }
  // What the frame's actions changed is drawn at once, not at the next input event.
  if (!drawn.commands.empty() || drawn.toggle_play || drawn.answer != PromptAnswer::None)
    st.repaint();
  // The unsaved-changes prompt waits like every other dialog: its own motion asks for
  // the frames it needs, and an answer (a click, a key, the save dialog's thread) wakes
  // the loop, so nothing is redrawn while the user thinks.
  st.wait = drawn.output.platform.repaint_after;
  if (model.opening_in_flight() || st.repaint_signal->take()) st.wait = 0.0;
  st.wait = std::min(st.wait, kGeometrySaveSeconds);
  st.wait = std::min(st.wait, model.seconds_until_status_change());
  st.last = std::move(drawn.output);
  return true;
}

std::expected<void, std::string> run_window(std::optional<ui::gl::WindowIcon> icon,
                                            const std::optional<std::string>& startup_path) {
  // Native editor windows talk Xlib on threads of their own.
  x11core::init_xlib_threads();
  const std::optional<std::filesystem::path> geometry_file = geometry_path();
  const std::optional<SavedGeometry> saved =
      geometry_file ? load_geometry(*geometry_file) : std::nullopt;
  // Before the window: SDL then leaves these two signals to us instead of turning them
  // into a close request, which would only ask about unsaved edits.
  const std::unique_ptr<TerminationSignals> termination =
      TerminationSignals::install([] { ui::gl::SdlWindow::wake(); });
  auto window = ui::gl::SdlWindow::open(window_options(std::move(icon), saved));
  if (!window) return std::unexpected(std::string(ui::gl::error_text(window.error())));
  ui::gl::SdlWindow& win = **window;

  ui::Context ctx;
  editor::prepare_drawing_context(ctx, editor::initial_appearance_word());
  // The release service, the user's folders and a thread per job.
  update::install_update_controller(ctx, kUpdateProduct, views::kProductVersion,
                                    update::UpdateServices::standard());
  const std::shared_ptr<ui::RepaintSignal> repaint_signal = ctx.repaint_signal();
  repaint_signal->set_waker([] { ui::gl::SdlWindow::wake(); });
  const std::function<void()> repaint = [repaint_signal] { repaint_signal->request(); };

  AppModelParts parts;
  if (auto worker = start_worker(repaint)) parts.worker = std::move(*worker);
  parts.dialogs = zenity_dialogs();
  parts.dialogs_on_thread = true;
  parts.playback = std::make_unique<PlaybackEngine>(&audio_device::make_sdl_host);
  parts.playback->start_ticker(repaint);
  parts.companions = start_companions(repaint);
  parts.repaint = repaint;
  parts.separation_model_present = [] {
    return separation_model_path(ResourceEnvironment::current()).has_value();
  };
  parts.system_language = [&ctx] {
    ostrel::install_initial_language(ctx);
    return ostrel::active_language(ctx);
  };
  AppModel model(std::move(parts));
  // The System appearance follows the desktop's preference, as the portal tells it.
  const std::unique_ptr<DesktopAppearance> desktop = DesktopAppearance::start(repaint);
  if (startup_path) model.open_path(absolute_startup_path(*startup_path));

  WindowLoop loop(win, ctx, model, repaint, geometry_file);
  loop.follow_desktop(desktop.get());
  if (termination) loop.end_when([&termination] { return termination->requested(); });
  while (loop.frame()) {
  }
  loop.keep_geometry();
  model.shutdown();
  return {};
}

}  // namespace tamblin::app
