#pragma once
// The bass editor's own state and the non-drawing half of its frame cycle: the
// language and theme in effect (stored preferences, then the host's hints), the view
// of the timeline (zoom, scroll, following the playhead, reset on a new session), the
// per-frame snapshot of the engine through the editor's bridge and the status texts
// made from it, and whether a new frame must be painted.
//
// [ui thread] An EditorState lives on the thread that runs the editor; only the
// bridge is shared with the processor side.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/language.h"
#include "grumbolt/domain/history/editor_selection.h"
#include "grumbolt/service/plugin/plugin_processor.h"
#include "ostrel/theme/theme.h"
#include "state/editor/status_line.h"
#include "views/shell/catalog.h"
#include "views/shell/preferences.h"
#include "vst3/job_progress.h"
#include "vst3/plugin_defaults.h"

namespace grumbolt {

// The part of the engine's state one frame shows, copied under the engine lock.
struct EditorSnapshot {
  std::string title = "Grumbolt Session";
  std::string host_status{vst3::kDefaultSnapshotStatus};
  std::size_t note_count = 0;
  std::vector<EditorNote> notes;  // in note order; note_count of them when mapped
  std::vector<ChordRegion> chords;
  std::optional<KeySignature> key;
  Tuning tuning = Tuning::Standard4;
  BassGrid grid = BassGrid::Sixteenth;
  std::optional<std::string> job_label;  // present while a job runs
  std::optional<vst3::JobProgressSnapshot> progress;
  std::optional<std::string> error;
  double captured_seconds = 0.0;
  std::uint64_t captured_midi_notes = 0;
  std::uint64_t change_count = 0;  // the engine's counter when copied
  std::uint64_t playhead_ms = 0;
  std::uint64_t content_end_ms = 4000;
  float tempo = 120.0f;
  // The tempo is the host's: the session holds no notes yet, and its own tempo differs.
  // The first notes written take it into the session.
  bool tempo_from_host = false;
  bool capture_active = false;
  bool host_playing = false;
  bool preview_playing = false;
  bool has_linked_file = false;
};

// The engine's snapshot as one frame shows it; a busy text is the running job's label,
// the playback position and the timeline end become the playhead and the content end.
EditorSnapshot build_editor_snapshot(const EngineSnapshot& engine);

// The editor's handle on the processor.
class EditorBridge {
 public:
  virtual ~EditorBridge() = default;
  // The engine's change counter plus the number of times the view was attached; read
  // without the engine lock. [any thread]
  virtual std::uint64_t change_counter() const = 0;
  // A copy of the engine state taken under its lock; the default snapshot when the lock
  // is poisoned. [ui thread]
  virtual EditorSnapshot snapshot() = 0;
  virtual std::string_view host_label() const { return "VST3"; }
  // Hands one command to the engine under its lock; lost when the lock is poisoned.
  // [ui thread]
  virtual void post(EngineCommand command) { (void)command; }
  // A host parameter gesture, queued for the host's handler. [ui thread]
  virtual void begin_edit(std::uint16_t id) { (void)id; }
  virtual void perform_edit(std::uint16_t id, float value) { (void)id, (void)value; }
  virtual void end_edit(std::uint16_t id) { (void)id; }
  // The frame's commands are carried out: a change of the saved state among them
  // reaches the host now, as one word however many commands it took. [ui thread]
  virtual void commands_done() {}
};

inline constexpr float kMinZoom = 1.0f;
inline constexpr float kMaxZoom = 48.0f;
inline constexpr std::uint64_t kMinContentMs = 4000;

// The timeline's visible span: max(content end, 4 s) divided by the zoom (clamped to
// 1..48), rounded, then kept within 400 ms and the content.
std::uint64_t visible_span_ms(std::uint64_t content_end_ms, float zoom) noexcept;
// The left edge that keeps the playhead in view: unchanged while it lies within the
// first seven eighths of the span, else a quarter of the span before the playhead.
std::uint64_t follow_scroll_ms(std::uint64_t scroll_ms, std::uint64_t playhead_ms,
                               std::uint64_t content_end_ms, float zoom) noexcept;
// A host language byte in the kit's order as the editor's locale; nothing past 9.
std::optional<Locale> host_language_locale(std::uint32_t host_language) noexcept;

// The first digit of a fret typed on the keyboard, while a second may still follow;
// `pressed_at` is the input clock in seconds, `selection` the notes it was typed for.
struct FretEntry {
  std::uint8_t first_digit = 0;
  double pressed_at = 0.0;
  EditorSelection selection;
};

class EditorState {
 public:
  EditorState(std::shared_ptr<EditorBridge> bridge, const EditorPreferences& preferences);

