/*
 * Turns a score into the bytes of a single-track MIDI file and reads MIDI files back in. For
 * export, seconds become ticks through score_quarter_micros and score_ticks, overlapping notes of
 * one key are separated, bend curves become channel bend events, and the writer assembles the
 * result. For import, a size-limited read feeds the parser. The tempo is rounded as in
 * quantize_beat_seconds, so the quantize grid and the exported ticks share one beat length.
 */
#include "brisquel/infra/midi/score_midi.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#include "base/read_file.h"
#include "base/tempo_range.h"
#include "brisquel/domain/score_rules.h"
#include "domain/stable_sort.h"
#include "midi/smf_format0.h"
#include "midi/smf_writer.h"

namespace brisquel {

namespace {

constexpr double kMaxTick = 4294967295.0;
constexpr std::uint8_t kBendRange = 2;

}  // namespace

std::uint32_t score_quarter_micros(const SingleTrackScore& score) {
  if (score.tempoBpm && base::kScoreTempoRange.holds(*score.tempoBpm))
    return static_cast<std::uint32_t>(
        std::clamp(std::round(60'000'000.0 / *score.tempoBpm), 0.0, kMaxTick));
  return 500'000;
}

// One quarter note gives kScorePpq ticks, so at 500000 microseconds per quarter 0.5 s is exactly
// that many. Negative and non-finite times become tick 0.
std::uint64_t score_ticks(double seconds, std::uint32_t quarter_micros) {
  const double t = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
  const double ticks = std::round(kScorePpq * t * 1'000'000.0 / quarter_micros);
  return static_cast<std::uint64_t>(std::clamp(ticks, 0.0, kMaxTick));
}

std::expected<std::vector<std::uint8_t>, MidiExportError> export_midi(const SingleTrackScore& score,
                                                                      std::string_view track_name) {
  const MidiExportError empty{MidiExportError::Kind::Empty, {}};
  const std::uint32_t q = score_quarter_micros(score);
  if (score.notes.empty()) return std::unexpected(empty);
  double latest = 0.0;
  for (const MidiNote& n : score.notes)
    if (!std::isnan(n.endS)) latest = std::max(latest, n.endS);
  if (latest <= 0.0) return std::unexpected(empty);
  const std::uint64_t end_tick = std::max<std::uint64_t>(score_ticks(latest + 0.25, q), 1);

  std::vector<midi::SmfNote> events;
  events.reserve(score.notes.size());
  for (const MidiNote& n : score.notes) {
    if (n.midiPitch > 127 || !(n.startS < n.endS)) continue;
    const std::uint64_t start = score_ticks(n.startS, q);
    // A note too short for the tick grid still lasts one tick.
    const std::uint64_t end = std::max(score_ticks(n.endS, q), start + 1);
    events.push_back({start, end, n.midiPitch, std::clamp<std::uint8_t>(n.velocity, 1, 127)});
  }
  detail::stable_sort_by(events, [](const midi::SmfNote& a, const midi::SmfNote& b) {
    return a.start != b.start ? a.start < b.start : a.key < b.key;
  });
  // One channel cannot sound a pitch twice: the earlier note gives way.
  std::array<std::optional<std::size_t>, 128> last;
  std::vector<midi::SmfNote> kept;
  kept.reserve(events.size());
  for (midi::SmfNote e : events) {
    if (last[e.key]) {
      midi::SmfNote& p = kept[*last[e.key]];
      if (e.start < p.end) {
        // Two cases. Ticks 0 to 100 and 50 to 150 become 0 to 50 and 50 to 150. With equal starts,
        // shortening would leave the first note empty, so the second is moved behind it: 0 to 10
        // and 0 to 20 become 0 to 10 and 10 to 20.
        if (p.start < e.start) {
          p.end = e.start;
        } else {
          e.start = p.end;
          e.end = std::max(e.end, p.end + 1);
        }
      }
    }
    if (e.start < e.end) {
      last[e.key] = kept.size();
      kept.push_back(e);
    }
  }
  if (kept.empty()) return std::unexpected(empty);

  const std::vector<OverlapRange> ranges = channel_overlap_ranges(score.notes);
  std::vector<midi::SmfBend> bends;
  for (const MidiNote& n : score.notes) {
    if (!(std::isfinite(n.startS) && std::isfinite(n.endS) && n.startS < n.endS)) continue;
    // The last value sent for this note. It begins at 0, the centre, so a flat curve produces no
    // events and repeated values are sent once.
    float v = 0.0f;
    for (const PitchPoint& p : channel_bend_curve(n, ranges)) {
      const float b = std::isnan(p.semitones) ? p.semitones : std::clamp(p.semitones, -2.0f, 2.0f);
      if (b != v || std::isnan(b)) {
        bends.push_back({0, score_ticks(std::clamp(p.timeS, n.startS, n.endS), q), b});
        v = b;
      }
    }
    // Pitch bend stays in force on a MIDI channel until changed, so a note that ends bent returns
    // the channel to the centre for the notes after it.
    if (std::fabs(v) > 1.1920929e-7f) bends.push_back({0, score_ticks(n.endS, q), 0.0f});
  }
  // The sort has to be stable: when one note ends on the tick where the next begins, the return to
  // 0 was added first and must stay ahead of the next note's bend.
  detail::stable_sort_by(
      bends, [](const midi::SmfBend& a, const midi::SmfBend& b) { return a.tick < b.tick; });

  const midi::SmfExportHeader header{end_tick, q, kScorePpq};
  midi::ExportTrack track;
  track.name = std::string(track_name);
  track.notes = std::move(kept);
  auto bytes = midi::write_format0(header, track, bends, {}, kBendRange);
  if (!bytes)
    return std::unexpected(
        MidiExportError{MidiExportError::Kind::Writer, midi::error_text(bytes.error())});
  return std::move(*bytes);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_score_midi(
    const ScoreSession& session, std::string_view track_name) {
  auto bytes = export_midi(session.score(), track_name);
  if (!bytes)
    return std::unexpected(bytes.error().kind == MidiExportError::Kind::Empty
                               ? std::string("nothing to export")
                               : bytes.error().message);
  return std::move(*bytes);
}

namespace {

std::string io_text(int error) {
  return "io error: " + std::string(std::strerror(error));
}

}  // namespace

// The opened file, at most one byte past the limit, so a file that grows while it
// is read cannot pass.
std::expected<std::vector<std::uint8_t>, std::string> read_midi_file_bytes(
    const std::filesystem::path& path) {
  auto opened = base::open_regular_file(path, kMaxMidiFileBytes);
  if (!opened) {
    if (opened.error().kind == base::ReadFileError::Kind::TooLarge)
      return std::unexpected(std::string("MIDI file is larger than 32 MiB."));
    return std::unexpected(opened.error().message());
  }
  // The extra byte lets a file of the reported size reach its end without growing the buffer: for
  // 100 bytes the buffer is 101, the first read may fill 100 and the next returns 0.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(opened->size) + 1);
  std::size_t got = 0;
  for (;;) {
    // A full buffer means the file is longer than reported. It doubles up to one byte past the
    // limit, and filling even that ends the loop and leads to the size error below.
    if (got == bytes.size()) {
      if (bytes.size() > kMaxMidiFileBytes) break;
      bytes.resize(std::min<std::size_t>(bytes.size() * 2, kMaxMidiFileBytes + 1));
    }
    const ssize_t n = ::read(opened->fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      // A signal interrupted the read before it delivered data, so it is simply repeated.
      if (errno == EINTR) continue;
      return std::unexpected(io_text(errno));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kMaxMidiFileBytes)
    return std::unexpected(std::string("MIDI file is larger than 32 MiB."));
  bytes.resize(got);
  return bytes;
}

std::expected<midi::SmfImport, std::string> read_midi_file(const std::filesystem::path& path) {
  auto bytes = read_midi_file_bytes(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto parsed = midi::parse_smf(*bytes);
  if (!parsed) return std::unexpected("midi parse failed: " + parsed.error());
  return parsed;
}

}  // namespace brisquel
