// Note edit builders of the current clip.

#include "state/retime/note_edits.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ostrel/pitch/canvas/pitch_names.h"
#include "state/edit_commit.h"

namespace ludmark::editor {
namespace {

using ostrel::pitch::CanvasEvent;

// The result points into the caller's span and is null for an id that is not among the displayed
// notes. Most builders skip such a note and carry on with the rest.
const NoteDisplay* find_note(std::span<const NoteDisplay> notes, NoteId id) {
  const auto found =
      std::find_if(notes.begin(), notes.end(), [&](const NoteDisplay& n) { return n.id == id; });
  return found == notes.end() ? nullptr : &*found;
}

// An empty or reversed note counts as zero frames; a plain unsigned subtraction would wrap to a
// huge length.
std::uint64_t frames_of(const NoteDisplay& note) {
  return note.end_frame > note.start_frame ? note.end_frame - note.start_frame : 0;
}

ProjectEdit upsert(pitch::NoteEdit edit, const ClipId& clip) {
  return ProjectEdit{ProjectEdit::UpsertNoteEdit{std::move(edit), clip}};
}

// Rounds to the nearest frame and treats negative times as zero: 0.5 s at 48000 gives 24000.
std::uint64_t to_frame(double seconds, double rate) {
  const double frames = std::round(std::max(seconds, 0.0) * rate);
  // Written as a negated comparison so that NaN lands here too and becomes 0, while infinity and
  // oversized values become the largest frame number. Casting any of them directly would be
  // undefined behaviour.
  if (!(frames < 1.8e19)) return frames > 0 ? std::numeric_limits<std::uint64_t>::max() : 0;
  return static_cast<std::uint64_t>(frames);
}

// Frames counted from the clip's start at the render-side rate, not the source frames that
// `start_frame` and `end_frame` of a note hold.
struct RenderSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// Note times include the clip's offset, so it is taken off first: a note starting at 2.5 s in a
// clip at 1.0 s starts at frame 72000 for a rate of 48000.
RenderSpan render_span(const NoteDisplay& note, double offset, double rate) {
  return {to_frame(note.start - offset, rate), to_frame(note.end - offset, rate)};
}

bool has_formant_override(const Clip& clip, NoteId note) {
  return std::any_of(clip.note_formants.begin(), clip.note_formants.end(),
                     [&](const NoteFormant& f) { return f.note.value == note; });
}

// Builds one added voice; the mode, formant, fader and pan vary per recipe row, the rest is shared
// by all recipes. The seed follows from the id, so voices added together get different seeds: id 1
// gives 34, id 2 gives 51.
pitch::VoiceSpec recipe_voice(std::uint64_t id, pitch::VoiceMode mode, float formant, float fader,
                              float pan, double rate) {
  pitch::VoiceSpec voice;
  voice.id = id;
  voice.mode = std::move(mode);
  voice.settings.seed = 17 * (id + 1);
  voice.settings.fine_cents = -6.0f;
  voice.settings.pitch_jitter_cents = 5.0f;
  // Milliseconds become whole frames, rounded down: at 48000 the 17 ms offset is 816 frames and
  // the 9 ms timing jitter 432.
  voice.settings.offset_frames = static_cast<std::int64_t>(std::floor(rate * 17.0 / 1000.0));
  voice.settings.timing_jitter_frames = static_cast<std::uint32_t>(std::floor(rate * 9.0 / 1000.0));
  voice.settings.formant_semitones = formant;
  voice.settings.mix.gain = fader;
  voice.settings.mix.pan = pan;
  return voice;
}

}  // namespace

// A note may shrink to a quarter of its source length, rounded up, and grow to four times it, but
// is never shorter than 16 frames. 1000 source frames give 250..4000; 10 are first raised to 16
// and give 16..64.
LengthLimits note_length_limits(std::uint64_t source_frames) {
  const std::uint64_t base = std::max<std::uint64_t>(source_frames, 16);
  const std::uint64_t quarter = (base + 3) / 4;
  // Saturates instead of multiplying when four times the base would not fit in 64 bits.
  const std::uint64_t max = base > std::numeric_limits<std::uint64_t>::max() / 4
                                ? std::numeric_limits<std::uint64_t>::max()
                                : base * 4;
  return {std::max<std::uint64_t>(quarter, 16), max};
}

// Returns a copy for the builders to change. An upsert carries a whole `NoteEdit`, so starting
// from the stored one keeps the fields a builder does not touch.
pitch::NoteEdit note_edit_or_default(const Clip& clip, NoteId note) {
  const auto found = std::find_if(clip.note_edits.begin(), clip.note_edits.end(),
                                  [&](const pitch::NoteEdit& e) { return e.id.value == note; });
  if (found != clip.note_edits.end()) return *found;
  pitch::NoteEdit edit;
  edit.id = pitch::NoteId{note};
  return edit;
}

// Turns an absolute target pitch into a change of the stored manual cents. With the note shown at
// 60.0, a target of 62.0 and -50 cents stored, delta is 200 and the result 150.
std::optional<ProjectEdit> pitch_change_for_note(const Clip& clip,
                                                 std::span<const NoteDisplay> notes, NoteId note,
                                                 float target) {
  const NoteDisplay* display = find_note(notes, note);
  if (!display) return std::nullopt;
  const float delta = (target - display->pitch) * 100.0f;
  // A move under 0.05 cents yields no edit, so a note already on its target adds nothing to the
  // batch. A non-finite target is stopped here as well, since `std::clamp` would let NaN through.
  if (!std::isfinite(delta) || std::fabs(delta) < 0.05f) return std::nullopt;
  pitch::NoteEdit edit = note_edit_or_default(clip, note);
  edit.manual_cents = std::clamp(edit.manual_cents + delta, -3600.0f, 3600.0f);
  return upsert(std::move(edit), clip.id);
}

std::vector<ProjectEdit> snap_notes(const Project& project, const Clip& clip,
                                    std::span<const NoteDisplay> notes,
                                    std::span<const NoteId> ids) {
  ostrel::pitch::ScaleMask allowed = ostrel::pitch::ScaleMask::chromatic();
  // Without tuning rules the mask stays chromatic. With rules, the project scale decides for each
  // of the twelve pitch classes whether a note may land on it.
  if (project.tuning.rules) {
    const harmony::Scale& scale = project.tuning.rules->scale;
    allowed.tonic = scale.tonic;
    for (int p = 0; p < 12; ++p)
      allowed.in_scale[p] = scale.contains(static_cast<harmony::PitchClass>(p));
  }
  std::vector<ProjectEdit> edits;
  for (const NoteId id : ids) {
    const NoteDisplay* display = find_note(notes, id);
    if (!display) continue;
    // Notes already at their snapped pitch fall under the threshold in `pitch_change_for_note` and
    // produce no edit.
    if (auto change = pitch_change_for_note(
            clip, notes, id, ostrel::pitch::snap_to_scale(allowed, display->pitch))) {
      edits.push_back(std::move(*change));
    }
  }
  return edits;
}

// Turns a time into a source frame, kept between 15% and 85% of the note so that neither part
// becomes a sliver. For a note of 1.0..2.0 s over frames 48000..96000, a split asked at 1.05 s is
// moved to 0.15 of the length, frame 55200. The 0.0001 floor prevents a division by zero.
std::optional<std::uint64_t> split_frame(const NoteDisplay& note, double seconds) {
  const double r =
      std::clamp((seconds - note.start) / std::max(note.end - note.start, 0.0001), 0.15, 0.85);
  const std::uint64_t frame =
      note.start_frame +
      static_cast<std::uint64_t>(std::llround(static_cast<double>(frames_of(note)) * r));
  // In a very short note rounding can still reach an edge: with 3 frames, 0.15 of the length
  // rounds to 0. There is then no split.
  if (!(note.start_frame < frame && frame < note.end_frame)) return std::nullopt;
  return frame;
}

// Converts drawn times and pitches to source frames and cents relative to the note's displayed
// pitch. Points outside the note are pulled to its ends.
std::vector<pitch::DrawnPoint> drawn_curve(const NoteDisplay& note,
                                           std::span<const ostrel::pitch::PathPoint> points) {
  std::vector<ostrel::pitch::PathPoint> sorted(points.begin(), points.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    // `strong_order` ranks every double, NaN included; a plain `<` would break the ordering that
    // sorting requires. The stable sort keeps points of equal time in the order drawn.
    return std::strong_order(a.time, b.time) < 0;
  });
  const std::uint64_t length = frames_of(note);
  std::vector<pitch::DrawnPoint> out;
  for (const auto& point : sorted) {
    const double x =
        std::clamp((point.time - note.start) / std::max(note.end - note.start, 0.0001), 0.0, 0.999);
    std::uint64_t frame = note.start_frame +
                          static_cast<std::uint64_t>(std::llround(static_cast<double>(length) * x));
    // Rounding up can reach `end_frame`, which is already outside the note, so the last usable
    // frame is one before it.
    if (note.end_frame > 0) frame = std::min(frame, note.end_frame - 1);
    // Positions must rise strictly. Of several points that round to the same frame, the earliest
    // is kept.
    if (!out.empty() && frame <= out.back().position) continue;
    out.push_back({frame, std::clamp((point.pitch - note.pitch) * 100.0f, -2400.0f, 2400.0f)});
  }
  return out;
}

