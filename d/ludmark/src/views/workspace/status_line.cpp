// The workspace status line.

#include "views/workspace/status_line.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ostrel/components/status_bar.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/pitch/canvas/pitch_names.h"
#include "ui/id.h"
#include "views/shell/editor_catalog.h"
#include "views/workspace/scale.h"
#include "views/workspace/scale_lock.h"

namespace ludmark::editor {

namespace {

// The position in this table is the numeric value of the snapshot's busy field, so the order of
// the keys must match that numbering. A seventh key needs the array size and the bound in
// busy_text raised together.
constexpr std::string_view kJobKeys[6] = {"status.loading_demo", "status.importing",
                                          "status.analyzing",    "status.rendering",
                                          "status.exporting",    "status.aligning"};

// Rounds halves away from zero, so 42.5 gives 43, and saturates at both ends because converting an
// out-of-range double to an unsigned integer is undefined.
std::uint32_t rounded_u32(double v) {
  const double r = std::round(v);
  // Written as a negated test so that NaN, which fails every comparison, also ends up as 0.
  if (!(r > 0.0)) return 0;
  return r >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(r);
}

// An empty result means that no job is running and lets status_texts move on to the current note.
std::optional<std::string> busy_text(const EditorSnapshot& s, Language language) {
  // Values above 5 stand for no job; this check also keeps the table lookup below in bounds.
  if (s.busy > 5) return std::nullopt;
  // A running take holds the busy kind of a loading job, but there is no demo to
  // load inside a host: the line shows what the processor says of the take.
  if (s.capture_running && !s.status.empty()) return s.status;
  std::string text(editor_text(language, kJobKeys[s.busy]));
  // Up to 0.001 the job's name stands alone, so a job that has not reported progress shows no
  // percentage. A fraction of 0.426 becomes 42.6 and is passed on as 43.
  if (s.fraction > 0.001f)
    text = fmt::format("{} \u00B7 {}", text,
                       ostrel::format_percent(language, rounded_u32(double(s.fraction) * 100.0)));
  return text;
}

// The view holds only a note id, which may no longer be among the analysed notes. Both no id and
// an id that is not found give an empty result, and the scale text is shown instead.
std::optional<std::string> note_text(const EditorSnapshot& s, const WorkspaceViewState& view) {
  if (!view.current_note) return std::nullopt;
  const auto& notes = s.analysis.notes;
  const auto it = std::find_if(notes.begin(), notes.end(),
                               [&](const NoteDisplay& n) { return n.id == *view.current_note; });
  if (it == notes.end()) return std::nullopt;
  const ostrel::pitch::PitchLabel label = ostrel::pitch::format_pitch_label(it->pitch);
  const float reference = s.project ? static_cast<float>(s.project->concert_pitch) : 440.0f;
  // Pitch counts semitones with 69 at the reference, and twelve semitones double the frequency.
  // With a 440 Hz reference, pitch 81 gives 880 Hz and pitch 60 about 261.6 Hz.
  const float hz = reference * std::exp2((it->pitch - 69.0f) / 12.0f);
  const std::uint32_t ms = rounded_u32((it->end - it->start) * 1000.0);
  // The sum is limited, not each part: an override of 10 over a base of 6 shows +12.0 dB. Only the
  // displayed number is clamped.
  const float gain = std::clamp(it->gain_override + it->base_gain, -24.0f, 12.0f);
  return fmt::format(
      "{} {:+}\u00A2 \u00B7 {:.1f} Hz \u00B7 {} ms \u00B7 {:+.1f} dB \u00B7 {:+.1f} st", label.name,
      label.cents, hz, ms, gain, it->formant_shown);
}

// Last choice for the left text, so it returns a text in every case: ready, chromatic with the
// detected key, the locked scale alone, or the locked scale with the detected key.
std::string scale_text(const EditorSnapshot& s, Language language) {
  const ScaleValue scale = project_scale_value(s);
  const std::optional<DetectedKey> key = detected_key(s);
  if (!scale_locked(scale)) {
    if (!key) return std::string(editor_text(language, "status.ready"));
    return fmt::format("{} \u00B7 {}: {}", editor_text(language, "scale.chromatic"),
                       editor_text(language, "scale.detected"), detected_key_text(language, *key));
  }
  const std::string name =
      fmt::format("{} {}", tonic_name(scale.tonic), scale_kind_text(language, scale.kind));
  if (!key) return fmt::format("{}: {}", editor_text(language, "scale.label"), name);
  return fmt::format("{}: {} \u00B7 {}: {}", editor_text(language, "scale.label"), name,
                     editor_text(language, "scale.detected"), detected_key_text(language, *key));
}

}  // namespace

// The left side takes the first source that has something to say, in the order job, note, scale. A
// running job therefore hides the current note.
StatusTexts status_texts(const EditorSnapshot& snapshot, const WorkspaceViewState& view) {
  const Language language = view.language;
  StatusTexts out;
  if (auto busy = busy_text(snapshot, language))
    out.left = std::move(*busy);
  else if (auto note = note_text(snapshot, view))
    out.left = std::move(*note);
  else
    out.left = scale_text(snapshot, language);

  const std::size_t notes = snapshot.analysis_present ? snapshot.analysis.note_count : 0;
  const double zoom = std::isfinite(view.time_view.zoom) ? view.time_view.zoom : 1.0;
  // A non-finite zoom has already become 1, and the clamp limits what is shown: 0.5 reads 100% and
  // 30 reads 2400%.
  const std::uint32_t percent = std::clamp<std::uint32_t>(rounded_u32(zoom * 100.0), 100, 2400);
  out.right = fmt::format(
      "{} \u00B7 {:.1f} kHz \u00B7 {} \u00B7 {}%",
      snapshot.detector_ran == 1 ? "Vocal YIN" : "SwiftF0", snapshot.sample_rate / 1000.0,
      editor_text_format(language, "status.notes_count", {{"count", std::to_string(notes)}}),
      percent);
  return out;
}

void status_line(ui::Ui& ui, const EditorSnapshot& snapshot, const WorkspaceViewState& view) {
  StatusTexts texts = status_texts(snapshot, view);
  ostrel::StatusBar(ui::Id::from("ludmark-status").value(), std::move(texts.left))
      .right_text(std::move(texts.right))
      .show(ui);
}

}  // namespace ludmark::editor