  // What a frame hands to the views.
  struct Frame {
    EditorSnapshot snapshot;
    StatusTexts status;
    ostrel::ThemeSettings theme;
  };

  // The language to apply this frame. The first call settles the starting language
  // (the stored one, else the kit's); afterwards a host language replaces it only when
  // it differs from the one the host gave last.
  Locale apply_language(base::Language kit_language, std::optional<std::uint32_t> host_language);
  // The theme to hand the kit, or nothing when it is unchanged. Host dark 0 forces
  // Light, 1 Dark, anything else (2, absent) keeps the preference's mode.
  std::optional<ostrel::ThemeSettings> apply_theme(std::optional<std::uint8_t> host_dark);

  // Steps before drawing: language and theme, one snapshot, the session-change and
  // follow rules, the status texts. `gesture_active`: a drag or tracked press of the
  // timeline or the piano roll is in progress.
  Frame begin_frame(base::Language kit_language, std::optional<std::uint32_t> host_language,
                    std::optional<std::uint8_t> host_dark, bool gesture_active);

  // Whether the engine changed since the last snapshot, or something is moving; true
  // until the first frame.
  bool needs_repaint() const;

  void set_language(Locale language) { language_ = language; }
  void set_theme_prefs(ostrel::ThemeSettings prefs);
  // Any zoom given settles the new session's first view.
  void set_zoom(float zoom);
  void show_first_view(float zoom, std::uint64_t scroll_ms);
  void set_scroll_ms(std::uint64_t scroll_ms) { scroll_ms_ = scroll_ms; }
  void set_follow_playhead(bool on) { follow_playhead_ = on; }
  // The share of the main area's height the timeline takes above the piano roll; the
  // workbench keeps it within 0.35..0.72 (not saved anywhere).
  void set_roll_split(float split) { roll_split_ = split; }

  Locale language() const { return language_; }
  float zoom() const { return zoom_; }
  bool follow_playhead() const { return follow_playhead_; }
  std::uint64_t scroll_ms() const { return scroll_ms_; }
  // A new session's notes arrived and no zoom was chosen for them yet.
  bool first_view_pending() const { return first_view_pending_; }
  float roll_split() const { return roll_split_; }
  bool settings_loaded() const { return settings_loaded_; }
  ostrel::ThemeSettings theme_prefs() const { return theme_prefs_; }
  // The typed fret digit a second digit may still complete; none: the next starts anew.
  std::optional<FretEntry>& fret_entry() { return fret_entry_; }

 private:
  std::shared_ptr<EditorBridge> bridge_;
  ostrel::ThemeSettings theme_prefs_;
  std::optional<ostrel::ThemeSettings> applied_theme_;
  Locale language_;
  bool settings_loaded_;
  bool language_initialised_ = false;
  std::uint32_t last_host_language_ = base::Language::kNoneByte;
  std::uint8_t last_host_dark_ = 2;
  std::string cached_title_;
  bool had_notes_ = false;
  float zoom_ = 1.0f;
  std::uint64_t scroll_ms_ = 0;
  bool first_view_pending_ = false;
  bool follow_playhead_ = true;
  float roll_split_ = 0.56f;
  bool busy_ = false;
  // The bridge's counter read just before the last snapshot; none before the first.
  std::optional<std::uint64_t> painted_counter_;
  std::optional<FretEntry> fret_entry_;
};

}  // namespace grumbolt