namespace {

// One retime request against the frame's notes, in render frames at rate R.
struct RetimeAsk {
  // `clip`, `request` and the notes refer to the caller's objects, so a `RetimeAsk` is valid only
  // during the `retime_note` call that builds it.
  const Clip& clip;
  const CanvasEvent::Retime& request;
  double offset = 0.0;  // the clip's start, seconds
  double R = 8000.0;
  const NoteDisplay& note;
  const NoteDisplay* prev = nullptr;
  const NoteDisplay* next = nullptr;
  RenderSpan own;           // the note's span now
  double t = 0.0, u = 0.0;  // the asked start and end, seconds into the clip
  LengthLimits limits;
  bool left_link = false;   // the previous note's end follows the start
  bool right_link = false;  // the next note's start follows the end

  // `start` and `end` are render frames counted from the clip's start, as in `RenderSpan`.
  ProjectEdit span_edit(NoteId id, std::uint64_t start, std::uint64_t end, bool ripple) const {
    return ProjectEdit{ProjectEdit::RetimeNote{pitch::NoteId{id}, clip.id, start, end, ripple}};
  }
};

// A note retimed on its own: the edge that moved (or the whole note) kept between its
// neighbours and within its length limits.
std::vector<ProjectEdit> retime_alone(const RetimeAsk& a) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double R = a.R;
  const std::uint64_t v = a.own.start;
  const std::uint64_t w = a.own.end;
  // G is the earliest allowed start, the previous note's end or the clip's start; H is the latest
  // allowed end. H is infinite when there is no next note, and also for a ripple, where the next
  // note is no barrier.
  const double G = a.prev ? static_cast<double>(render_span(*a.prev, a.offset, R).end) / R : 0.0;
  const bool bounded = !a.request.ripple && a.next != nullptr;
  const double H =
      bounded ? static_cast<double>(render_span(*a.next, a.offset, R).start) / R : kInf;
  const double K = static_cast<double>(a.limits.min) / R;
  const double J = static_cast<double>(a.limits.max) / R;
  // The note's current span is rounded to frames. With R at least 8000 that error is at most
  // 0.0000625 s, so the 0.0001 s threshold does not mistake rounding for a drag.
  const bool start_moved = std::fabs(a.t - static_cast<double>(v) / R) > 0.0001;
  const bool end_moved = std::fabs(a.u - static_cast<double>(w) / R) > 0.0001;
  std::uint64_t start = v;
  std::uint64_t end = w;
  const bool left_edge = start_moved && !end_moved;
  // Only the start moved: the end stays, and the start is kept between the longest and shortest
  // allowed length before it, and not ahead of G. With the end at 2.0 s, limits of 0.25 s and 4 s
  // and G at 0, the start may lie in 0..1.75 s.
  if (left_edge) {
    const double E = std::min(H, static_cast<double>(w) / R);
    const double N = std::max(G, E - K);
    const double O = std::max(G, E - J);
    start = to_frame(std::clamp(a.t, std::min(O, N), N), R);
  } else if (end_moved && !start_moved) {
    // Mirror case with the start fixed: the end stays between the shortest and longest allowed
    // length after it and does not pass H. Taking the lower bound through `min` with N keeps the
    // `std::clamp` bounds in order when the next note is closer than the shortest length.
    const double Q = std::max(G, static_cast<double>(v) / R);
    const double N = std::min(H, J + Q);
    const double Kp = std::min(N, K + Q);
    end = std::max(to_frame(std::clamp(a.u, Kp, N), R), v + 16);
  } else {
    // The whole note moved, so its length is settled first and then its place. Between neighbours
    // at 1.0 s and 3.0 s, a request for 2.5..3.5 s keeps its length of 1.0 s, has 2.0 s as its
    // latest start and ends up at 2.0..3.0 s. The branch also runs when neither edge moved; start
    // and end then keep their values.
    const double gap = bounded ? std::max(K, H - G) : kInf;
    const double length = std::min(gap, std::clamp(a.u - a.t, K, J));
    const double P = bounded ? std::max(G, H - length) : kInf;
    const double M = std::clamp(a.t, G, std::max(G, P));
    if (start_moved) start = to_frame(M, R);
    if (end_moved) end = std::max(to_frame(M + length, R), start + 16);
  }
  if (end < start) return {};
  const std::uint64_t L = end - start;
  // Final check in whole frames, because the clamping above worked in seconds and rounding can
  // shift the length past a limit. The start gives way if only it was dragged; otherwise the end
  // does.
  if (L < a.limits.min || L > a.limits.max) {
    const std::uint64_t bound = L < a.limits.min ? a.limits.min : a.limits.max;
    if (left_edge) {
      start = end >= bound ? end - bound : 0;
    } else {
      end = start + bound;
    }
  }
  std::vector<ProjectEdit> edits;
  edits.push_back(a.span_edit(a.note.id, start, end, a.request.ripple));
  return edits;
}

