// The editor state's language, theme, view and repaint rules.

#include "state/editor/editor_state.h"

#include <algorithm>
#include <cmath>

#include "base/tempo_range.h"

namespace grumbolt {

std::uint64_t visible_span_ms(std::uint64_t content_end_ms, float zoom) noexcept {
  // The floor of 4000 also keeps the upper bound of the final clamp above its lower bound of 400,
  // which std::clamp requires.
  const std::uint64_t d = std::max(content_end_ms, kMinContentMs);
  const float f = std::isfinite(zoom) ? std::clamp(zoom, kMinZoom, kMaxZoom) : kMinZoom;
  // Content of 60000 ms at zoom 4 shows 15000 ms; 4000 ms at zoom 48 would give 83 and is raised
  // to 400.
  const auto span = static_cast<std::uint64_t>(std::llround(static_cast<double>(d) / f));
  return std::clamp<std::uint64_t>(span, 400, d);
}

std::uint64_t follow_scroll_ms(std::uint64_t scroll_ms, std::uint64_t playhead_ms,
                               std::uint64_t content_end_ms, float zoom) noexcept {
  // Times are unsigned, so a plain subtraction below zero would wrap to a huge position.
  const auto sat_sub = [](std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; };
  const std::uint64_t d = std::max(content_end_ms, kMinContentMs);
  const std::uint64_t span = visible_span_ms(content_end_ms, zoom);
  // The sum saturates too, so a scroll position near the maximum cannot wrap round to a small
  // right edge.
  const std::uint64_t right =
      sat_sub(scroll_ms > UINT64_MAX - span ? UINT64_MAX : scroll_ms + span, span / 8);
  if (playhead_ms >= scroll_ms && playhead_ms <= right) return scroll_ms;
  // With 60000 ms of content at zoom 4 and scroll 0, the right limit is 13125; a playhead at 14000
  // moves the left edge to 14000 - 3750 = 10250. The first term stops the view at the content's
  // end, here 45000.
  return std::min(sat_sub(d, span), sat_sub(playhead_ms, span / 4));
}

std::optional<Locale> host_language_locale(std::uint32_t host_language) noexcept {
  // Must come before the cast: narrowing to a byte would turn 256 into 0, a different language.
  if (host_language >= base::Language::kCount) return std::nullopt;
  const auto language = base::Language::from_byte(static_cast<std::uint8_t>(host_language));
  return language_locale(*language);
}

EditorSnapshot build_editor_snapshot(const EngineSnapshot& engine) {
  EditorSnapshot s;
  s.title = engine.title;
  s.host_status = engine.status;
  s.note_count = engine.notes.size();
  s.notes = engine.notes;
  s.chords = engine.chords;
  s.key = engine.key;
  s.tuning = engine.tuning;
  s.grid = engine.grid;
  s.job_label = engine.busy;
  s.progress = engine.progress;
  s.error = engine.error;
  s.captured_seconds = engine.captured_seconds;
  s.captured_midi_notes = engine.captured_midi_notes;
  s.change_count = engine.change_counter;
  s.playhead_ms = engine.play_position_ms;
  s.content_end_ms = engine.timeline_end_ms;
  s.tempo = engine.tempo;
  // Before any note (a capture, an import, a written note) the session has no tempo of
  // its own worth showing: the host's, from the first block that carries one.
  const float host_tempo = static_cast<float>(engine.host_tempo);
  // The host's value is compared after narrowing to float, the form that is shown. When it equals
  // the session's tempo, or lies outside the range, the session's stays and is not marked as the
  // host's.
  if (engine.notes.empty() && base::kHostTempoRange.holds(host_tempo) &&
      host_tempo != engine.tempo) {
    s.tempo = host_tempo;
    s.tempo_from_host = true;
  }
  s.capture_active = engine.capture_armed;
  s.host_playing = engine.host_playing;
  s.preview_playing = engine.preview_playing;
  s.has_linked_file = engine.retry_available;
  return s;
}

EditorState::EditorState(std::shared_ptr<EditorBridge> bridge, const EditorPreferences& preferences)
    : bridge_(std::move(bridge)),
      theme_prefs_(preferences.theme_prefs),
      language_(preferences.language),
      settings_loaded_(preferences.settings_loaded) {}

Locale EditorState::apply_language(base::Language kit_language,
                                   std::optional<std::uint32_t> host_language) {
  if (!language_initialised_) {
    language_ = starting_language({theme_prefs_, language_, settings_loaded_}, kit_language);
    language_initialised_ = true;
  }
  // A repeated host value is ignored, so a language set through set_language survives the
  // following frames. A value without a locale is still remembered but leaves the language alone.
  if (host_language && *host_language != last_host_language_) {
    last_host_language_ = *host_language;
    if (const auto locale = host_language_locale(*host_language)) language_ = *locale;
  }
  return language_;
}

std::optional<ostrel::ThemeSettings> EditorState::apply_theme(
    std::optional<std::uint8_t> host_dark) {
  const std::uint8_t dark = host_dark.value_or(2);
  // An empty applied_theme_ forces a result even when the host's hint has not changed.
  if (applied_theme_ && dark == last_host_dark_) return std::nullopt;
  last_host_dark_ = dark;
  // Starts from the preferences, not the last applied theme, so a mode forced by the host goes
  // away once the hint returns to 2.
  ostrel::ThemeSettings theme = theme_prefs_;
  if (dark == 0) theme.mode = ostrel::ThemeMode::Light;
  if (dark == 1) theme.mode = ostrel::ThemeMode::Dark;
  applied_theme_ = theme;
  return theme;
}

void EditorState::set_theme_prefs(ostrel::ThemeSettings prefs) {
  theme_prefs_ = prefs;
  applied_theme_.reset();  // the next apply_theme hands it over at once
}

void EditorState::set_zoom(float zoom) {
  zoom_ = std::isfinite(zoom) ? std::clamp(zoom, kMinZoom, kMaxZoom) : kMinZoom;
  // Also clears the flag when the zoom is unchanged or was not finite; begin_frame sets it again
  // for the next new session.
  first_view_pending_ = false;
}

void EditorState::show_first_view(float zoom, std::uint64_t scroll_ms) {
  set_zoom(zoom);
  scroll_ms_ = scroll_ms;
}

EditorState::Frame EditorState::begin_frame(base::Language kit_language,
                                            std::optional<std::uint32_t> host_language,
                                            std::optional<std::uint8_t> host_dark,
                                            bool gesture_active) {
  apply_language(kit_language, host_language);
  // The result can be dropped because applied_theme_ keeps it, and the frame takes its theme from
  // there below.
  apply_theme(host_dark);

  // The counter is read before the copy, so a change made while copying shows as a
  // difference on the next call instead of being lost.
  const std::uint64_t counter = bridge_->change_counter();
  Frame frame{bridge_->snapshot(), {}, {}};
  const EditorSnapshot& s = frame.snapshot;
  painted_counter_ = counter;

  // A new session (first notes, or another title with notes) starts fully zoomed out,
  // until the timeline picks the zoom at which its tab reads.
  const bool has_notes = s.note_count > 0;
  // Notes that return after a frame without any also count as a new session, even under the same
  // title, and so does a renamed session that has notes.
  if (has_notes && (!had_notes_ || s.title != cached_title_)) {
    zoom_ = 1.0f;
    scroll_ms_ = 0;
    first_view_pending_ = true;
  }
  cached_title_ = s.title;
  had_notes_ = has_notes;

  const bool playing = s.host_playing || s.preview_playing;
  // Taken from this snapshot and kept until the next one, so repainting goes on until a frame has
  // seen playback, capture and job all ended.
  busy_ = playing || s.capture_active || s.job_label.has_value();
  // Runs after the reset above, so a new session that is already playing follows from scroll 0 at
  // zoom 1.
  if (!gesture_active && playing && follow_playhead_)
    scroll_ms_ = follow_scroll_ms(scroll_ms_, s.playhead_ms, s.content_end_ms, zoom_);

  frame.theme = applied_theme_.value_or(theme_prefs_);
  StatusInputs in;
  if (s.job_label) in.job_label = *s.job_label;
  in.progress = s.progress;
  in.capture_active = s.capture_active;
  // A count beyond 32 bits sticks at the maximum instead of wrapping to a small number.
  in.captured_midi_notes =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(s.captured_midi_notes, UINT32_MAX));
  in.captured_seconds = s.captured_seconds;
  in.note_count = s.note_count;
  in.title = s.title;
  in.tempo = s.tempo;
  if (s.error) in.error = *s.error;
  in.host_label = bridge_->host_label();
  in.language = language_;
  frame.status = status_texts(in);
  return frame;
}

bool EditorState::needs_repaint() const {
  if (!painted_counter_) return true;
  // Compares for inequality, not order, because the bridge's counter may wrap.
  return bridge_->change_counter() != *painted_counter_ || busy_;
}

}  // namespace grumbolt
