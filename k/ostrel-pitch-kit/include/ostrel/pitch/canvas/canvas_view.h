#pragma once
// The pitch canvas's records: the notes and curves it is given, the time and pitch axes
// with their zoom and scroll limits, the layout every layer maps through, the live drag
// preview, and the view state the editor keeps between frames.
//
// Time runs left to right in seconds, pitch bottom to top in MIDI semitones, one row per
// semitone from 24 (C1) to 96 (C7). Lengths are points.
//
// [ui thread] for the view; the records and mappings are plain values.

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "ostrel/pitch/canvas/canvas_event.h"
#include "ui/geometry.h"

namespace ostrel::pitch {

inline constexpr std::int32_t kLowestPitch = 24;
inline constexpr std::int32_t kHighestPitch = 96;
inline constexpr std::int32_t kPitchRows = kHighestPitch - kLowestPitch + 1;  // 73
inline constexpr float kMinRowHeight = 12.0f;
inline constexpr float kMaxRowHeight = 44.0f;
inline constexpr float kDefaultRowHeight = 22.0f;
inline constexpr double kMinZoom = 1.0;
inline constexpr double kMaxZoom = 24.0;

// One note as the canvas shows it.
struct CanvasNote {
  std::vector<float> levels;  // loudness envelope in equal steps, 0..1; may be empty
  NoteId id = 0;
  double start = 0.0;  // seconds
  double end = 0.0;
  double length_hint = 0.0;      // the nominal length when finite and above 1e-4 s
  float detected_pitch = 60.0f;  // sung pitch; non-finite reads as 60
  float target_pitch = 60.0f;    // corrected pitch; non-finite reads as 60
  float level = 0.0f;            // 0..1
  float vibrato = 1.0f;          // 0..2
  float drift = 0.0f;            // 0..1
  float formant = 0.0f;          // semitones
  float gain = 0.0f;             // dB
  float fine = 0.0f;             // cents
};

// The note's nominal length: length_hint when finite and above 1e-4 s, else
// max(end - start, 0.001).
double note_length(const CanvasNote& note);
// The note's stored value of one property.
float property_value(const CanvasNote& note, PropertyKind kind);
// The note's target pitch, 60 when not finite.
float display_target(const CanvasNote& note);

// One frame of a pitch contour, sorted by time.
struct PitchFrame {
  bool voiced = false;
  float pitch = 0.0f;
  double time = 0.0;  // seconds
};

// One note of a guide track (a reference melody drawn behind the notes).
struct GuideSegment {
  double start = 0.0;  // seconds
  double end = 0.0;
  float pitch = 0.0f;  // MIDI semitones
};
struct GuideTrack {
  bool visible = true;  // hidden tracks are neither drawn nor fitted
  std::vector<GuideSegment> segments;
  ui::Color32 colour = ui::Color32::from_rgb(125, 211, 252);
  bool active = false;  // the emphasised track, drawn stronger
};

// One note of a further voice drawn over the notes.
struct VoiceNote {
  double start = 0.0;  // seconds
  double end = 0.0;
  float pitch = 0.0f;
  std::uint8_t voice = 0;  // 0, 1 or 2
};

// A time range in seconds, lo before hi.
struct TimeRange {
  double lo = 0.0;
  double hi = 0.0;
};

// Normalised spectral energy over time (frame-major), drawn faintly behind the rows.
struct SpectrumGrid {
  std::vector<float> values;  // frames x bins, each 0..1; value (k, j) at k x bins + j
  double start = 0.0;         // seconds covered by the frames
  double end = 0.0;
  std::uint32_t frames = 0;
  std::uint32_t bins = 0;
  float low_hz = 0.0f;  // bin j at low + j / (bins - 1) x (high - low), linear in hertz
  float high_hz = 0.0f;
};

struct CanvasWarpMarker {
  std::uint64_t id = 0;
  double anchor = 0.0;  // seconds in the unwarped take
  double time = 0.0;    // where it is placed now
};

// The visible time window. Zoom 1 shows the whole take.
struct TimeView {
  double zoom = 1.0;   // 1..24
  double start = 0.0;  // seconds, the left edge of the window

  struct Range {
    double start;
    double window;
  };
  // The window in seconds: non-finite values never reach it (start 0, least window).
  Range visible_range(double total) const;
  struct Fraction {
    float fraction;     // 0..1
    double scrollable;  // seconds
  };
  Fraction scroll_fraction(double total) const;
  // Multiplies the zoom (1..24) keeping the time at `anchor` (0..1 of the window) fixed.
  void zoom_about(double total, double factor, double anchor);
  void set_scroll_fraction(double total, double fraction);
};

// The geometry a layer draws into: the whole row or content, the note area right of the
// key column, and the time window and rows shown.
struct CanvasLayout {
  ui::Rect full;
  ui::Rect notes;
  ui::Rect key;
  double start = 0.0;
  double span = 0.5;
  std::int32_t lowest = kLowestPitch;
  std::int32_t highest = kHighestPitch;
  float row_height = kDefaultRowHeight;  // 12..44

