/*
 * Supplies the numeric helpers behind the clip display: it reads a pitch track into plain frames,
 * thins them into a curve with explicit breaks, and condenses levels, pitches and offsets into
 * values per note. display_curve and warp_handles turn source positions into seconds that include
 * the clip's start. The functions keep no state and answer empty or zero-rate input with an empty
 * result or a default. NaN needs care throughout, because std::clamp and std::max do not filter it
 * reliably.
 */
#include "ludmark/service/render/contour.h"

#include <algorithm>
#include <cmath>

namespace ludmark {
namespace {

// The end of a region is exclusive, so a frame equal to r.second is outside.
bool in_regions(std::span<const FrameRange> regions, std::uint64_t frame) {
  return std::ranges::any_of(regions, [frame](const FrameRange& r) { return frame >= r.first && frame < r.second; });
}

// A cut: a marker pair with equal source positions, lying between two source frames.
bool cut_between(std::span<const resample::WarpMarker> markers, std::uint64_t from, std::uint64_t to) {
  for (std::size_t i = 1; i < markers.size(); ++i) {
    const std::uint64_t s = markers[i].source;
    // A cut at the later frame counts and one at the earlier frame does not, so it is seen once.
    // For samples at 400, 500 and 600, a cut at 500 is reported between the first two.
    if (markers[i - 1].source == s && s > from && s <= to) return true;
  }
  return false;
}

// std::clamp would hand NaN straight back, so it is mapped to the lower bound first.
float clamp_unit(float v, float lo, float hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }

}  // namespace

ContourView ContourView::of(const pitch::PitchTrack& track) {
  ContourView view;
  view.rate = track.source_rate;
  view.frames.reserve(track.frames.size());
  for (const pitch::PitchFrame& f : track.frames) {
    // Unvoiced frames stay in the list with 0 Hz, which keeps indexes equal to those of the track.
    view.frames.push_back({f.pitch.has_value(), f.pitch ? f.pitch->hz() : 0.0f, f.source_position});
  }
  return view;
}

std::vector<CurvePoint> display_curve(std::span<const ContourFrame> frames,
                                      std::span<const FrameRange> removed, const VoiceSpanMap& map,
                                      double a4) {
  std::vector<CurvePoint> points;
  if (frames.empty() || map.time_map == nullptr || map.rate == 0) return points;
  // Thins long tracks: 14000 frames give a step of 10, and anything below 2800 is kept whole. The
  // loop also keeps the last frame, so the curve reaches its end.
  const std::size_t step = std::max<std::size_t>(1, frames.size() / 1400);
  const std::uint64_t source_end = map.time_map->source_end();
  const auto markers = map.time_map->markers();
  std::optional<std::uint64_t> previous_frame;
  bool gap = false;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    if (k % step != 0 && k + 1 != frames.size()) continue;
    const ContourFrame& frame = frames[k];
    const std::uint64_t source = std::min(frame.source_frame, source_end);
    const auto render = map.time_map->render_position(source);
    if (!render) {
      // A position the time map cannot place adds no point, but the next placed one must not be
      // joined to the curve before it.
      gap = true;
      continue;
    }
    const double time = static_cast<double>(*render) / map.rate + map.clip_start_seconds;
    // previous_frame is set before each frame's point is pushed, so it holds a value whenever
    // points is not empty.
    if (!points.empty() && (gap || cut_between(markers, *previous_frame, source))) {
      // Puts an unvoiced point right after the last one to break the line. The minimum keeps it
      // from landing later than the point that follows.
      points.push_back({0, 0.0f, std::min(points.back().time + 1e-4, time), 0.0f});
    }
    gap = false;
    previous_frame = source;
    const auto midi = frame.voiced && !in_regions(removed, frame.source_frame)
                          ? pitch_to_midi(a4, frame.pitch_hz)
                          : std::nullopt;
    if (midi) {
      points.push_back({1, static_cast<float>(*midi), time, 1.0f});
    } else {
      points.push_back({0, 0.0f, time, 0.0f});
    }
  }
  return points;
}

