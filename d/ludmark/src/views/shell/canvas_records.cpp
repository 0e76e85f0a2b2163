// Canvas records from the snapshot's analysis.

#include "views/shell/canvas_records.h"

#include <algorithm>
#include <cmath>

namespace ludmark::editor {
namespace {

using ostrel::pitch::CanvasNote;

// Turns analysed notes, overlays and voice spans into the plain records the pitch canvas draws.
// Notes come in two forms that share common_fields: the stage form adds the level curve and
// applies base gain and display limits, while the zoom form passes level and gain override through
// as they are. The curve helpers work as a pair, curve_divisor supplying the length that
// curve_positions divides by.
CanvasNote common_fields(const NoteDisplay& note) {
  CanvasNote out;
  out.id = note.id;
  out.start = note.start;
  out.end = note.end;
  out.detected_pitch = note.measured;
  out.target_pitch = note.pitch;
  out.vibrato = note.vibrato_keep;
  out.drift = note.drift_fix;
  out.formant = note.formant_shown;
  out.fine = note.fine_cents;
  return out;
}

struct Palette {
  std::uint8_t light[3];
  std::uint8_t dark[3];
};
constexpr Palette kOverlayPalette[4] = {
    {{0x42, 0x6C, 0xA8}, {0x8A, 0xAE, 0xE2}},
    {{0x54, 0x70, 0x92}, {0xA8, 0xC0, 0xDA}},
    {{0xBA, 0x78, 0x20}, {0xE8, 0xB2, 0x60}},
    {{0xC0, 0x44, 0x38}, {0xE4, 0x72, 0x66}},
};

}  // namespace

std::vector<CanvasNote> canvas_notes_for_stage(std::span<const NoteDisplay> notes,
                                               std::uint32_t sample_rate) {
  // The floor of 8000 keeps the division below valid when the sample rate is still 0.
  const double rate = std::max<std::uint32_t>(sample_rate, 8000);
  std::vector<CanvasNote> out;
  out.reserve(notes.size());
  for (const NoteDisplay& note : notes) {
    CanvasNote record = common_fields(note);
    record.levels = note.curve;
    // The frames are unsigned, so a reversed range would wrap to a huge length; it counts as 0
    // instead.
    const std::uint64_t frames =
        note.end_frame > note.start_frame ? note.end_frame - note.start_frame : 0;
    record.length_hint = static_cast<double>(frames) / rate;
    // Base gain is in dB and the level is linear: a level of 0.5 at -6 dB gives about 0.25. The
    // result is held to 0.08..1, so even a silent note keeps some height.
    float amplitude = note.level * std::pow(10.0f, note.base_gain / 20.0f);
    amplitude = std::max(amplitude, 0.08f);
    amplitude = std::min(amplitude, 1.0f);
    record.level = amplitude;
    // The user's override adds to the base gain in dB before the limits apply: 10 plus 6 is shown
    // as 12.
    float gain = note.gain_override + note.base_gain;
    gain = std::max(gain, -24.0f);
    gain = std::min(gain, 12.0f);
    record.gain = gain;
    out.push_back(std::move(record));
  }
  return out;
}

std::vector<CanvasNote> canvas_notes_for_zoom(std::span<const NoteDisplay> notes) {
  std::vector<CanvasNote> out;
  out.reserve(notes.size());
  for (const NoteDisplay& note : notes) {
    CanvasNote record = common_fields(note);
    // Measured in the note's seconds, unlike the stage form, which divides the note's frame count
    // by the rate.
    record.length_hint = note.end - note.start;
    record.level = note.level;
    record.gain = note.gain_override;
    out.push_back(std::move(record));
  }
  return out;
}

ui::Color32 overlay_colour(std::size_t position, bool dark) {
  // Colours repeat after four, so position 5 takes entry 1.
  const Palette& entry = kOverlayPalette[position % 4];
  const std::uint8_t* rgb = dark ? entry.dark : entry.light;
  return ui::Color32::from_rgb(rgb[0], rgb[1], rgb[2]);
}

std::vector<CanvasOverlay> overlay_records(std::span<const Overlay> overlays, std::size_t first,
                                           bool dark) {
  std::vector<CanvasOverlay> out;
  out.reserve(overlays.size());
  for (std::size_t i = 0; i < overlays.size(); ++i) {
    const Overlay& item = overlays[i];
    // Adding `first` lets one batch continue the colours of another: with first 2, the fourth
    // overlay is position 5.
    out.push_back(
        CanvasOverlay{item.label, item.points, overlay_colour(first + i, dark), item.flag});
  }
  return out;
}

// Kinds 0 and 3 map to 0 and 2; any other value, unknown ones included, becomes 1.
std::uint8_t canvas_span_kind(std::uint8_t kind) {
  if (kind == 0) return 0;
  if (kind == 3) return 2;
  return 1;
}

std::vector<CanvasSpan> span_records(std::span<const VoiceNoteWindow> spans) {
  std::vector<CanvasSpan> out;
  out.reserve(spans.size());
  for (const VoiceNoteWindow& span : spans) {
    out.push_back(CanvasSpan{span.start, span.end, span.midi, canvas_span_kind(span.kind)});
  }
  return out;
}

double curve_divisor(std::uint64_t start_frame, std::uint64_t end_frame) {
  const std::uint64_t frames = end_frame > start_frame ? end_frame - start_frame : 0;
  // An empty or reversed range gives 1, so the result can always be divided by.
  return static_cast<double>(std::max<std::uint64_t>(frames, 1));
}

std::vector<std::pair<float, float>> curve_positions(std::span<const DrawnCurvePoint> points,
                                                     std::uint64_t start_frame, double divisor) {
  std::vector<std::pair<float, float>> out;
  out.reserve(points.size());
  for (const DrawnCurvePoint& point : points) {
    const std::uint64_t offset = point.frame > start_frame ? point.frame - start_frame : 0;
    double x = static_cast<double>(offset) / divisor;
    // Holds positions to the 0..0.999 range of copied curves. With start 1000 and divisor 480,
    // frame 1240 gives 0.5, frame 1480 gives 1.0 cut to 0.999, and a frame before the start gives
    // 0.
    x = std::clamp(x, 0.0, 0.999);
    out.emplace_back(static_cast<float>(x), point.cents);
  }
  return out;
}

}  // namespace ludmark::editor