  // The layout over `full`: key column clamp(width - 40, 24, 64) wide at the left, a
  // 14-point margin at the right.
  static CanvasLayout over(ui::Rect full, double start, double span, float row_height);
  float x_of(double t) const;
  // The centre of the row of pitch p.
  float y_of(float p) const;
  // The time at x, not limited.
  double time_at_x(float x) const;
};

// The fractional pitch under y, limited to 24..96.
float pitch_at_y(const CanvasLayout& layout, float y);

// The live preview of an unfinished drag; the layers draw the notes as they would be
// after it, and the gesture commit turns it into events on release.
struct DragPreview {
  struct Pitch {
    std::vector<NotePitch> start_pitches;  // the dragged notes at the press
    NoteId anchor = 0;
    float delta = 0.0f;  // semitones, -24..24
    float last_y = 0.0f;
    bool snap = false;
    bool fine = false;
  };
  struct Property {
    std::vector<NoteValue> start_values;
    NoteId anchor = 0;
    float delta = 0.0f;
    float last_y = 0.0f;
    bool ctrl = false;  // started with Ctrl (or Command)
    PropertyKind kind = PropertyKind::Gain;
  };
  struct Neighbour {
    NoteId id = 0;
    double start = 0.0;
    double end = 0.0;
    double length = 0.0;
  };
  // A move or an edge drag of one note, with its joined neighbours.
  struct Time {
    std::optional<Neighbour> left;
    std::optional<Neighbour> right;
    std::optional<double> next_start;
    std::vector<NotePitch> group;
    NoteId note = 0;
    double length = 0.0;
    double prev_end = 0.0;
    float press_x = 0.0f;
    float press_y = 0.0f;
    double orig_start = 0.0;
    double orig_end = 0.0;
    double new_start = 0.0;
    double new_end = 0.0;
    bool left_edge = false;
    bool move = false;
    bool ripple = false;
    bool horizontal = false;
  };
  struct Marker {
    std::uint64_t id = 0;
    double anchor = 0.0;
    double time = 0.0;
  };
  struct RulerSelect {
    double start = 0.0;  // unordered while dragging
    double end = 0.0;
  };
  struct RulerZoom {
    double anchor = 0.0;  // 0..1 of the time area
    double zoom = 1.0;    // at the press
    float press_y = 0.0f;
  };
  struct Pan {
    float last_x = 0.0f;
    float last_y = 0.0f;
  };
  struct Zoom {
    double anchor = 0.0;  // 0..1 of the note area
    double zoom = 1.0;    // at the press
    float press_x = 0.0f;
    float press_y = 0.0f;
    float anchor_y = 0.0f;  // press y below the viewport top, at least 0
    float row_height = kDefaultRowHeight;
  };

  using Kind = std::variant<Pitch, Property, Time, Marker, RulerSelect, RulerZoom, Pan, Zoom>;
  Kind kind;

  template <class T>
  T* get() {
    return std::get_if<T>(&kind);
  }
  template <class T>
  const T* get() const {
    return std::get_if<T>(&kind);
  }
};

// A marquee waiting for release; bit 0 of mode adds to the selection.
struct Marquee {
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;
  std::uint8_t mode = 0;
};

struct MenuTarget {
  NoteId id = 0;
  double time = 0.0;  // seconds, where the menu was opened
};

struct DrawStroke {
  std::vector<PathPoint> points;
  NoteId note = 0;
};

// The canvas state the editor keeps between frames.
struct CanvasView {
  TimeView time;
  float row_height = kDefaultRowHeight;
  bool centre_pending = false;
  float centre_pitch = 60.0f;
  bool scroll_pending = false;
  float scroll_request = 0.0f;
  float scroll_offset = 0.0f;
  float viewport_height = 360.0f;
  bool centred = false;
  bool snap_default = false;
  bool ripple_default = false;
  bool show_spectrum = true;
  bool show_contour = true;
  bool show_guides = false;
  bool show_voices = true;
  std::uint8_t property_kind = 1;  // formant
  std::uint8_t tool = 0;
  std::optional<DragPreview> drag;
  std::optional<Marquee> marquee;
  std::optional<MenuTarget> menu_target;
  std::optional<DrawStroke> draw_stroke;

  static CanvasView create() { return {}; }

  // Multiplies the row height (12..44) so that the content under `anchor_y` (points below
  // the viewport top) stays in place; returns the new height.
  float zoom_rows(float factor, float anchor_y);
  float zoom_rows_centred(float factor);
  // Fits the time window and rows to the selected notes (all when none is selected).
  void fit_notes(std::span<const CanvasNote> notes, const NoteSelection& selection, double total);
  bool has_interaction() const;
  // The property kind that property drags edit.
  PropertyKind property() const;
};

}  // namespace ostrel::pitch