// A note retimed with a linked neighbour: the neighbour's shared edge follows within
// its own limits. The edits run in the order that never makes two notes overlap.
std::vector<ProjectEdit> retime_linked(const RetimeAsk& a) {
  const double R = a.R;
  const std::uint64_t v = a.own.start;
  const std::uint64_t w = a.own.end;
  // Unlike `retime_alone`, this works in whole frames throughout, since a shared edge must come
  // out as the same frame for both notes.
  std::uint64_t start = to_frame(a.t, R);
  std::uint64_t end = to_frame(a.u, R);
  RenderSpan prev_span, next_span;
  if (a.prev) {
    prev_span = render_span(*a.prev, a.offset, R);
    if (a.left_link) {
      const LengthLimits p = note_length_limits(frames_of(*a.prev));
      // The start is also the previous note's end, so that note's limits bound it: if it begins at
      // frame 1000 and may be 250..4000 long, the start stays in 1250..5000. The `max` keeps the
      // bounds in order when a saturated `p.max` makes the sum wrap.
      start = std::clamp(start, prev_span.start + p.min,
                         std::max(prev_span.start + p.min, prev_span.start + p.max));
    } else {
      // An unlinked previous note does not move, so its end is a barrier.
      start = std::max(start, prev_span.end);
    }
  }
  if (a.next) {
    next_span = render_span(*a.next, a.offset, R);
    if (a.right_link) {
      const LengthLimits q = note_length_limits(frames_of(*a.next));
      // The next note keeps its end and gives or takes length at its start. If it ends at 9000 and
      // may be 250..4000 long, the shared edge stays in 5000..8750. The comparisons avoid unsigned
      // underflow near the clip's start.
      const std::uint64_t low = next_span.end > q.max ? next_span.end - q.max : 0;
      const std::uint64_t high = next_span.end > q.min ? next_span.end - q.min : 0;
      end = std::clamp(end, low, std::max(low, high));
    } else if (!a.request.ripple) {
      end = std::min(end, next_span.start);
    }
  }
  // A length outside the note's own limits drops the whole request; correcting it here would shift
  // an edge already fitted to a neighbour. `end < start` is tested first because the subtractions
  // are unsigned.
  if (end < start || end - start < a.limits.min || end - start > a.limits.max) return {};
  std::vector<ProjectEdit> before, own_edit, after;
  // Neighbours get an edit only when the shared edge really changes. It is sent without ripple, so
  // adjusting a neighbour shifts no other notes.
  if (a.left_link && start != prev_span.end)
    before.push_back(a.span_edit(a.prev->id, prev_span.start, start, false));
  if (start != v || end != w)
    own_edit.push_back(a.span_edit(a.note.id, start, end, a.request.ripple));
  if (a.right_link && end != next_span.start)
    after.push_back(a.span_edit(a.next->id, end, next_span.end, false));
  // Decides which note makes room first. If 1000..2000 moves to 800..1800 with both sides linked,
  // the previous note is cut to 800, then this one moves, then the next is extended back to 1800.
  // For a move to the right the order is reversed, so the next note gives way first.
  const bool moves_left = start < v || (start == v && end < w);
  std::vector<ProjectEdit> edits;
  auto append = [&](std::vector<ProjectEdit>& part) {
    for (ProjectEdit& e : part) edits.push_back(std::move(e));
  };
  if (moves_left) {
    append(before);
    append(own_edit);
    append(after);
  } else {
    append(after);
    append(own_edit);
    append(before);
  }
  return edits;
}

}  // namespace

