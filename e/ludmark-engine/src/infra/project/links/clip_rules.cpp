/*
 * Holds the rules a clip must meet before it can be used with its asset, works out where the clip
 * and its harmony voices lie on the project clock, and carries note edits over to a new set of
 * notes. Positions inside a recording count asset frames, while placement counts project frames,
 * so lengths and offsets are converted before they are added to the clip's position.
 * Clip::validate runs the separate checks in turn and returns the first error. Spans are half-open
 * throughout.
 */
#include "ludmark/infra/project/clip_rules.h"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>

#include "base/utf8.h"
#include "harmony/melody_targets.h"
#include "ludmark/domain/vocal/guides.h"
#include "pitch/correction/correction_edits.h"

namespace ludmark {

namespace {

using u128 = unsigned __int128;

std::unexpected<ProjectError> invalid(std::string text) {
  return std::unexpected(ProjectError::invalid(std::move(text)));
}

constexpr char kName[] = "name must contain 1 to 255 UTF-8 bytes";

// Covers the ASCII controls, DEL (127) and the C1 range up to 159.
bool is_control(char32_t c) {
  return c < 32 || (c >= 127 && c <= 159);
}

// White space as Unicode defines it.
bool is_white_space(char32_t c) {
  return (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// x × to / from, rounding half up, when it fits 64 bits.
std::optional<std::uint64_t> convert_frames(std::uint64_t x, std::uint32_t from, std::uint32_t to) {
  if (from == 0) return std::nullopt;
  // A 64-bit count times a 32-bit rate can exceed 64 bits, hence the 128-bit product. Adding half
  // the divisor rounds to nearest: 100 frames from 44100 to 48000 give (4800000 + 22050) / 44100,
  // which is 109.
  const u128 q = (static_cast<u128>(x) * to + from / 2) / from;
  if (q > UINT64_MAX) return std::nullopt;
  return static_cast<std::uint64_t>(q);
}

// The edit's curve within [start, end), with end points at both edges carrying
// the old curve's value there.
std::vector<pitch::DrawnPoint> trimmed_curve(const std::vector<pitch::DrawnPoint>& curve,
                                             std::uint64_t start, std::uint64_t end) {
  // Needs end > start, or the subtraction would wrap or fall before start. For [100, 200) with
  // points at 50, 150 and 250, only 150 is kept, and points at 100 and 199 are added, giving 100,
  // 150, 199.
  const std::uint64_t last = end - 1;
  auto value_at = [&](std::uint64_t at) {
    return static_cast<float>(pitch::drawn_offset_at(curve, at));
  };
  std::vector<pitch::DrawnPoint> kept;
  kept.reserve(curve.size() + 2);
  for (const pitch::DrawnPoint& p : curve)
    if (p.position >= start && p.position <= last) kept.push_back(p);
  if (kept.empty() || kept.front().position != start)
    kept.insert(kept.begin(), {start, value_at(start)});
  // The step above left at least one point, so back() is valid. In a range of one frame that point
  // is already the last, and no second one is added at the same position.
  if (kept.back().position != last) kept.push_back({last, value_at(last)});
  return kept;
}

}  // namespace

// Builds a clip that plays the whole recording unwarped from the given position, under a fresh id.
// The name is taken as given; validate_clip_name checks it later through Clip::validate.
Clip Clip::create(const AudioAsset& asset, std::string_view name, std::uint64_t position) {
  Clip clip;
  clip.id = ClipId::generate();
  clip.asset = asset.id;
  clip.name = std::string(name);
  clip.position = position;
  clip.time_map = resample::TimeMap::identity(asset.source_frames);
  clip.warp_transients = TransientSource::Recording;
  clip.voice_warp_transients = TransientSource::Recording;
  return clip;
}

std::expected<void, ProjectError> validate_clip_name(std::string_view name) {
  // The limit counts bytes, not characters: 86 three-byte characters make 258 bytes and are
  // refused. Validity is settled here so that the loop below can decode step by step.
  if (name.size() > 255 || !base::is_valid_utf8(name)) return invalid(kName);
  // Stays true for an empty name as well as for one made only of white space, so the test after
  // the loop refuses both.
  bool blank = true;
  for (std::size_t i = 0; i < name.size();) {
    const base::Utf8Step step = base::decode_utf8_step(name, i);
    if (is_control(step.code_point)) return invalid(kName);
    blank = blank && is_white_space(step.code_point);
    i += step.length;
  }
  if (blank) return invalid(kName);
  return {};
}

std::expected<void, ProjectError> check_local_tuning_rules(
    const TuningSettings& tuning, std::span<const harmony::TargetRegion> regions,
    std::uint64_t source_frames) {
  if (std::ranges::any_of(regions, [&](const auto& r) { return r.end > source_frames; }))
    return invalid("local tuning rules extend past the audio asset");
  const harmony::TargetRules rules = tuning.rules.value_or(harmony::TargetRules::defaults());
  // Runs the resolver with an empty first argument, only to learn whether the rules and regions
  // are acceptable; the targets it returns are dropped.
  if (auto resolved = harmony::resolve_note_targets({}, rules, regions); !resolved)
    return invalid(error_text(resolved.error()));
  return {};
}

// Converts the length and not the position, which is already in project frames. A render end of
// 441000 at 44100 becomes 480000 at 48000, so a clip at 1000 covers [1000, 481000).
std::expected<resample::FrameSpan, ProjectError> voice_placement_extent(
    const Clip& clip, std::uint32_t asset_rate, std::uint32_t project_rate) {
  auto length = convert_frames(clip.time_map.render_end(), asset_rate, project_rate);
  if (!length) return invalid("clip duration overflows the render clock");
  std::uint64_t end;
  if (__builtin_add_overflow(clip.position, *length, &end))
    return invalid("clip placement overflows the render clock");
  return resample::FrameSpan{clip.position, end};
}

std::expected<resample::FrameSpan, ProjectError> harmony_placement_extent(
    const Clip& clip, std::uint32_t asset_rate, std::uint32_t project_rate) {
  auto lead = voice_placement_extent(clip, asset_rate, project_rate);
  // Passes an error on, and returns an empty lead as it is, without widening it by the voice
  // offsets.
  if (!lead || lead->start == lead->end) return lead;
  // Both start at 0, so the voices can only widen the lead's extent, never shrink it. It also
  // means latest is not negative and can be cast to unsigned as it is.
  std::int64_t earliest = 0, latest = 0;
  for (const pitch::VoiceSpec& voice : clip.voices) {
    earliest = std::min(earliest, voice.settings.offset_frames);
    latest = std::max(latest, voice.settings.offset_frames);
  }
  // The magnitude of the most negative offset fits 64 unsigned bits.
  const std::uint64_t back = 0 - static_cast<std::uint64_t>(earliest);
  auto back_frames = convert_frames(back, asset_rate, project_rate);
  auto forward_frames =
      convert_frames(static_cast<std::uint64_t>(latest), asset_rate, project_rate);
  if (!back_frames || !forward_frames) return invalid("harmony offset overflows the project clock");
  // A voice shifted to before the project start is cut off at 0 instead of failing. At equal
  // rates, a lead of [1000, 5000) with offsets of -2000 and 300 gives [0, 5300).
  const std::uint64_t first = lead->start > *back_frames ? lead->start - *back_frames : 0;
  std::uint64_t last;
  if (__builtin_add_overflow(lead->end, *forward_frames, &last))
    return invalid("harmony placement overflows the project clock");
  if (first > last) return invalid("invalid lead and harmony extent");
  return resample::FrameSpan{first, last};
}

std::expected<void, ProjectError> Clip::validate(const AudioAsset& a,
                                                 const pitch::CorrectionParams& correction,
                                                 const pitch::ParameterPatch& track_correction,
                                                 const TuningSettings& tuning,
                                                 std::uint32_t project_rate) const {
  if (auto valid = validate_clip_name(name); !valid) return valid;
  if (id.is_nil() || time_map.source_end() != a.source_frames)
    return invalid("clip identity or warp does not match its recording");
  if (!notes && reference_alignment) return invalid("an applied reference needs clip notes");
  // A clip without notes of its own is checked against an empty sequence on the asset's clock, so
  // the same checks run in both cases. Formant edits and manual matches then fail, as there is no
  // note for them to name.
  pitch::NoteSequence empty;
  empty.rate = a.sample_rate;
  empty.source_frames = a.source_frames;
  const pitch::NoteSequence& checked = notes ? *notes : empty;
  if (checked.rate != a.sample_rate || checked.source_frames != a.source_frames)
    return invalid("clip notes use a different source clock");

  pitch::CorrectionEdits edits{correction, track_correction, note_edits, selections};
  if (auto prepared = edits.validate(checked); !prepared)
    return invalid(error_text(prepared.error()));
  if (auto ratios = time_map.check_ratios(); !ratios) return invalid(error_text(ratios.error()));
  if (auto rules = check_local_tuning_rules(tuning, target_regions, a.source_frames); !rules)
    return rules;
  if (auto valid = validate_harmony_voices(voices, a); !valid) return valid;
  // Comes after the clock check on the notes, since the alignment is compared with the rate and
  // length of that same sequence.
  if (auto valid = validate_saved_alignment(reference, reference_alignment, checked); !valid)
    return valid;

  std::set<std::uint64_t> note_ids, formant_notes;
  for (const pitch::Note& note : checked.notes) note_ids.insert(note.id.value);
  for (const NoteFormant& formant : note_formants) {
    // Allows one formant edit per note, and only for a note that exists.
    if (!formant_notes.insert(formant.note.value).second || !note_ids.contains(formant.note.value))
      return invalid("duplicate formant edit or missing target note");
    if (auto shift = formant.settings.net_shift(); !shift)
      return invalid(error_text(shift.error()));
  }
  // The extent itself is not needed here; computing it shows that the clip and its voices fit the
  // project clock.
  if (auto extent = harmony_placement_extent(*this, a.sample_rate, project_rate); !extent)
    return std::unexpected(std::move(extent.error()));
  return {};
}

// Swaps in new notes while keeping the user's edits, matched by note id. It fails if an edited
// note is gone, and it cuts curves that reach outside their note's new range.
std::expected<void, ProjectError> rebase_clip_notes(Clip& clip,
                                                    const pitch::NoteSequence* analysis_notes,
                                                    const pitch::NoteSequence& new_notes) {
  // The clip's own notes take precedence over the analysis; analysis_notes may be null. If the
  // notes in force already equal the new ones, nothing is written, so a clip without its own notes
  // stays that way.
  const pitch::NoteSequence* current = clip.notes ? &*clip.notes : analysis_notes;
  if (current != nullptr && *current == new_notes) return {};
  std::unordered_map<std::uint64_t, const pitch::Note*> by_id;
  for (const pitch::Note& note : new_notes.notes) by_id.emplace(note.id.value, &note);
  // Work happens on a copy, so an error at a later edit leaves the clip untouched.
  std::vector<pitch::NoteEdit> edits = clip.note_edits;
  for (pitch::NoteEdit& edit : edits) {
    auto found = by_id.find(edit.id.value);
    if (found == by_id.end())
      return invalid("reanalysis would remove edited note " + pitch::debug_text(edit.id));
    const pcm::SampleSpan range = found->second->range;
    const bool outside = std::ranges::any_of(edit.curve, [&](const pitch::DrawnPoint& p) {
      return p.position < range.start || p.position >= range.end;
    });
    // An empty range is skipped because trimmed_curve needs at least one frame. Curves that lie
    // wholly inside the new range keep their points unchanged.
    if (outside && range.end > range.start)
      edit.curve = trimmed_curve(edit.curve, range.start, range.end);
  }
  // Edits and notes are replaced together, after every edit has found its note.
  clip.note_edits = std::move(edits);
  clip.notes = new_notes;
  return {};
}

}  // namespace ludmark
