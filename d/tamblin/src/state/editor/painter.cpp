/*
 * Runs one editor pass: sync with the host, take a snapshot, build the model, let the view draw,
 * then turn the returned commands into host edits, requests and preference changes. The snapshot
 * taken at the start of update serves the whole pass and is kept afterwards, so needs_repaint can
 * judge whether another pass is due. The open gesture is shared by the view's commands and the
 * painter's own edits, which keeps Begin and End messages paired. The helpers at the top convert
 * the workspace layout between fractions, per-mille values and one packed word.
 */
#include "state/editor/painter.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "i18n/catalog.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/surface.h"
#include "ostrel/shell/title_bar.h"
#include "state/editor/host_bridge.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/status_texts.h"

namespace tamblin::editor {
namespace {

// The default fractions after rounding: 0.62 gives 620 and 1/7 (0.142857) gives 143. They must
// match kDefaultTimelineFraction and kDefaultMasterFraction, or pack_layout would no longer
// recognise an untouched layout as the default.
constexpr std::uint16_t kDefaultTimelinePerMille = 620;
constexpr std::uint16_t kDefaultMasterPerMille = 143;

float fraction_of(std::uint16_t per_mille, float fallback) {
  return per_mille >= 1 && per_mille <= 999 ? static_cast<float>(per_mille) / 1000.0f : fallback;
}

std::uint16_t per_mille_of(float fraction, std::uint16_t fallback) {
  // Written as a negated test so that NaN, which fails both comparisons, also takes the fallback.
  if (!(fraction > 0.0f && fraction < 1.0f)) return fallback;
  const long rounded = std::lround(static_cast<double>(fraction) * 1000.0);
  // Rounding can reach the ends that fraction_of rejects: 0.0001 rounds to 0 and is kept as 1,
  // 0.9999 rounds to 1000 and is kept as 999.
  return static_cast<std::uint16_t>(std::clamp<long>(rounded, 1, 999));
}

std::string text_of(const EditorPreferences& preferences, std::string_view key) {
  return std::string(tamblin_text(preferences.language, key));
}

}  // namespace

PluginLayout pack_layout(const WorkspaceState& workspace) noexcept {
  const std::uint16_t timeline =
      per_mille_of(workspace.timeline_fraction, kDefaultTimelinePerMille);
  const std::uint16_t master = per_mille_of(workspace.master_fraction, kDefaultMasterPerMille);
  // Compared after rounding, because 1/7 has no exact per-mille value. A divider within half a per
  // mille of its default therefore also counts as default.
  if (timeline == kDefaultTimelinePerMille && master == kDefaultMasterPerMille &&
      workspace.stacked_stems)
    return {};
  return {true, timeline, master, workspace.stacked_stems};
}

std::uint64_t layout_word(const PluginLayout& layout) noexcept {
  if (!layout.stored) return kDefaultLayoutWord;
  // Each part is widened to 64 bits before its shift, since a shift by 32 would not fit an int.
  // Example: 500, 200, not stacked packs to 0x00C8_01F4; stacked adds bit 32.
  return std::uint64_t{layout.timeline_per_mille} | std::uint64_t{layout.master_per_mille} << 16 |
         std::uint64_t{layout.stacked_stems ? 1u : 0u} << 32;
}

PluginLayout layout_of_word(std::uint64_t word) noexcept {
  // The marker is tested on the whole byte first, since its lowest bit alone would read as "not
  // stacked". The per-mille values pass through unchecked; apply_layout replaces those out of
  // range.
  if (((word >> 32) & 0xFF) == kNoStoredLayout) return {};
  return {true, static_cast<std::uint16_t>(word & 0xFFFF),
          static_cast<std::uint16_t>((word >> 16) & 0xFFFF), ((word >> 32) & 1) != 0};
}

void apply_layout(WorkspaceState& workspace, const PluginLayout& layout) noexcept {
  if (!layout.stored) {
    reset_layout(workspace);
    return;
  }
  // A stored 143 comes back as 0.143, while an unstored layout restores exactly 1/7. Both pack to
  // the same per-mille value, so loading a layout does not by itself look like a change.
  workspace.timeline_fraction = fraction_of(layout.timeline_per_mille, kDefaultTimelineFraction);
  workspace.master_fraction = fraction_of(layout.master_per_mille, kDefaultMasterFraction);
  workspace.stacked_stems = layout.stacked_stems;
}

WorkspaceState workspace_of_layout(std::uint64_t word) noexcept {
  WorkspaceState workspace;
  apply_layout(workspace, layout_of_word(word));
  return workspace;
}

void reset_layout(WorkspaceState& workspace) noexcept {
  workspace.timeline_fraction = kDefaultTimelineFraction;
  workspace.master_fraction = kDefaultMasterFraction;
  workspace.stacked_stems = true;
}

bool title_bar(ui::Context& ctx, ui::Color32 surface, ui::Color32 border,
               const std::function<bool(ui::Ui&)>& content) {
  return ostrel::title_bar_frame(ctx, surface, border, content);
}

EditorState::EditorState(std::shared_ptr<EditorHost> host, WorkspaceView view, MonotonicClock clock)
    : host_(std::move(host)),
      view_(view ? std::move(view) : WorkspaceView(&show_workspace)),
      clock_(clock ? std::move(clock) : MonotonicClock(&std::chrono::steady_clock::now)),
      preferences_(load_editor_preferences()) {
  // Done in the body because workspace_ is declared, and so initialised, before preferences_,
  // whose stored layout is needed here. The host is dereferenced without a check later on, so it
  // must not be null.
  apply_layout(workspace_, stored_layout(preferences_));
}

void EditorState::sync_context(ui::Context& ctx) {
  sync_host_language(preferences_, ctx);
  sync_host_appearance(preferences_, ctx);
}

WorkspaceModel EditorState::build_model(const EditorSnapshot& snapshot) {
  WorkspaceModel model;
  const base::Language language = preferences_.language;
  // Borrowed, not copied: the model may be used only while the caller's snapshot stays in place,
  // which update ensures for the length of the view call.
  model.snapshot = &snapshot;
  model.host_label = std::string(host_->host_label());
  model.status_text = views::status_line_text(status_display_, snapshot.session, language,
                                              snapshot.sample_rate, model.host_label);
  model.appearance = (preferences_.appearance_choice & 0xFF) == kAppearanceNone
                         ? preferences_.stored_appearance
                         : preferences_.appearance_choice;
  if (!snapshot.job_idle()) model.job_text = views::worker_step_text(language, snapshot.job);
  model.phase_label = std::string(views::engine_status_text(language, snapshot.phase));
  // Whole seconds and the remaining nanoseconds are converted apart and joined as double before
  // narrowing. Example: 2.5 s splits into 2 and 500000000, giving 2.5.
  if (busy_since_) {
    const auto elapsed = clock_() - *busy_since_;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
    model.busy_seconds = static_cast<float>(static_cast<double>(seconds.count()) +
                                            static_cast<double>(nanos.count()) / 1e9);
  }
  // An engine notice hides the failed-save text, which shows once the engine has none.
  // DismissNotice in carry_out uses the same order, so it clears the notice the user sees.
  if (snapshot.notice.kind != EngineNotice::Kind::None) {
    model.notice_text = views::engine_notice_text(language, snapshot.notice);
  } else if (preferences_.save_failed) {
    model.notice_text = text_of(preferences_, "settings.save_error");
  }
  model.progress = snapshot.progress;
  model.meters = snapshot.meters;
  model.sample_rate = snapshot.sample_rate;
  model.tempo_estimating = snapshot.tempo_pending;
  model.chord_display = preferences_.chord_display;
  model.follow_playhead = preferences_.follow_playhead;
  model.mix_preset = mix_preset_;
  model.language = language;
  model.host_language_locked = preferences_.host_language_in_force();
  return model;
}

void EditorState::update(ui::Ui& ui) {
  ui::Context& ctx = ui.ctx();
  sync_host_language(preferences_, ctx);
  sync_host_appearance(preferences_, ctx);

  EditorSnapshot snapshot = host_->snapshot();
  // Taken from the snapshot and not asked of the host again, so a change made after the snapshot
  // still shows up as a different revision in needs_repaint.
  last_revision_ = snapshot.revision;
  // The start time is kept from pass to pass and cleared only by an idle snapshot. Two jobs with
  // no idle snapshot between them count as one busy span.
  if (snapshot.job_idle()) {
    busy_since_.reset();
  } else if (!busy_since_) {
    busy_since_ = clock_();
  }

  const WorkspaceModel model = build_model(snapshot);
  const CommandList commands = view_(ui, model, *this);
  // A further layout pass follows: its commands come again there.
  if (ctx.will_discard()) return;

  // Cleared before the commands run, so a repaint that one of them asks for stays noted until the
  // next completed pass.
  repaint_requested_ = false;
  // Waits for the primary button to be released, so dragging a divider does not save the layout on
  // each pass.
  if (!ctx.input().pointer.is_down(ui::PointerButton::primary)) persist_layout(ctx);
  // Every command is judged against the same snapshot, not against the effect of the one before
  // it: two TogglePlay commands in one pass both send the same value. Its parameter edits go out
  // before carry_out adds requests or state changes.
  for (const AppCommand& command : commands) {
    apply_edits(command_edits(command, open_gesture_, snapshot.session));
    carry_out(ctx, command, snapshot);
  }
  // Moved last, because the model points at this snapshot and the loop above still reads it.
  last_snapshot_ = std::move(snapshot);
}

void EditorState::persist_layout(ui::Context&) {
  const PluginLayout packed = pack_layout(workspace_);
  // The comparison uses packed values, so movements too small to change a per mille cause no save.
  if (packed == stored_layout(preferences_)) return;
  preferences_.stored_timeline_per_mille = packed.timeline_per_mille;
  preferences_.stored_master_per_mille = packed.master_per_mille;
  preferences_.stored_stacked_stems =
      packed.stored ? static_cast<std::uint8_t>(packed.stacked_stems) : kNoStoredLayout;
  save_layout(preferences_, packed);
}

void EditorState::apply_edits(const EditMessages& edits) {
  for (const EditMessage& edit : edits) send_edit_message(*host_, edit);
}

// The painter's own edits: a single gesture unless the parameter's gesture is open.
void EditorState::set_single(std::uint16_t id, float value) {
  // If another parameter's gesture is open, this ends it first. Example: Stop during an open
  // volume gesture sends End for the volume, then Begin, Perform 0 and End for play.
  EditMessages edits;
  perform_parameter_edit(open_gesture_, id, value, edits);
  apply_edits(edits);
}

void EditorState::request_repaint(ui::Context& ctx) {
  // The flag answers needs_repaint, while the context call asks the toolkit itself; both are set
  // so either route leads to a new pass.
  repaint_requested_ = true;
  ctx.request_repaint();
}

void EditorState::carry_out(ui::Context& ctx, const AppCommand& any,
                            const EditorSnapshot& snapshot) {
  const PracticeSession& session = snapshot.session;
  // The branches use if constexpr because each command type has its own fields, and a plain if
  // would have to compile every branch for every type.
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, command::OpenAudio>) {
          host_->send(request::PickAudio{text_of(preferences_, "picker.open")});
        } else if constexpr (std::is_same_v<C, command::OpenAudioPath>) {
          host_->send(request::OpenAudio{c.path});
        } else if constexpr (std::is_same_v<C, command::OpenProject>) {
          host_->send(request::PickProject{text_of(preferences_, "menu.open_project")});
        } else if constexpr (std::is_same_v<C, command::OpenProjectPath>) {
          host_->send(request::OpenProject{c.path});
        } else if constexpr (std::is_same_v<C, command::SaveProject> ||
                             std::is_same_v<C, command::SaveProjectAs>) {
          host_->send(request::PickSave{text_of(preferences_, "menu.save_project")});
        } else if constexpr (std::is_same_v<C, command::Separate>) {
          host_->send(request::Separate{});
        } else if constexpr (std::is_same_v<C, command::AnalyzeHarmony>) {
          host_->send(request::AnalyzeHarmony{});
        } else if constexpr (std::is_same_v<C, command::Stop>) {
          set_single(kPlayGroup, 0.0f);
          host_->send(request::Stop{});
        } else if constexpr (std::is_same_v<C, command::JumpTo>) {
          host_->send(request::Seek{c.positionMs});
        } else if constexpr (std::is_same_v<C, command::ToggleLoop> ||
                             std::is_same_v<C, command::SetLoop> ||
                             std::is_same_v<C, command::SetLoopA> ||
                             std::is_same_v<C, command::SetLoopB>) {
          // An empty result means the loop would not change, so neither the region nor the loop
          // parameter is sent. Otherwise the region goes first and the parameter then follows its
          // enabled flag.
          if (const auto region = loop_change_of_command(any, session)) {
            host_->send(request::SetLoop{*region});
            set_single(kLoopGroup, region->enabled ? 1.0f : 0.0f);
          }
        } else if constexpr (std::is_same_v<C, command::ClearLoop>) {
          host_->send(request::ClearLoop{});
          set_single(kLoopGroup, 0.0f);
        } else if constexpr (std::is_same_v<C, command::SetStemVolume> ||
                             std::is_same_v<C, command::ToggleMute> ||
                             std::is_same_v<C, command::ToggleSolo>) {
          // The edit itself has already gone out through command_edits; what remains is that a mix
          // changed by hand no longer matches a preset.
          mix_preset_ = kNoMixPreset;
        } else if constexpr (std::is_same_v<C, command::ResetMixer>) {
          mix_preset_ = c.preset;
          host_->send(request::ApplyMixPreset{c.preset});
        } else if constexpr (std::is_same_v<C, command::ShowSettings>) {
          workspace_.settings_open = c.open;
          request_repaint(ctx);
        } else if constexpr (std::is_same_v<C, command::OpenExport>) {
          // Only the standalone program offers the entry and its shortcut.
          workspace_.export_choices.open = true;
          request_repaint(ctx);
        } else if constexpr (std::is_same_v<C, command::ShowAbout>) {
          workspace_.about_open = c.open;
          request_repaint(ctx);
        } else if constexpr (std::is_same_v<C, command::SetAppearance>) {
          preferences_.appearance_choice = c.word;
          apply_appearance(ctx, c.word);
          save_appearance(preferences_, c.word, preferences_.host_appearance_in_force());
          request_repaint(ctx);
        } else if constexpr (std::is_same_v<C, command::SetLanguage>) {
          // A language the host applied is not the user's to change.
          if (preferences_.host_language_in_force()) return;
          preferences_.language = c.language;
          preferences_.language_chosen = true;
          hand_language_to_kit(ctx, c.language);
          save_language(preferences_, c.language);
          request_repaint(ctx);
        } else if constexpr (std::is_same_v<C, command::SetChordDisplay>) {
          preferences_.chord_display = c.mode;
          save_chord_display(preferences_, c.mode);
        } else if constexpr (std::is_same_v<C, command::ToggleFollow>) {
          preferences_.follow_playhead = !preferences_.follow_playhead;
          save_follow_playhead(preferences_, preferences_.follow_playhead);
        } else if constexpr (std::is_same_v<C, command::DismissNotice>) {
          if (snapshot.notice.kind != EngineNotice::Kind::None) {
            host_->send(request::DismissNotice{});
          } else {
            preferences_.save_failed = false;
          }
        }
        // Parameter commands carry only their edits; the standalone-only commands
        // (insert and companion slots, export, quit) do nothing in the plug-in.
      },
      any);
}

void EditorState::end_open_gesture() {
  // Gives the host the End that matches an earlier Begin. The reset afterwards makes a second call
  // do nothing.
  if (open_gesture_.active) host_->end_edit(open_gesture_.parameter);
  open_gesture_ = {};
}

bool EditorState::needs_repaint() {
  if (repaint_requested_) return true;
  // Empty until a pass has completed, so a first pass that was discarded still leads to another.
  if (!last_snapshot_) return true;
  if (host_->revision() != last_revision_) return true;
  const EditorSnapshot& last = *last_snapshot_;
  // These states keep the display moving without a new revision: playback, audible input thru
  // (above 0.001) and a running job.
  return last.session.playerState.playing || last.session.inputThru > 0.001f || !last.job_idle();
}

}  // namespace tamblin::editor