// Collects everything about the request in a `RetimeAsk` and picks the linked or unlinked path. An
// unknown note id yields no edits.
std::vector<ProjectEdit> retime_note(const Clip& clip, std::span<const NoteDisplay> notes,
                                     double offset, std::uint32_t analysis_rate,
                                     const CanvasEvent::Retime& request) {
  // The floor of 8000 keeps a zero or tiny rate from reaching the divisions by R.
  const double R = std::max<std::uint32_t>(analysis_rate, 8000);
  const auto at = std::find_if(notes.begin(), notes.end(),
                               [&](const NoteDisplay& n) { return n.id == request.note; });
  if (at == notes.end()) return {};
  const std::size_t i = static_cast<std::size_t>(at - notes.begin());
  // Neighbours are simply the adjacent entries, so `notes` must be in time order.
  const NoteDisplay* prev = i > 0 ? &notes[i - 1] : nullptr;
  const NoteDisplay* next = i + 1 < notes.size() ? &notes[i + 1] : nullptr;
  // A link counts only if the id named in the request is the actual neighbour; a stale id leaves
  // that side unlinked. Ripple switches the right link off, as later notes are then shifted
  // instead of resized.
  const RetimeAsk a{clip,
                    request,
                    offset,
                    R,
                    *at,
                    prev,
                    next,
                    render_span(*at, offset, R),
                    std::max(request.new_start - offset, 0.0),
                    std::max(request.new_end - offset, 0.0),
                    note_length_limits(frames_of(*at)),
                    request.has_left && prev && prev->id == request.left,
                    !request.ripple && request.has_right && next && next->id == request.right};
  return a.left_link || a.right_link ? retime_linked(a) : retime_alone(a);
}

// Applies copied settings to the selected notes. Each edit starts from the note's stored one, so a
// field the clipboard does not carry, such as `target`, survives the paste.
std::vector<ProjectEdit> paste_note_settings(const Clip& clip,
                                             std::span<const NoteDisplay> selected,
                                             std::span<const CopiedNoteSettings> clipboard) {
  std::vector<ProjectEdit> edits;
  if (selected.empty() || clipboard.empty()) return edits;
  for (std::size_t k = 0; k < selected.size(); ++k) {
    const NoteDisplay& note = selected[k];
    // The clipboard repeats when more notes are selected than were copied: three notes and two
    // entries use entries 0, 1, 0.
    const CopiedNoteSettings& entry = clipboard[k % clipboard.size()];
    pitch::NoteEdit edit = note_edit_or_default(clip, note.id);
    edit.manual_cents = std::clamp(entry.manual_cents, -3600.0f, 3600.0f);
    edit.gain_db = std::clamp(entry.gain_db, -24.0f, 12.0f);
    edit.parameters.vibrato_preserve = entry.vibrato_preserve;
    edit.parameters.drift = entry.drift;
    edit.parameters.fine_cents = entry.fine_cents;
    edit.curve.clear();
    const std::uint64_t length = frames_of(note);
    // A note without frames gets an empty curve; this also keeps `end_frame - 1` below from
    // wrapping.
    if (length > 0) {
      for (const CopiedCurvePoint& point : entry.curve) {
        // Relative positions are scaled to this note's length: position 0.5 in a note starting at
        // 1000 with 400 frames becomes frame 1200.
        std::uint64_t frame =
            note.start_frame +
            static_cast<std::uint64_t>(std::llround(std::clamp(point.position, 0.0f, 0.999f) *
                                                    static_cast<double>(length)));
        frame = std::min(frame, note.end_frame - 1);
        // Squeezing a curve into a shorter note can put two points on one frame. The first is kept
        // so that positions rise strictly.
        if (!edit.curve.empty() && frame <= edit.curve.back().position) continue;
        edit.curve.push_back({frame, std::clamp(point.cents, -2400.0f, 2400.0f)});
      }
    }
    edits.push_back(upsert(std::move(edit), clip.id));
    // A missing formant and one under 0.02 semitones are treated alike: any override on the target
    // note is removed, and no edit is made if there is none.
    const float s = entry.formant ? std::clamp(*entry.formant, -12.0f, 12.0f) : 0.0f;
    if (entry.formant && std::fabs(s) >= 0.02f) {
      fx::FormantSettings settings;
      settings.shift_semitones = s;
      edits.push_back(
          ProjectEdit{ProjectEdit::UpsertNoteFormant{pitch::NoteId{note.id}, settings, clip.id}});
    } else if (has_formant_override(clip, note.id)) {
      edits.push_back(ProjectEdit{ProjectEdit::RemoveNoteFormant{pitch::NoteId{note.id}, clip.id}});
    }
  }
  return edits;
}

std::vector<ProjectEdit> set_project_scale(const Project& project, const ClipId& clip,
                                           std::uint8_t tonic, std::uint16_t kind,
                                           std::uint16_t mask) {
  TuningSettings tuning = project.tuning;
  std::vector<ProjectEdit> edits;
  // Kind 0 ignores `tonic` and `mask`: it takes the rules of a default `Scale`, limits the shift
  // to 0.55 semitones and leaves the harmony voices as they are.
  if (kind == 0) {
    harmony::TargetRules rules = harmony::TargetRules::for_scale(harmony::Scale{});
    rules.max_shift_semitones = 0.55;
    tuning.rules = rules;
    edits.push_back(ProjectEdit{ProjectEdit::SetTuning{tuning}});
    return edits;
  }
  // Out-of-range input is folded rather than refused: tonic 12 becomes 0, 14 becomes 2, and a kind
  // above 13 becomes 13.
  const harmony::Scale scale{static_cast<harmony::PitchClass>(tonic == 12 ? 0 : tonic % 12),
                             static_cast<harmony::ScaleKind>(std::min<std::uint16_t>(kind, 13)),
                             mask};
  tuning.rules = harmony::TargetRules::for_scale(scale);
  edits.push_back(ProjectEdit{ProjectEdit::SetTuning{tuning}});
  // Diatonic voices hold a scale of their own, so they have to be retargeted in the same batch or
  // they would go on following the previous one.
  if (auto voices = retarget_diatonic_voices(project, clip, scale))
    edits.push_back(std::move(*voices));
  return edits;
}

std::vector<ProjectEdit> apply_detected_key(
    const Project& project, const ClipId& clip, std::uint8_t tonic, std::uint8_t mode,
    std::optional<std::pair<std::uint8_t, std::uint8_t>> alternative) {
  // Mode 3 carries no usable key, so the alternative replaces both tonic and mode. Without one, or
  // if it is mode 3 too, the project scale stays unchanged.
  if (mode == 3) {
    if (!alternative || alternative->second == 3) return {};
    tonic = alternative->first;
    mode = alternative->second;
  }
  // Detection modes and scale kinds are numbered differently: mode 1 becomes kind 2, any other
  // mode kind 1.
  return set_project_scale(project, clip, tonic % 12, mode == 1 ? 2 : 1, 0);
}

