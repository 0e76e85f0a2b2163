/*
 * Runs the master insert and the per-stem companion plug-ins, together with the windows their
 * editors are drawn in. The model is reached only through callbacks, most of them tested before
 * the call. Opening a plug-in first has the model load its audio source, since that fixes the
 * sample rate, then loads the insert and hands its processor to the engine. Each frame draws the
 * open windows and then acts on what they answered; a closed window leaves a reset flag that the
 * next drawing consumes. The master's state flows back into the session by polling, and a change
 * marks the song edited unless the insert was just loaded.
 */
#include "state/model/hosted_plugins.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ostrel/i18n/window.h"
#include "tamblin/language.h"

namespace tamblin::app {
namespace {

constexpr std::uint32_t kFallbackMasterRate = 48000;
constexpr std::string_view kMasterIdentity = "session-master";
constexpr ui::Vec2 kMasterDefaultSize{900.0f, 600.0f};

// Keeps the rate within 8000 to 384000 Hz, so a source reporting 0 gives 8000.
std::uint32_t clamp_insert_rate(std::uint32_t rate) {
  return std::clamp(rate, 8000u, 384000u);
}

float clamp_scale(float scale, float lo, float hi) {
  // The finite test comes first because std::clamp hands NaN straight back. With limits 0.5 and 4,
  // a scale of 5 gives 4, but infinity gives 0.5.
  return std::isfinite(scale) ? std::clamp(scale, lo, hi) : lo;
}

}  // namespace

HostedPlugins::HostedPlugins(HostedPluginModel model, MasterInsertLoader loader,
                             std::unique_ptr<CompanionPort> companions)
    : model_(std::move(model)), loader_(std::move(loader)), companions_(std::move(companions)) {}

// ----- master insert -----

std::string HostedPlugins::text(std::string_view key) const {
  // Without a text callback the key itself is shown.
  return model_.text ? model_.text(key) : std::string(key);
}

void HostedPlugins::master_failed(std::string_view error) {
  if (model_.set_status) model_.set_status(text("mixer.bus_error") + " · " + std::string(error));
}

// Copies the insert's current state into the session when it differs. A failed poll reports the
// error and leaves both the session and the fresh flag as they were, so the next successful poll
// still counts as the first.
void HostedPlugins::take_master_state(PracticeSession& session) {
  if (!master_) return;
  if (auto polled = master_->poll_state(); !polled) {
    master_failed(polled.error());
    return;
  }
  // A freshly loaded insert's first state is where it starts (its defaults, or the
  // saved state as the plug-in writes it back), not an edit: opening and closing the
  // editor leaves the song unchanged.
  const bool fresh = std::exchange(master_fresh_, false);
  if (session.masterInsert != master_->state()) {
    session.masterInsert = master_->state();
    if (!fresh && model_.edited) model_.edited();
  }
}

void HostedPlugins::install_master_processor() {
  if (!master_ || !model_.install_master) return;
  if (auto refusal = model_.install_master(master_->processor())) master_failed(*refusal);
}

// Opens the master editor, loading the insert on first use. The source is ensured even when an
// insert is already loaded; nothing happens while no audio is loaded.
void HostedPlugins::open_master_insert(PracticeSession& session, float ui_scale) {
  if (!model_.audio_loaded || !model_.audio_loaded()) return;
  const std::optional<SourceRate> source =
      model_.ensure_source ? model_.ensure_source() : std::nullopt;
  if (master_) {
    show_master_editor(ui_scale);
    return;
  }
  // The output rate wins, then the song's own rate, then 48000: with no output rate and a 44100 Hz
  // file the insert is loaded at 44100.
  std::uint32_t rate = kFallbackMasterRate;
  if (source && source->output_rate > 0)
    rate = source->output_rate;
  else if (session.audioMetadata && session.audioMetadata->sampleRate > 0)
    rate = session.audioMetadata->sampleRate;
  master_ = load_master(rate, session);
  if (!master_) return;
  install_master_processor();
  show_master_editor(ui_scale);
}

// Loads an insert from the session's saved state, if it has one. A missing loader, a loader error
// and an empty result all end as a status message and null. Only success sets the fresh flag, so a
// failed load does not disturb the bookkeeping of an insert still in place.
std::unique_ptr<MasterInsert> HostedPlugins::load_master(std::uint32_t rate,
                                                         const PracticeSession& session) {
  auto loaded = loader_ ? loader_(rate, session.masterInsert)
                        : std::expected<std::unique_ptr<MasterInsert>, std::string>(
                              std::unexpected(std::string("no master insert loader")));
  if (!loaded || !*loaded) {
    master_failed(loaded ? "no master insert" : loaded.error());
    return nullptr;
  }
  master_fresh_ = true;
  return std::move(*loaded);
}

void HostedPlugins::restore_master_insert(const PracticeSession& session) {
  // Loads only when the session has a saved state and no insert is there yet; the editor stays
  // closed.
  if (!session.masterInsert || master_) return;
  std::uint32_t rate = kFallbackMasterRate;
  if (session.audioMetadata && session.audioMetadata->sampleRate > 0)
    rate = session.audioMetadata->sampleRate;
  master_ = load_master(rate, session);
  install_master_processor();
}

void HostedPlugins::show_master_editor(float ui_scale) {
  if (!master_) return;
  // An editor already shown is not opened again; the call then just marks the window open and asks
  // for a repaint.
  if (!master_->editor_shown()) {
    master_slot_reset_ = true;
    if (auto opened = master_->open_editor(clamp_scale(ui_scale, 0.5f, 4.0f), model_.repaint);
        !opened)
      master_failed(opened.error());
  }
  master_window_open_ = true;
  if (model_.repaint) model_.repaint();
}

void HostedPlugins::close_master_window(PracticeSession& session) {
  if (master_) master_->close_editor();
  // Polled once more after the editor closes, so changes made in it up to then reach the session.
  take_master_state(session);
  master_window_open_ = false;
  master_slot_reset_ = true;
}

void HostedPlugins::poll_master_state(PracticeSession& session) {
  // Without a loaded insert the saved state stays: a project's master state must
  // survive until the insert is loaded from it or removed on purpose.
  take_master_state(session);
}

void HostedPlugins::toggle_master_bypass(PracticeSession& session) {
  if (!master_) return;
  // This first poll uses up the fresh flag. Without it the state after the toggle would pass for
  // the insert's starting state, and the bypass would not mark the song edited.
  take_master_state(session);  // where a fresh insert starts, before the edit
  if (auto toggled = master_->toggle_bypass(); !toggled) master_failed(toggled.error());
  take_master_state(session);
}

void HostedPlugins::remove_master_insert(PracticeSession& session) {
  // The engine is told to let go of the processor before the insert that supplied it is destroyed.
  // A refusal is reported, but the removal goes on.
  if (model_.install_master)
    if (auto refusal = model_.install_master(nullptr)) master_failed(*refusal);
  if (master_) master_->close_editor();
  master_.reset();
  master_window_open_ = false;
  master_slot_reset_ = true;
  // Only a session that held a master state becomes edited; removing nothing leaves the unsaved
  // mark alone.
  if (session.masterInsert) {
    session.masterInsert.reset();
    if (model_.edited) model_.edited();
  }
}

// Puts the insert back after the engine loaded a source. At an unchanged rate the same processor
// is installed again; a new rate, say 44100 to 48000, needs a new insert loaded from the session's
// state.
void HostedPlugins::reinsert_master(const PracticeSession& session, std::uint32_t output_rate,
                                    float ui_scale) {
  if (!master_) return;
  if (output_rate == master_->rate()) {
    install_master_processor();
    return;
  }
  std::unique_ptr<MasterInsert> loaded = load_master(output_rate, session);
  // The replacement is loaded before the old insert is touched, so a failure keeps the old one and
  // its editor.
  if (!loaded) return;
  const bool was_shown = master_->editor_shown();
  master_->close_editor();
  master_ = std::move(loaded);
  if (was_shown) show_master_editor(ui_scale);
  install_master_processor();
}

// Unlike removal, this leaves the session's saved state and the edit mark alone, so the insert can
// later be restored from the session.
void HostedPlugins::drop_master_insert() {
  if (master_) master_->close_editor();
  master_.reset();
  master_window_open_ = false;
  master_slot_reset_ = true;
}

// ----- companions -----

void HostedPlugins::open_companion(StemKind stem, const PracticeSession& session, float ui_scale) {
  const std::size_t s = stem_index(stem);
  const std::optional<std::string> file = session.stem_path(stem);
  // Companions work on stem files, so a stem without one, or a bypassed session, gets only the
  // status text.
  if (!file || session.bypass) {
    if (model_.set_status) model_.set_status(text("worker.requires_stems"));
    return;
  }
  if (!companions_) return;
  SourceRate source;
  if (model_.ensure_stem_source) {
    auto ensured = model_.ensure_stem_source();
    if (!ensured) {
      if (model_.set_status) model_.set_status(ensured.error());
      return;
    }
    source = *ensured;
  }
  // A fresh load also concerns the master, which goes back in before the stem's own insert is
  // made.
  if (source.loaded_now) reinsert_master(session, source.output_rate, ui_scale);
  const std::filesystem::path path(*file);
  // An open window whose companion already has this file is just brought forward. After a fresh
  // load this shortcut is skipped, because the stem inserts have to be handed over again.
  if (companion_open_[s] && !source.loaded_now && companions_->focus_if_current(stem, path)) {
    focused_ = static_cast<std::uint8_t>(s);
    return;
  }
  const std::uint32_t rate = clamp_insert_rate(source.output_rate);
  auto insert =
      companions_->open_for_stem(stem, path, session.bpm, rate, clamp_scale(ui_scale, 1.0f, 4.0f));
  if (!insert) {
    if (model_.set_status) model_.set_status(insert.error());
    return;
  }
  // A fresh load sends the whole set at once: the inserts the host has for the other stems plus
  // the new one. Otherwise only this stem's insert is replaced.
  if (source.loaded_now) {
    std::vector<std::pair<std::uint8_t, playback::InsertBox>> inserts;
    for (StemKind other : kAllStemKinds) {
      if (other == stem) continue;
      if (auto box = companions_->insert_for_stem(other, rate))
        inserts.emplace_back(static_cast<std::uint8_t>(stem_index(other)), std::move(box));
    }
    inserts.emplace_back(static_cast<std::uint8_t>(s), std::move(*insert));
    if (model_.set_stem_inserts) model_.set_stem_inserts(std::move(inserts));
  } else if (model_.set_stem_insert) {
    model_.set_stem_insert(static_cast<std::uint8_t>(s), std::move(*insert));
  }
  // Only a newly opened window takes the next cascade position; one that is already open stays
  // where it is. The remainder wraps round to the first offset once the table is used up.
  if (!companion_open_[s]) {
    companion_offset_[s] = kCompanionCascade[cascade_ % kCompanionCascade.size()];
    ++cascade_;
    companion_open_[s] = true;
    companion_slot_reset_[s] = true;
  }
  focused_ = static_cast<std::uint8_t>(s);
}

void HostedPlugins::drop_companion_window(std::size_t s) {
  companion_slot_reset_[s] = true;
  companion_open_[s] = false;
  // With the last window gone the cascade starts over, so the next one opens at the first offset.
  if (std::none_of(companion_open_.begin(), companion_open_.end(), [](bool b) { return b; }))
    cascade_ = 0;
  if (focused_ == s) focused_ = kNoFocusedCompanion;
}

void HostedPlugins::close_companion_window(StemKind stem) {
  if (companions_) companions_->close_editor(stem);
  drop_companion_window(stem_index(stem));
}

void HostedPlugins::bypass_companion(StemKind stem) {
  if (companions_) companions_->toggle_bypass(stem);
}

void HostedPlugins::unload_companion(StemKind stem) {
  // The engine's slot is emptied before the host unloads the companion behind it.
  if (model_.set_stem_insert)
    model_.set_stem_insert(static_cast<std::uint8_t>(stem_index(stem)), nullptr);
  if (companions_) companions_->unload_stem(stem);
  drop_companion_window(stem_index(stem));
}

void HostedPlugins::resend_companion(StemKind stem, const PracticeSession& session) {
  const std::optional<std::string> file = session.stem_path(stem);
  if (!file || !companions_) return;
  auto handed = companions_->hand_stem(stem, std::filesystem::path(*file), session.bpm);
  if (!model_.set_status) return;
  // Success clears the status message, which also removes the error of an earlier attempt.
  if (handed)
    model_.set_status(std::nullopt);
  else
    model_.set_status(handed.error());
}

void HostedPlugins::reset_companions() {
  if (companions_) companions_->clear_all();
  for (std::size_t s = 0; s < companion_open_.size(); ++s) {
    companion_open_[s] = false;
    companion_offset_[s] = {};
    companion_slot_reset_[s] = true;
  }
  cascade_ = 0;
  focused_ = kNoFocusedCompanion;
}

// ----- windows -----

bool HostedPlugins::show_windows(ui::Context& ctx, PracticeSession& session) {
  bool play_pause = false;
  for (StemKind stem : kAllStemKinds) {
    const std::size_t s = stem_index(stem);
    // The reset is consumed before the open test, so a closed window's slot is cleared too.
    if (std::exchange(companion_slot_reset_[s], false))
      ostrel::reset_hosted_window_slot(ctx, companion_slots_[s]);
    if (!companion_open_[s] || !companions_) continue;
    ostrel::HostedEditorSurface* surface = companions_->surface(stem);
    // The open flag stays set here, so the window is drawn again if the host offers a surface
    // later.
    if (!surface) {
      // The host stopped asking for this window (its editor was closed elsewhere).
      ostrel::reset_hosted_window_slot(ctx, companion_slots_[s]);
      continue;
    }
    ostrel::HostedWindowParams params;
    params.title = companions_->product_name(stem) + " · " +
                   std::string(stem_kind_localized_label(ostrel::active_language(ctx), stem));
    params.identity = "tamblin-score-companion-" + std::to_string(s);
    params.offset = companion_offset_[s];
    params.bypassed = companions_->bypassed(stem);
    params.keep_on_top = focused_ == s;
    const std::uint32_t answer =
        ostrel::show_hosted_plugin_window(ctx, companion_slots_[s], params, *surface);
    // Answers are bits and may come together, so bypass and close are tested separately. Closing
    // sets the reset flag again, and the slot is cleared on the next call.
    if (answer & ostrel::kHostedAnswerBypass) bypass_companion(stem);
    if (answer & ostrel::kHostedAnswerClose) close_companion_window(stem);
  }
  if (std::exchange(master_slot_reset_, false)) ostrel::reset_hosted_window_slot(ctx, master_slot_);
  if (master_window_open_ && master_) {
    if (ostrel::HostedEditorSurface* surface = master_->surface()) {
      ostrel::HostedWindowParams params;
      params.title = text("mixer.bus");
      params.identity = std::string(kMasterIdentity);
      params.default_size = kMasterDefaultSize;
      params.bypassed = master_->bypassed();
      if (model_.audio_loaded && model_.audio_loaded())
        params.playing = session.playerState.playing;
      params.keep_on_top = true;
      const std::uint32_t answer =
          ostrel::show_hosted_plugin_window(ctx, master_slot_, params, *surface);
      play_pause = (answer & ostrel::kHostedAnswerPlayPause) != 0;
      // Bypass is handled before close, so the toggled state is in the session before the window
      // goes.
      if (answer & ostrel::kHostedAnswerBypass) toggle_master_bypass(session);
      if (answer & ostrel::kHostedAnswerClose) close_master_window(session);
    }
  }
  return play_pause;
}

}  // namespace tamblin::app
