#pragma once
// What a render covers before anything is rendered: the tracks and clips of a
// request with their extents and the output range, and where voice notes and
// reference matches fall on the render timeline. Pure functions of the project
// document, the clips' time maps and the analysis. [any thread]

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "fx/formant/settings.h"
#include "ludmark/api/engine_error.h"
#include "ludmark/domain/project.h"
#include "pitch/correction/correction_edits.h"
#include "pitch/voices/reference_alignment.h"
#include "resample/time_map.h"

namespace ludmark {

struct RenderRequest {
  std::optional<TrackId> track;
  std::optional<ClipId> clip;
  std::uint64_t voice = 0;  // a harmony voice of the clip; 0 = none
  std::optional<std::pair<std::uint64_t, std::uint64_t>> range;
  bool corrected = false;  // edited notes and harmony voices count
  bool lead_only = false;
};

struct RenderPlanEntry {
  const Track* track = nullptr;
  const Clip* clip = nullptr;
  const AudioAsset* asset = nullptr;
  resample::FrameSpan lead_extent;
  resample::FrameSpan full_extent;  // lead plus harmony when harmony extents are used
};

struct ProjectRenderPlan {
  std::vector<RenderPlanEntry> entries;
  std::uint64_t largest_extent_end = 0;
  std::pair<std::uint64_t, std::uint64_t> output_range;
  bool harmony_extents = false;
};

// The clips of `request` that overlap the output range and are audible (any
// state when a voice is named). InvalidInput "select a corrected clip and an
// existing harmony voice", "unknown project track or clip", "clip asset is
// absent", "selected clip does not belong to the selected track" or "project
// render needs a nonempty output range"; extent failures as Project.
std::expected<ProjectRenderPlan, EngineError> plan_harmony_render(const Project& project,
                                                                  const RenderRequest& request);

// A clip's map onto the render timeline: its time map, its start in seconds and
// its rate.
struct VoiceSpanMap {
  const resample::TimeMap* time_map = nullptr;
  double clip_start_seconds = 0.0;
  std::uint32_t rate = 0;
};

// Render seconds from the first to the last span the source range plays over.
std::optional<std::pair<double, double>> voice_span_seconds(const VoiceSpanMap& map,
                                                            std::uint64_t source_start,
                                                            std::uint64_t source_end);

// The fractional MIDI pitch of a positive normal frequency, else nothing.
std::optional<double> pitch_to_midi(double a4, float hz);

inline constexpr std::uint8_t kHiddenMatch = 5;

struct VoiceNoteWindow {
  double start = 0.0;  // seconds
  double end = 0.0;
  float midi = 0.0f;
  std::uint8_t kind = kHiddenMatch;  // the match status, or kHiddenMatch when not shown
};

// Where a reference match is drawn: kind 5 when its recording note is gone, it
// has no reference with a MIDI pitch, or its range maps to nothing.
VoiceNoteWindow voice_note_window(const pitch::NoteSequence& notes, double a4,
                                  const VoiceSpanMap& map, const pitch::ReferenceMatch& match);

struct VoiceNoteSpan {
  double start = 0.0;  // seconds, never below 0
  double end = 0.0;
  double midi = 0.0;
};

// A harmony voice note shifted by `offset_seconds`; nothing when it has no MIDI
// pitch, maps to nothing, or lasts 2 ms or less after clipping at 0.
std::optional<VoiceNoteSpan> harmony_voice_note_span(double a4, const VoiceSpanMap& map,
                                                     double offset_seconds,
                                                     const pitch::Note& note);

struct NoteFormantSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  float shift_semitones = 0.0f;  // global plus the note's, within -12..=12
  float preserve = 0.0f;
  float pitch_envelope_shift_semitones = 0.0f;
};

// The note's formant entry over its source range; nothing without one.
std::optional<NoteFormantSpan> note_formant_lookup(const fx::FormantSettings& global,
                                                   std::span<const NoteFormant> entries,
                                                   const pitch::Note& note);

// Where a harmony voice of a clip starts on the project timeline: the clip's
// start moved by the voice's offset (asset frames rescaled to the project rate,
// rounded), never before frame 0.
unsigned __int128 voice_placement(unsigned __int128 clip_start, std::int64_t offset_frames,
                                  std::uint32_t asset_rate, std::uint32_t project_rate);

struct VoiceOverlap {
  std::uint64_t start_offset = 0;  // inside the voice
  std::uint64_t end_offset = 0;
  unsigned __int128 start = 0;  // absolute
  std::uint64_t voice = 0;
};

// Where the voices of `clip` (the one named by `voice`, else the audible ones)
// cover [lower, upper]: each voice covers [placement + selection begin,
// placement + selection end). Empty when not `enabled`.
std::vector<VoiceOverlap> selection_voice_overlaps(
    const Clip& clip, std::pair<std::uint64_t, std::uint64_t> selection,
    std::optional<std::uint64_t> voice, unsigned __int128 lower, unsigned __int128 upper,
    std::uint32_t asset_rate, std::uint32_t project_rate, bool enabled);

// The windows as given; a window ending before its start is a broken invariant.
std::vector<std::pair<std::uint64_t, std::uint64_t>> check_ordered_windows(
    std::span<const std::pair<std::uint64_t, std::uint64_t>> windows);

// The items scoring below `threshold`, in order.
template <class Item>
std::vector<Item> filter_below_threshold(std::span<const Item> items, float threshold) {
  std::vector<Item> kept;
  for (const Item& item : items)
    if (item.score < threshold) kept.push_back(item);
  return kept;
}

// Any of the correction values (NaN always differs), the track patches or the
// note edits differ.
bool correction_settings_differ(const pitch::CorrectionEdits& a, const pitch::CorrectionEdits& b);
// The patch overrides at least one value.
bool patch_is_set(const pitch::ParameterPatch& patch);

}  // namespace ludmark