std::vector<ProjectEdit> add_harmony_recipe(const Project& project, const ClipId& clip,
                                            std::uint8_t recipe) {
  const Clip* found = project.find_clip(clip);
  if (!found || recipe > 3) return {};
  // Voice offsets are counted in frames of the recording, so the asset's rate is preferred; the
  // project's render rate is only the fallback.
  double rate = project.render.sample_rate;
  const auto asset = std::find_if(project.assets.begin(), project.assets.end(),
                                  [&](const AudioAsset& a) { return a.id == found->asset; });
  if (asset != project.assets.end()) rate = asset->sample_rate;
  // Diatonic voices need a scale to step through. The project's is used unless it is missing or
  // chromatic, in which case they get major on tonic 0.
  harmony::Scale scale{0, harmony::ScaleKind::Major, 0};
  if (project.tuning.rules && project.tuning.rules->scale.kind != harmony::ScaleKind::Chromatic) {
    scale = project.tuning.rules->scale;
  }
  struct Row {
    std::int8_t degrees;  // 0: double-track
    float formant, fader, pan;
  };
  std::vector<Row> rows;
  // Recipes 0 to 2 add one voice each. Recipe 3 adds three, with faders of 0.56, 0.54 and 0.48,
  // below the 0.65 to 0.68 of the single voices.
  switch (recipe) {
    case 0:
      rows = {{2, 0.6f, 0.65f, -0.35f}};
      break;
    case 1:
      rows = {{-2, -0.8f, 0.65f, 0.35f}};
      break;
    case 2:
      rows = {{0, 0.3f, 0.68f, 0.28f}};
      break;
    default:
      rows = {{2, 0.7f, 0.56f, -0.55f}, {-2, -0.9f, 0.54f, 0.55f}, {0, 0.3f, 0.48f, 0.0f}};
  }
  std::uint64_t highest = 0;
  for (const pitch::VoiceSpec& v : found->voices) highest = std::max(highest, v.id);
  std::vector<pitch::VoiceSpec> voices = found->voices;
  // New ids continue after the highest in use, because the voice commands find voices by id. With
  // 4 as the highest, recipe 3 adds 5, 6 and 7; in a clip without voices the first id is 1, which
  // is why the first row skips the increment.
  std::uint64_t next_id = found->voices.empty() ? 1 : highest;
  bool first = found->voices.empty();
  for (const Row& row : rows) {
    if (!first) {
      if (next_id == std::numeric_limits<std::uint64_t>::max()) break;  // no id left
      ++next_id;
    }
    first = false;
    pitch::VoiceMode mode;
    if (row.degrees == 0) {
      mode.rule = pitch::VoiceMode::DoubleTrack{};
    } else {
      mode.rule = pitch::VoiceMode::Diatonic{scale, row.degrees};
    }
    voices.push_back(recipe_voice(next_id, std::move(mode), row.formant, row.fader, row.pan, rate));
  }
  std::vector<ProjectEdit> edits;
  // If the ids ran out before the first row, no voice was added and no edit is sent.
  if (voices.size() != found->voices.size()) {
    edits.push_back(ProjectEdit{ProjectEdit::SetVoices{std::move(voices), clip}});
  }
  return edits;
}

}  // namespace ludmark::editor