// Reduces the levels under a note to one overall value and a shape of 24 points. The shape has 4
// points when no level covers the note's start.
NoteEnvelope note_envelope(std::uint64_t start, std::uint64_t end, float note_level,
                           const LevelFrames& levels, float reference) {
  const std::size_t count = levels.entries.size();
  // Source frames per level entry, at least 1 so the divisions below are defined.
  const std::uint64_t per_entry = count == 0 ? 1 : std::max<std::uint64_t>(1, levels.frames / count);
  if (count == 0 || start / per_entry >= count) {
    // note_level takes the place of missing levels: 0.5 gives the shape 0.3, 0.5, 0.425, 0.3.
    const float d = clamp_unit(note_level, 0.25f, 0.95f);
    return {d, {0.6f * d, d, 0.85f * d, 0.6f * d}};
  }
  const std::size_t first = static_cast<std::size_t>(start / per_entry);
  // end is exclusive, so the last entry is the one holding end - 1. Taking max(first, last) below
  // still reads one entry for an empty range.
  const std::size_t last = static_cast<std::size_t>(
      std::min<std::uint64_t>(count - 1, (end > 0 ? end - 1 : 0) / per_entry));
  double sum = 0.0;
  float peak = 0.0f;
  for (std::size_t i = first; i <= std::max(first, last); ++i) {
    sum += std::fabs(levels.entries[i].level);
    const float p = std::fabs(levels.entries[i].peak);
    if (!std::isnan(p)) peak = std::max(peak, p);
  }
  const std::size_t used = std::max(first, last) - first + 1;
  const float mean = static_cast<float>(sum / static_cast<double>(used));
  const float h = reference;
  // The mean counts as full at 65% of the reference, while the peak needs all of it. The 0.05
  // floors avoid dividing by a tiny reference.
  const float quiet = std::max(0.0f, std::min(mean / std::max(0.65f * h, 0.05f), 1.0f));
  const float loud = std::max(0.0f, std::min(peak / std::max(h, 0.05f), 1.0f));
  NoteEnvelope envelope;
  envelope.overall = clamp_unit(std::pow(quiet * 0.45f + loud * 0.55f, 0.82f), 0.1f, 1.0f);
  envelope.shape.resize(24);
  const std::size_t span = std::max(first, last) - first;
  for (std::size_t i = 0; i < 24; ++i) {
    // A reference near zero cannot scale anything, so the shape becomes flat.
    if (!(h > 1e-4f)) {
      envelope.shape[i] = 0.45f;
      continue;
    }
    // Spreads 24 points evenly over the entries and interpolates between neighbours. With span 46,
    // point 1 falls on entry 2 and point 23 on the last one.
    const double x = static_cast<double>(i) / 23.0 * static_cast<double>(span);
    const std::size_t lo = static_cast<std::size_t>(std::floor(x));
    const std::size_t hi = std::min(lo + 1, span);
    const float a = std::fabs(levels.entries[first + lo].peak);
    const float b = std::fabs(levels.entries[first + hi].peak);
    const float t = static_cast<float>(x - static_cast<double>(lo));
    envelope.shape[i] = clamp_unit((a + (b - a) * t) / h, 0.08f, 1.0f);
  }
  return envelope;
}

std::vector<WarpHandle> warp_handles(std::span<const resample::WarpMarker> markers,
                                     std::uint32_t clip_rate, double clip_start_seconds) {
  std::vector<WarpHandle> handles;
  if (markers.size() <= 2 || clip_rate == 0) return handles;
  // The first and last markers get no handle. The stored index counts in the full marker list, so
  // it can be used to find the marker again.
  for (std::size_t i = 1; i + 1 < markers.size(); ++i) {
    handles.push_back({static_cast<std::uint32_t>(i),
                       static_cast<double>(markers[i].source) / clip_rate + clip_start_seconds,
                       static_cast<double>(markers[i].render) / clip_rate + clip_start_seconds});
  }
  return handles;
}

float median_offset(std::span<const pitch::DrawnPoint> points) {
  if (points.empty()) return 0.0f;
  std::vector<float> offsets;
  offsets.reserve(points.size());
  for (const auto& p : points) offsets.push_back(p.offset_cents);
  std::ranges::sort(offsets);
  // An even count takes the upper middle value: offsets 10 and 20 give 20.
  return offsets[offsets.size() / 2];
}

std::optional<float> measured_pitch(std::span<const ContourFrame> frames, std::uint64_t start,
                                    std::uint64_t end, double a4) {
  std::vector<float> all;
  std::vector<float> core;
  for (const ContourFrame& f : frames) {
    if (!f.voiced || f.source_frame < start || f.source_frame >= end) continue;
    const auto midi = pitch_to_midi(a4, f.pitch_hz);
    if (!midi) continue;
    all.push_back(static_cast<float>(*midi));
    // Frames close to the note's edges are kept out of core. For a note from 100 to 110 it takes
    // 102 to 107. With fewer than three such frames the median uses all of them.
    if (f.source_frame > start + 1 && f.source_frame + 2 < end) core.push_back(static_cast<float>(*midi));
  }
  std::vector<float>& used = core.size() >= 3 ? core : all;
  if (used.empty()) return std::nullopt;
  std::ranges::sort(used);
  return used[used.size() / 2];
}

double clip_view_duration(std::uint64_t extent_end, std::uint32_t project_rate) {
  const double seconds = project_rate == 0 ? 0.0 : static_cast<double>(extent_end) / project_rate;
  // An empty clip or a zero rate still gets a quarter of a second, so the duration is never zero.
  return std::max(seconds, 0.25);
}

}  // namespace ludmark
