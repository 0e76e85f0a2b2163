/*
 * Runs the editor frame by frame between the interface and the processor's bridge. A frame takes
 * one snapshot, derives the busy flag, job label and tuning from it, draws the views, and then
 * carries out the commands they returned against that same snapshot. Commands are tried as
 * transport, then as view or capture commands, and whatever is left goes to forward_command. Views
 * change the engine through those commands, while look, language and notices live in state_.
 * Between frames, needs_repaint compares the engine's revision with the last one drawn.
 */
#include "state/editor_app.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "ostrel/fonts/fonts.h"
#include "ostrel/hosting/zenity_dialog.h"
#include "ostrel/i18n/window.h"
#include "ostrel/state/host_bridge.h"
#include "ostrel/theme/theme.h"
#include "state/picker_save_dialog.h"
#include "state/tuning_presets.h"
#include "ui/context.h"
#include "ui/text_engine.h"
#include "ui/ui.h"
#include "views/shell/editor_catalog.h"

namespace ludmark::editor {

namespace {

// Host parameters the editor's own controls move.
constexpr std::uint16_t kCaptureParameter = 0;
constexpr std::uint16_t kCompareOriginalParameter = 1;

struct LabelText {
  std::string_view english;
  std::string_view chinese;
};

// Job texts by their first words, shown with an ellipsis.
struct JobPrefix {
  std::string_view prefix;
  LabelText label;
};
constexpr std::array<JobPrefix, 3> kJobPrefixes = {{
    {"Exporting vocal audio", {"Exporting vocal audio…", "正在导出人声音频…"}},
    {"Exporting MIDI", {"Exporting MIDI…", "正在导出 MIDI…"}},
    {"Analyzing", {"Analyzing vocal pitch & notes…", "正在分析人声音高与音块…"}},
}};

// The capture pipeline's stages 0..4.
constexpr std::array<LabelText, 5> kCaptureStages = {{
    {"Preparing vocal track…", "正在准备人声音轨…"},
    {"Decoding vocal audio…", "正在解码人声音轨…"},
    {"Analyzing vocal pitch & blobs…", "正在 SwiftF0 识别音高与音块…"},
    {"Detecting key & vocal contours…", "正在推断调性与人声包络…"},
    {"Rendering live vocal buffer…", "正在渲染实时人声缓冲…"},
}};

// Views other than Chinese ones fall back to English.
std::string_view in_language(const LabelText& text, base::Language language) {
  return is_chinese_ui(language) ? text.chinese : text.english;
}

// The steady clock never jumps when the system time is set, so elapsed job times cannot run
// backwards.
double steady_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ostrel::ThemeSettings theme_settings(const WorkspaceViewState& view) {
  ostrel::ThemeSettings settings;
  // The casts carry the bare numbers over, so both pairs of enums must number their values alike.
  settings.mode = static_cast<ostrel::ThemeMode>(view.appearance);
  settings.accent = static_cast<ostrel::Accent>(view.accent);
  return settings;
}

EditorRequest request(RequestCode code) {
  EditorRequest r;
  r.code = code;
  return r;
}

// Times before the start become 0, so a seek to -0.5 goes to 0.
EditorRequest seconds_request(RequestCode code, double seconds) {
  EditorRequest r = request(code);
  r.seconds = seconds < 0.0 ? 0.0 : seconds;
  return r;
}

// The preset label follows the values it shows: a chosen preset that the track's
// tuning has left gives way to the built-in preset the tuning matches. An undo past a
// preset, or a new editor over a tuned track, would otherwise name the wrong preset.
void follow_tuning(EditorState& state, const GlobalTuning& current) {
  // A chosen preset, custom ones included, stays as long as the display does not call it modified.
  if (!preset_display(state.view.language, state.preset, state.presets, current).modified) return;
  const auto builtins = builtin_presets();
  for (std::size_t i = 0; i < builtins.size(); ++i) {
    // The first matching built-in wins; with no match the old choice stays and is shown as
    // modified.
    if (tunings_match(current, builtins[i].tuning)) {
      state.preset = PresetChoice{std::nullopt, static_cast<std::uint8_t>(i)};
      return;
    }
  }
}

}  // namespace

// Capture progress takes precedence over a job text. The caller keeps `job_started` between
// frames, because a plain job brings no elapsed time of its own and it is measured here.
JobLabel job_label(const EditorSnapshot& snapshot, base::Language language,
                   std::optional<double>& job_started, double now) {
  JobLabel label;
  if (snapshot.progress == ProgressKind::None) {
    if (!snapshot.job) {
      // Forgotten when idle, so that the next job counts from zero again.
      job_started.reset();
      return label;
    }
    std::string text = *snapshot.job;
    // A text that matches no prefix is shown as it came, untranslated.
    for (const JobPrefix& known : kJobPrefixes) {
      if (text.starts_with(known.prefix)) {
        text = std::string(in_language(known.label, language));
        break;
      }
    }
    // Set on the first frame that sees the job: started at 10.0 and drawn at 12.5, it shows 2.5
    // seconds.
    if (!job_started) job_started = now;
    label.text = std::move(text);
    label.kind = ProgressKind::Indeterminate;
    label.seconds = static_cast<float>(now - *job_started);
    return label;
  }
  job_started.reset();
  // A stage beyond the table shows the last label: stage 7 reads as 4.
  const std::size_t stage =
      std::min<std::size_t>(snapshot.capture_stage, kCaptureStages.size() - 1);
  label.text = std::string(in_language(kCaptureStages[stage], language));
  label.kind = snapshot.progress;
  label.fraction = snapshot.fraction;
  label.seconds = snapshot.seconds;
  return label;
}

// Parts that are left out get working defaults: the real frame, the native file dialog, the user's
// preset path and the steady clock. The bridge has no default and must not be null, since the body
// reads a snapshot from it.
EditorApp::EditorApp(std::shared_ptr<BridgeOperations> bridge, EditorAppParts parts)
    : bridge_(std::move(bridge)),
      frame_(parts.frame ? std::move(parts.frame) : WorkspaceFrame(&workspace_frame)),
      save_dialog_(std::make_unique<PickerSaveDialog>(
          parts.file_dialog ? std::move(parts.file_dialog)
                            : std::make_shared<ostrel::ZenityFileDialog>())),
      presets_file_(parts.presets_file ? std::move(*parts.presets_file) : custom_presets_path()),
      clock_(parts.clock ? std::move(parts.clock) : std::function<double()>(&steady_seconds)),
      state_(EditorState::initial(base::Language::English)) {
  // Records the starting revision, so that needs_repaint has something to compare with before the
  // first frame.
  state_.last_revision = bridge_->snapshot().revision;
  // A refused file leaves the built-in presets and says why; it is written again
  // only when the user saves a preset.
  if (auto presets = read_custom_presets(presets_file_)) {
    state_.presets = std::move(*presets);
  } else {
    state_.notice = std::move(presets.error());
  }
}

EditorApp::~EditorApp() = default;

// May run many times: fonts are installed once, while language, appearance and theme are settled
// anew on each call.
void EditorApp::prepare(ui::Context& ctx) {
  if (!fonts_installed_) {
    // A text engine that is already in the context is kept.
    if (ui::text_engine_of(ctx) == nullptr)
      ctx.set_text_layouter(std::make_shared<ui::TextEngine>());
    ostrel::register_fonts(ctx);
    fonts_installed_ = true;
  }
  sync_host_language(ctx);
  // The look is settled before the frame starts, so every region of the frame carries it.
  sync_host_appearance(ctx);
  ostrel::Theme::from_settings(ctx, theme_settings(state_.view)).install(ctx, false);
}

// Writes both places that hold the language, the view state and the context, so that they do not
// drift apart.
void EditorApp::set_language(ui::Context& ctx, base::Language language) {
  state_.view.language = language;
  ostrel::store_language(ctx, language);
}

// The first call adopts the language already active in the context; after that a recognized host
// language may replace it.
void EditorApp::sync_host_language(ui::Context& ctx) {
  if (!catalog_installed_) {
    catalog_installed_ = true;
    set_language(ctx, ostrel::active_language(ctx));
  }
  // Capped before the narrowing, because 256 would otherwise wrap to 0 and pass for another code.
  const auto code = base::Language::from_byte(
      static_cast<std::uint8_t>(std::min<std::uint32_t>(ostrel::host_language(ctx), 255)));
  // Only a change in the host's report is applied. A language the user picked in the editor
  // therefore stays until the host reports a different one.
  if (!code || state_.last_host_language == code) return;
  state_.last_host_language = code;
  set_language(ctx, *code);
}

void EditorApp::sync_host_appearance(ui::Context& ctx) {
  const std::optional<bool> dark = ostrel::host_dark(ctx);
  // The same rule as for the language: an unchanged host report does not undo the user's own
  // choice of appearance.
  if (!dark || state_.last_host_dark == dark) return;
  state_.last_host_dark = dark;
  state_.view.appearance = *dark ? ThemeMode::Dark : ThemeMode::Light;
}

void EditorApp::update(ui::Ui& ui) {
  ui::Context& ctx = ui.ctx();
  // Covers a caller that draws without having prepared the context first.
  if (!fonts_installed_) prepare(ctx);
  sync_host_appearance(ctx);
  // Installed again, because commands from the last frame may have changed the appearance or
  // accent.
  ostrel::Theme::from_settings(ctx, theme_settings(state_.view)).install(ctx, false);

  EditorSnapshot snapshot = bridge_->snapshot();
  // The clipboard belongs to the editor, so the engine's snapshot cannot know about it and is
  // completed here.
  snapshot.notes_copied = !state_.clipboard.empty();
  state_.last_revision = snapshot.revision;
  // While any of these holds, needs_repaint keeps asking for frames, so that playheads and
  // progress move on.
  state_.busy = snapshot.capture_running || snapshot.live_playback || snapshot.playback_running ||
                snapshot.job.has_value();
  const JobLabel job = job_label(snapshot, state_.view.language, state_.job_started, clock_());
  // Before the views draw: the frame whose snapshot shows the export ended must
  // show its notice, for no later frame may come (nothing else changes then).
  follow_export(state_, snapshot);

  WorkspaceFrameInputs inputs;
  inputs.job = job;
  inputs.history = {snapshot.can_undo, snapshot.can_redo};
  if (snapshot.project && snapshot.project->project) {
    const Project& project = *snapshot.project->project;
    inputs.modals.tuning = tuning_from_correction(project.correction, project.formant);
    // Done before the frame is drawn, so that the preset label and the tuning shown beside it
    // agree.
    follow_tuning(state_, inputs.modals.tuning);
  }
  PendingCommands commands = frame_(ui, snapshot, state_, inputs);
  dispatch(ui, std::move(commands), snapshot);
}

// A whole begin, perform and end in one go, because a click has no duration; the host sees one
// complete edit.
void EditorApp::gesture(std::uint16_t id, float value) {
  bridge_->begin_edit(id);
  bridge_->perform_edit(id, value);
  bridge_->end_edit(id);
}

// Returns whether the command belongs here, not whether anything was sent: a Play during live
// playback is dropped and still counts as handled.
bool EditorApp::transport_command(const EditorCommand& cmd, const EditorSnapshot& snapshot) {
  namespace c = command;
  switch (static_cast<CommandTag>(cmd.tag())) {
    case CommandTag::Undo:
      bridge_->post_command(request(RequestCode::Undo));
      return true;
    case CommandTag::Redo:
      bridge_->post_command(request(RequestCode::Redo));
      return true;
    case CommandTag::Play:
    case CommandTag::Pause:
      // The host's transport drives live playback.
      if (!snapshot.live_playback) bridge_->post_command(request(RequestCode::TogglePlay));
      return true;
    case CommandTag::Stop:
      bridge_->post_command(request(RequestCode::Stop));
      return true;
    case CommandTag::Seek:
      bridge_->post_command(seconds_request(RequestCode::Seek, cmd.get<c::Seek>()->seconds));
      return true;
    case CommandTag::SetSecondPosition:
      bridge_->post_command(seconds_request(RequestCode::SeekAndTogglePlay,
                                            cmd.get<c::SetSecondPosition>()->seconds));
      return true;
    case CommandTag::ToggleLoop:
      bridge_->post_command(request(RequestCode::ToggleLoop));
      return true;
    case CommandTag::SetLoopRange: {
      const auto* range = cmd.get<c::SetLoopRange>();
      // An end that is not given stays at the request's default, so half-open ranges can be sent.
      EditorRequest r = request(RequestCode::SetRegion);
      // Bit 0: a start is given, bit 1: an end.
      if (range->flags & 1u) r.region.start = range->start;
      if (range->flags & 2u) r.region.end = range->end;
      bridge_->post_command(r);
      return true;
    }
    case CommandTag::ToggleOriginal:
      // The new value is the opposite of what the snapshot shows. The host learns of it through
      // the gesture and the engine through the request that follows.
      gesture(kCompareOriginalParameter, snapshot.compare_original ? 0.0f : 1.0f);
      bridge_->post_command(request(RequestCode::ToggleCompareOriginal));
      return true;
    case CommandTag::AuditionPitch: {
      EditorRequest r = request(RequestCode::Audition);
      r.pitch = cmd.get<c::AuditionPitch>()->pitch;
      // Without a project the audition tone is tuned to A = 440 Hz.
      r.concert_pitch =
          snapshot.project ? static_cast<float>(snapshot.project->concert_pitch) : 440.0f;
      bridge_->post_command(r);
      return true;
    }
    case CommandTag::EndGesture:
      // The editor's group and the engine's are ended together; otherwise later edits could still
      // join the finished gesture.
      state_.undo_group = {};
      bridge_->post_command(request(RequestCode::EndEditGroup));
      return true;
    default:
      return false;
  }
}

bool EditorApp::view_or_capture_command(ui::Ui& ui, const EditorCommand& cmd,
                                        const EditorSnapshot& snapshot) {
  namespace c = command;
  switch (static_cast<CommandTag>(cmd.tag())) {
    case CommandTag::SetAppearance:
      state_.view.appearance =
          static_cast<ThemeMode>(std::min<std::uint8_t>(cmd.get<c::SetAppearance>()->value, 2));
      return true;
    case CommandTag::SetAccent: {
      const std::uint8_t accent = cmd.get<c::SetAccent>()->value;
      // An unknown accent falls back to Blue instead of the nearest number.
      state_.view.accent = accent <= 3 ? static_cast<Accent>(accent) : Accent::Blue;
      return true;
    }
    case CommandTag::SetLanguage:
      // A byte that names no language is ignored, but the command is still used up.
      if (const auto language = base::Language::from_byte(cmd.get<c::SetLanguage>()->value))
        set_language(ui.ctx(), *language);
      return true;
    case CommandTag::DismissNotice:
      state_.notice.reset();
      return true;
    case CommandTag::StartCapture:
      gesture(kCaptureParameter, 1.0f);
      bridge_->post_command(request(RequestCode::StartCapture));
      return true;
    case CommandTag::StopCapture:
      gesture(kCaptureParameter, 0.0f);
      bridge_->post_command(request(RequestCode::FinishCapture));
      return true;
    case CommandTag::TranscribeTrack:
      // Needs a captured take to work on; without one the command is dropped here.
      if (snapshot.captured_take) bridge_->post_command(request(RequestCode::RerunHostImport));
      return true;
    case CommandTag::CancelJob:
      bridge_->post_command(request(RequestCode::CancelJobs));
      return true;
    case CommandTag::DismissError:
      bridge_->post_command(request(RequestCode::DismissNotice));
      return true;
    case CommandTag::ToggleVocalFxBypass: {
      EditorRequest r = request(RequestCode::SetVocalFxEnabled);
      r.flag = !snapshot.vocal_fx_enabled;
      bridge_->post_command(r);
      return true;
    }
    case CommandTag::SetVocalFxPreset:
      // Tests whether an index is present, not whether it is nonzero, so preset 0 can be chosen;
      // no index clears the preset.
      if (const auto preset = cmd.get<c::SetVocalFxPreset>()->preset) {
        EditorRequest r = request(RequestCode::SelectVocalFxPreset);
        r.index = *preset;
        bridge_->post_command(r);
      } else {
        bridge_->post_command(request(RequestCode::ClearVocalFxPreset));
      }
      return true;
    default:
      return false;
  }
}

void EditorApp::dispatch(ui::Ui& ui, PendingCommands commands, const EditorSnapshot& snapshot) {
  ForwardContext forward(*bridge_, save_dialog_.get(), presets_file_);
  for (EditorCommand& cmd : commands) {
    // The chain stops at the first handler that takes the command. Both see it by reference, and
    // it is moved away only when neither did.
    const bool own =
        cmd.route() == CommandRoute::Update &&
        (transport_command(cmd, snapshot) || view_or_capture_command(ui, cmd, snapshot));
    if (!own) forward_command(state_, forward, std::move(cmd), snapshot);
  }
  // Polled after the commands, so a dialog opened in this frame is already looked at.
  poll_save_dialog(state_, forward);
  // An export posted in this frame is watched from this frame's snapshot, which
  // was taken before the request went out.
  if (state_.export_watch && !state_.export_watch->sent_revision) follow_export(state_, snapshot);
  // Copied text is collected across all commands and reaches the clipboard once, at the end.
  if (!forward.copied_text.empty()) ui.ctx().copy_text(std::move(forward.copied_text));
}

// Stops playback with the editor, whose own transport controls are then gone.
void EditorApp::on_close() {
  bridge_->post_command(request(RequestCode::Stop));
}

// Asked between frames, so it reads the bare revision instead of taking a full snapshot.
bool EditorApp::needs_repaint() {
  // A native save dialog counts as one of the editor's dialogs: its answer is taken
  // only by a frame, and an idle editor would otherwise never draw one.
  if (state_.view.open.any() || state_.pending_export) return true;
  // Any difference counts, not just a higher number.
  if (bridge_->engine_revision() != state_.last_revision) return true;
  return state_.busy;
}

// Matches the EditorConstructor signature, so it can serve as the registered constructor; null in
// gives null out, since the editor reads its bridge at once.
std::unique_ptr<EditorApp> make_editor_app(std::shared_ptr<EditorBridge> bridge) {
  if (bridge == nullptr) return nullptr;
  return std::make_unique<EditorApp>(std::move(bridge));
}

}  // namespace ludmark::editor