namespace ludmark::editor {
namespace {

// The lane's step grid: Gain 0.1 dB, Formant 0.1 st, Vibrato 0.01, Drift 0.01, Fine 1 cent.
float lane_quantize(ostrel::pitch::PropertyKind lane, float value) {
  using ostrel::pitch::PropertyKind;
  // NaN would pass through both rounding and clamping, so a non-finite value becomes the lane's
  // default.
  if (!std::isfinite(value)) return ostrel::pitch::property_default(lane);
  const auto range = ostrel::pitch::property_range(lane);
  const float step = lane == PropertyKind::Fine                                    ? 1.0f
                     : lane == PropertyKind::Gain || lane == PropertyKind::Formant ? 0.1f
                                                                                   : 0.01f;
  // Rounds to the nearest step, then applies the lane's range: a Gain of 3.14 becomes 3.1, a Fine
  // value of 12.6 becomes 13.
  return std::clamp(std::round(value / step) * step, range.low, range.high);
}

ProjectEdit formant_edit(const Clip& clip, NoteId note, float s) {
  fx::FormantSettings settings;
  settings.shift_semitones = s;
  return ProjectEdit{ProjectEdit::UpsertNoteFormant{pitch::NoteId{note}, settings, clip.id}};
}

// A shift under 0.02 semitones means no override: a stored one is removed, and without one no edit
// is made. This avoids storing overrides that do nothing.
void formant_change(std::vector<ProjectEdit>& edits, const Clip& clip, NoteId note, float s) {
  if (std::fabs(s) < 0.02f) {
    if (has_formant_override(clip, note)) {
      edits.push_back(ProjectEdit{ProjectEdit::RemoveNoteFormant{pitch::NoteId{note}, clip.id}});
    }
    return;
  }
  edits.push_back(formant_edit(clip, note, s));
}

// Shared frame of the single-value setters: `change` receives a copy of the stored or default
// edit, and the result is sent as one upsert. A note that is not displayed yields an empty batch
// and `change` is not called.
template <class F>
std::vector<ProjectEdit> one_note_edit(const Clip& clip, std::span<const NoteDisplay> notes,
                                       NoteId note, F&& change) {
  if (!find_note(notes, note)) return {};
  pitch::NoteEdit edit = note_edit_or_default(clip, note);
  change(edit);
  std::vector<ProjectEdit> edits;
  edits.push_back(upsert(std::move(edit), clip.id));
  return edits;
}

// A missing or non-finite net shift counts as zero, so it cannot spoil the subtraction in
// `set_lane_value`.
float net_shift_of(const Project& project) {
  const auto shift = project.formant.net_shift();
  return shift && std::isfinite(*shift) ? *shift : 0.0f;
}

}  // namespace

// Lane values are totals as displayed, while the clip stores a note's own share. The Formant and
// Gain lanes therefore subtract the part that comes from elsewhere; the others store the value
// directly.
std::vector<ProjectEdit> set_lane_value(const Project& project, const Clip& clip,
                                        std::span<const NoteDisplay> notes,
                                        ostrel::pitch::PropertyKind lane,
                                        std::span<const ostrel::pitch::NoteValue> values) {
  using ostrel::pitch::PropertyKind;
  std::vector<ProjectEdit> edits;
  for (const auto& pair : values) {
    const NoteDisplay* display = find_note(notes, pair.id);
    if (!display) continue;
    const float value = lane_quantize(lane, pair.value);
    // The lane shows the project's net formant shift plus the note's own: 3.0 with a net shift of
    // 1.0 stores 2.0. Dragging to exactly the net shift removes the override.
    if (lane == PropertyKind::Formant) {
      formant_change(edits, clip, pair.id,
                     std::clamp(value - net_shift_of(project), -12.0f, 12.0f));
      continue;
    }
    pitch::NoteEdit edit = note_edit_or_default(clip, pair.id);
    switch (lane) {
      case PropertyKind::Vibrato:
        edit.parameters.vibrato_preserve = std::clamp(value, 0.0f, 2.0f);
        break;
      case PropertyKind::Drift:
        edit.parameters.drift = std::clamp(value, 0.0f, 1.0f);
        break;
      case PropertyKind::Fine:
        edit.parameters.fine_cents = std::clamp(value, -100.0f, 100.0f);
        break;
      default: {
        // `base_gain` is the part of the displayed gain that is not the note's own: a lane value
        // of -2.0 over a base of -3.5 stores 1.5. A remainder under 0.02 dB, as float subtraction
        // leaves behind, becomes exactly zero.
        const float gain = std::clamp(value - display->base_gain, -24.0f, 12.0f);
        edit.gain_db = std::fabs(gain) < 0.02f ? 0.0f : gain;
      }
    }
    edits.push_back(upsert(std::move(edit), clip.id));
  }
  return edits;
}

// Here `db` is the note's own gain: unlike the Gain lane, `base_gain` is not subtracted and the
// value is not rounded to a step.
std::vector<ProjectEdit> set_note_gain(const Clip& clip, std::span<const NoteDisplay> notes,
                                       NoteId note, float db) {
  if (!std::isfinite(db)) return {};
  return one_note_edit(clip, notes, note,
                       [&](pitch::NoteEdit& e) { e.gain_db = std::clamp(db, -24.0f, 12.0f); });
}

std::vector<ProjectEdit> set_note_drift(const Clip& clip, std::span<const NoteDisplay> notes,
                                        NoteId note, float amount) {
  // Checked before clamping, because `std::clamp` returns NaN unchanged.
  if (!std::isfinite(amount)) return {};
  return one_note_edit(clip, notes, note, [&](pitch::NoteEdit& e) {
    e.parameters.drift = std::clamp(amount, 0.0f, 1.0f);
  });
}

std::vector<ProjectEdit> set_note_vibrato(const Clip& clip, std::span<const NoteDisplay> notes,
                                          NoteId note, float keep) {
  if (!std::isfinite(keep)) return {};
  return one_note_edit(clip, notes, note, [&](pitch::NoteEdit& e) {
    e.parameters.vibrato_preserve = std::clamp(keep, 0.0f, 2.0f);
  });
}

// `semitones` is the note's own shift; unlike the Formant lane, the project's net shift is not
// subtracted. Zero removes the override.
std::vector<ProjectEdit> set_note_formant(const Clip& clip, std::span<const NoteDisplay> notes,
                                          NoteId note, float semitones) {
  std::vector<ProjectEdit> edits;
  if (!find_note(notes, note) || !std::isfinite(semitones)) return edits;
  formant_change(edits, clip, note, std::clamp(semitones, -12.0f, 12.0f));
  return edits;
}

// Adds the same amount to each note, so intervals between the notes are kept until one reaches the
// limit of 3600 cents. Every edit starts from `clip` as passed in, so an id listed twice repeats
// the same result instead of moving the note twice.
std::vector<ProjectEdit> nudge_manual_cents(const Clip& clip, std::span<const NoteDisplay> notes,
                                            std::span<const NoteId> ids, float cents) {
  std::vector<ProjectEdit> edits;
  if (!std::isfinite(cents) || std::fabs(cents) < 0.05f) return edits;
  for (const NoteId id : ids) {
    if (!find_note(notes, id)) continue;
    pitch::NoteEdit edit = note_edit_or_default(clip, id);
    edit.manual_cents = std::clamp(edit.manual_cents + cents, -3600.0f, 3600.0f);
    edits.push_back(upsert(std::move(edit), clip.id));
  }
  return edits;
}

// Clears one setting per note, chosen by `group`: 0 pitch, 1 gain, 2 formant, 3 vibrato, 4 drift;
// any other number changes nothing. Notes where the setting is already clear add no edit, so the
// batch can be empty.
std::vector<ProjectEdit> clear_note_parameter(const Clip& clip, std::span<const NoteId> ids,
                                              std::uint8_t group) {
  std::vector<ProjectEdit> edits;
  for (const NoteId id : ids) {
    if (group == 2) {
      if (has_formant_override(clip, id)) {
        edits.push_back(ProjectEdit{ProjectEdit::RemoveNoteFormant{pitch::NoteId{id}, clip.id}});
      }
      continue;
    }
    const auto found = std::find_if(clip.note_edits.begin(), clip.note_edits.end(),
                                    [&](const pitch::NoteEdit& e) { return e.id.value == id; });
    // Without a stored edit everything is at its default, and an upsert would only store an edit
    // that says nothing.
    if (found == clip.note_edits.end()) continue;
    pitch::NoteEdit edit = *found;
    bool changed = false;
    if (group == 0 && (edit.target || std::fabs(edit.manual_cents) > 0.01f)) {
      edit.target.reset();  // the default target that follows the clip's rules
      edit.manual_cents = 0.0f;
      changed = true;
    } else if (group == 1 && std::fabs(edit.gain_db) > 0.01f) {
      edit.gain_db = 0.0f;
      changed = true;
    } else if (group == 3 && edit.parameters.vibrato_preserve) {
      // Emptied rather than set to a number: an absent value means the note has no setting of its
      // own, whereas zero would be one.
      edit.parameters.vibrato_preserve.reset();
      changed = true;
    } else if (group == 4 && edit.parameters.drift) {
      edit.parameters.drift.reset();
      changed = true;
    }
    if (changed) edits.push_back(upsert(std::move(edit), clip.id));
  }
  return edits;
}

std::vector<ProjectEdit> delete_notes_changes(const Clip& clip, std::span<const NoteDisplay> notes,
                                              std::span<const NoteId> ids) {
  std::vector<ProjectEdit> edits;
  for (const NoteId id : ids) {
    if (!find_note(notes, id)) continue;
    NoteOperation operation;
    operation.kind = NoteOperation::RemoveNote{pitch::NoteId{id}};
    edits.push_back(ProjectEdit{ProjectEdit::EditNotes{operation, clip.id}});
  }
  return edits;
}

// Removes everything stored for the notes, the whole edit with its curve as well as the formant
// override, which is kept in a separate list. Ids are looked up in the clip only, so a note need
// not be displayed to be reset.
std::vector<ProjectEdit> reset_notes(const Clip& clip, std::span<const NoteId> ids) {
  std::vector<ProjectEdit> edits;
  for (const NoteId id : ids) {
    const bool has_edit = std::any_of(clip.note_edits.begin(), clip.note_edits.end(),
                                      [&](const pitch::NoteEdit& e) { return e.id.value == id; });
    if (has_edit)
      edits.push_back(ProjectEdit{ProjectEdit::RemoveNoteEdit{pitch::NoteId{id}, clip.id}});
    if (has_formant_override(clip, id)) {
      edits.push_back(ProjectEdit{ProjectEdit::RemoveNoteFormant{pitch::NoteId{id}, clip.id}});
    }
  }
  return edits;
}

}  // namespace ludmark::editor

namespace ludmark::editor {

// Finds the marker a drag refers to. The handle may be out of date, so it is accepted only if that
// marker's source frame matches the anchor; otherwise the inner markers are searched. The first
// and last markers are fixed and never returned: with five markers, only 1 to 3 qualify.
std::optional<std::size_t> warp_marker_index(const resample::TimeMap& map, std::uint64_t handle,
                                             std::uint64_t anchor_frame) {
  const std::span<const resample::WarpMarker> markers = map.markers();
  const auto holds_anchor = [&](std::size_t i) {
    const std::uint64_t source = markers[i].source;
    // One frame of tolerance absorbs the rounding from seconds to frames. The larger value comes
    // first because the subtraction is unsigned.
    return (source > anchor_frame ? source - anchor_frame : anchor_frame - source) <= 1;
  };
  if (markers.size() < 3) return std::nullopt;  // only the fixed ends
  if (handle >= 1 && handle + 1 < markers.size() &&
      holds_anchor(static_cast<std::size_t>(handle)))
    return static_cast<std::size_t>(handle);
  for (std::size_t i = 1; i + 1 < markers.size(); ++i)
    if (holds_anchor(i)) return i;
  return std::nullopt;
}

std::vector<ProjectEdit> move_warp_marker(const Project& project, const Clip& clip, double offset,
                                          const ostrel::pitch::CanvasEvent::MoveWarpMarker& drag) {
  std::vector<ProjectEdit> edits;
  const AudioAsset* asset = project.find_asset(clip.asset);
  // Only the end of a drag counts, and non-finite times must be refused before `llround`, whose
  // result for them is unspecified.
  if (!drag.final || !asset || !std::isfinite(drag.anchor) || !std::isfinite(drag.time))
    return edits;
  // Time map frames are the recording's own, whatever the project renders at.
  const double rate = std::max<std::uint32_t>(asset->sample_rate, 8000);
  const auto frame_at = [&](double seconds) {
    // Times lose the clip's offset before scaling: 2.5 s in a clip at 0.5 s, with a 44100
    // recording, is frame 88200.
    return static_cast<std::uint64_t>(std::llround(std::max(seconds - offset, 0.0) * rate));
  };
  const auto index = warp_marker_index(clip.time_map, drag.marker, frame_at(drag.anchor));
  if (!index) return edits;
  const resample::WarpMarker marker = clip.time_map.markers()[*index];
  const std::uint64_t render = frame_at(drag.time);
  // A marker dropped on its own frame yields no edit.
  if (render == marker.render) return edits;
  edits.push_back(
      ProjectEdit{ProjectEdit::MoveWarpMarker{clip.id, marker.source, render, *index}});
  return edits;
}

// Translates one canvas event into the edits of the matching builder. Pitch, property, drawing and
// warp marker events produce nothing until they are final. An event kind without a branch gives an
// empty batch.
std::vector<ProjectEdit> apply_canvas_edit(const Project& project, const Clip& clip,
                                           std::span<const NoteDisplay> notes, double offset,
                                           std::uint32_t rate,
                                           const ostrel::pitch::CanvasEvent& event) {
  using ostrel::pitch::CanvasEvent;
  std::vector<ProjectEdit> edits;
  if (const auto* e = event.get<CanvasEvent::SetPitches>()) {
    if (!e->final) return edits;
    for (const auto& pair : e->pitches) {
      if (auto change = pitch_change_for_note(clip, notes, pair.id, pair.pitch)) {
        edits.push_back(std::move(*change));
      }
    }
  } else if (const auto* e = event.get<CanvasEvent::SetProperty>()) {
    if (e->final) edits = set_lane_value(project, clip, notes, e->kind, e->values);
  } else if (const auto* e = event.get<CanvasEvent::SnapToScale>()) {
    edits = snap_notes(project, clip, notes, e->ids);
  } else if (const auto* e = event.get<CanvasEvent::ResetNotes>()) {
    edits = reset_notes(clip, e->ids);
  } else if (const auto* e = event.get<CanvasEvent::DeleteNotes>()) {
    edits = delete_notes_changes(clip, notes, e->ids);
  } else if (const auto* e = event.get<CanvasEvent::SplitNote>()) {
    const NoteDisplay* display = find_note(notes, e->id);
    if (!display) return edits;
    if (const auto frame = split_frame(*display, e->time)) {
      NoteOperation operation;
      operation.kind = NoteOperation::SplitNote{*frame, pitch::NoteId{e->id}};
      edits.push_back(ProjectEdit{ProjectEdit::EditNotes{operation, clip.id}});
    }
  } else if (const auto* e = event.get<CanvasEvent::GlueNotes>()) {
    // Both notes must still be displayed, as the canvas may refer to one that is already gone.
    if (find_note(notes, e->id) && find_note(notes, e->next)) {
      NoteOperation operation;
      operation.kind = NoteOperation::MergeNotes{pitch::NoteId{e->id}, pitch::NoteId{e->next}};
      edits.push_back(ProjectEdit{ProjectEdit::EditNotes{operation, clip.id}});
    }
  } else if (const auto* e = event.get<CanvasEvent::DrawPath>()) {
    const NoteDisplay* display = find_note(notes, e->note);
    if (!e->final || !display) return edits;
    auto curve = drawn_curve(*display, e->points);
    // A drawing without usable points leaves the note's present curve in place instead of erasing
    // it.
    if (curve.empty()) return edits;
    pitch::NoteEdit edit = note_edit_or_default(clip, e->note);
    edit.curve = std::move(curve);
    edits.push_back(upsert(std::move(edit), clip.id));
  } else if (const auto* e = event.get<CanvasEvent::Retime>()) {
    edits = retime_note(clip, notes, offset, rate, *e);
  } else if (const auto* e = event.get<CanvasEvent::MoveWarpMarker>()) {
    edits = move_warp_marker(project, clip, offset, *e);
  }
  return edits;
}

namespace {

// `SetVoices` carries the complete list, so the voices are copied, the matching one is changed and
// all are sent back. An unknown id gives an empty batch.
template <class F>
std::vector<ProjectEdit> change_voice(const Clip& clip, std::uint64_t voice, F&& change) {
  std::vector<pitch::VoiceSpec> voices = clip.voices;
  bool found = false;
  for (pitch::VoiceSpec& v : voices) {
    if (v.id != voice) continue;
    change(v);
    found = true;
  }
  std::vector<ProjectEdit> edits;
  if (found) edits.push_back(ProjectEdit{ProjectEdit::SetVoices{std::move(voices), clip.id}});
  return edits;
}

// `std::clamp` lets NaN through, so the setters below swap a non-finite input for the stored value
// before clamping.
float finite_or(float value, float fallback) {
  return std::isfinite(value) ? value : fallback;
}

}  // namespace

std::vector<ProjectEdit> remove_harmony_voice(const Clip& clip, std::uint64_t voice) {
  std::vector<pitch::VoiceSpec> voices = clip.voices;
  std::erase_if(voices, [&](const pitch::VoiceSpec& v) { return v.id == voice; });
  std::vector<ProjectEdit> edits;
  // An equal size means the id was not found, and no edit is sent.
  if (voices.size() != clip.voices.size()) {
    edits.push_back(ProjectEdit{ProjectEdit::SetVoices{std::move(voices), clip.id}});
  }
  return edits;
}

std::vector<ProjectEdit> toggle_harmony_mute(const Clip& clip, std::uint64_t voice) {
  // The flag is flipped from its stored state, so the same command sent twice restores it.
  return change_voice(clip, voice,
                      [](pitch::VoiceSpec& v) { v.settings.mix.mute = !v.settings.mix.mute; });
}

std::vector<ProjectEdit> toggle_harmony_solo(const Clip& clip, std::uint64_t voice) {
  // Only this voice's flag changes; the solo flags of the others stay as they are.
  return change_voice(clip, voice,
                      [](pitch::VoiceSpec& v) { v.settings.mix.solo = !v.settings.mix.solo; });
}

// Which pitch value applies depends on the voice's mode: `interval` reaches only Fixed voices and
// `degrees` only Diatonic ones, and otherwise they are ignored. Gain, pan and formant apply to
// every mode.
std::vector<ProjectEdit> set_harmony_voice(const Clip& clip, const HarmonyVoiceValues& values) {
  return change_voice(clip, values.voice, [&](pitch::VoiceSpec& v) {
    if (auto* fixed = std::get_if<pitch::VoiceMode::Fixed>(&v.mode.rule);
        fixed && values.interval) {
      fixed->semitones = static_cast<std::int8_t>(std::clamp(*values.interval, -24, 24));
    }
    if (auto* diatonic = std::get_if<pitch::VoiceMode::Diatonic>(&v.mode.rule);
        diatonic && values.degrees) {
      if (*values.degrees == 0) {
        // Zero degrees is never stored, so stepping across it lands on the other side: from 1 to
        // -1, and from -1 to 1. A larger value also drops to one step, so 3 becomes -1.
        diatonic->degrees = diatonic->degrees < 1 ? 1 : -1;  // zero flips the direction
      } else {
        diatonic->degrees = static_cast<std::int8_t>(std::clamp(*values.degrees, -14, 14));
      }
    }
    v.settings.mix.gain = std::clamp(finite_or(values.gain, v.settings.mix.gain), 0.0f, 2.0f);
    v.settings.mix.pan = std::clamp(finite_or(values.pan, v.settings.mix.pan), -1.0f, 1.0f);
    v.settings.formant_semitones =
        std::clamp(finite_or(values.formant, v.settings.formant_semitones), -12.0f, 12.0f);
  });
}

std::vector<ProjectEdit> set_track_mix(const Project& project, const TrackId& track, float gain_db,
                                       float pan) {
  const Track* found = project.find_track(track);
  std::vector<ProjectEdit> edits;
  if (!found) return edits;
  // The edit sets all four mix values at once, so the stored mute and solo are passed along;
  // otherwise a fader move would change them. A non-finite gain or pan keeps the stored value.
  edits.push_back(ProjectEdit{ProjectEdit::SetTrackMix{
      track, std::clamp(finite_or(gain_db, found->gain_db), -60.0f, 24.0f),
      std::clamp(finite_or(pan, found->pan), -1.0f, 1.0f), found->mute, found->solo}});
  return edits;
}

}  // namespace ludmark::editor
