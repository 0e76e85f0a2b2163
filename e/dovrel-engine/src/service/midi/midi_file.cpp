/*
 * Converts between Standard MIDI bytes and the engine's Project, in both directions. Import reads
 * and parses the bytes, builds a clock from the tempo and meter points, and copies notes track by
 * track, giving each a hand from the track's name or, failing that, from the split pitch. The
 * project is then normalized, validated and given its harmony, in that order. Export goes the
 * other way: it writes the points up to the project's end and deals the notes onto two tracks by
 * hand. Both directions report failure as text in the unexpected value.
 */
#include "dovrel/service/midi_file.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "base/json.h"
#include "base/read_file.h"
#include "dovrel/domain/harmony.h"
#include "midi/smf_reader.h"
#include "midi/smf_writer.h"

namespace dovrel {

namespace {

// The 88 keys of a piano, A0 to C8, both ends included; import drops notes outside them.
constexpr std::uint8_t kLowestPiano = 21;
constexpr std::uint8_t kHighestPiano = 108;

// Entries have to be lowercase and free of outer spaces, because hand_of compares the whole name
// after trimming and lowering it. "upper staff" and "lower staff" are the names export_midi
// writes, so an exported file gets its hands back by name.
constexpr std::string_view kRightNames[] = {"rh",         "right",      "treble",     "右手",
                                            "right hand", "keys right", "upper staff"};
constexpr std::string_view kLeftNames[] = {"lh",        "left",      "左手",       "left hand",
                                           "keys left", "bass clef", "lower staff"};

bool is_space(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimmed(std::string_view s) noexcept {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Zero-based General MIDI programs: 0 to 23 are pianos, chromatic percussion and organs, 80 to 95
// synth leads and pads.
bool keyboard_program(std::uint8_t program) noexcept {
  return program <= 23 || (program >= 80 && program <= 95);
}

// Matches the whole name, so " RH " gives Right but "Piano RH" gives nothing and the caller falls
// back to the split. Only A to Z are folded; the bytes of the Japanese names pass through
// unchanged.
std::optional<Hand> hand_of(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  std::string lower(trimmed(*name));
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view n : kRightNames) {
    if (lower == n) return Hand::Right;
  }
  for (std::string_view n : kLeftNames) {
    if (lower == n) return Hand::Left;
  }
  return std::nullopt;
}

std::string title_of(const std::filesystem::path& path) {
  const std::string stem = path.stem().string();
  // Trimming only tests for a blank name; the title returned keeps its outer spaces.
  if (base::json::is_valid_utf8(stem) && !trimmed(stem).empty()) return stem;
  return "Untitled";
}

// A track with no program counts as keyboard. Drum and empty tracks do not, so they cannot switch
// on the program filter in import_midi_file.
bool keyboard_track(const midi::ImportedTrack& t) {
  return !t.drum && !t.notes.empty() && (!t.program || keyboard_program(*t.program));
}

}  // namespace

std::expected<Project, std::string> import_midi_file(const std::filesystem::path& path) {
  // One open and one bounded read: a file that grows past the limit while it is
  // read, a FIFO or a device fails instead of slipping past a size check.
  auto bytes = base::read_regular_file_bytes(path, kMaxMidiFileBytes);
  if (!bytes) {
    if (bytes.error().kind == base::ReadFileError::Kind::TooLarge) {
      return std::unexpected(std::string("The MIDI file is larger than 32 MiB."));
    }
    return std::unexpected(bytes.error().message());
  }
  // A view into `bytes`, which has to stay alive until the parse is done.
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                           bytes->size());
  auto smf = midi::parse_smf(data);
  if (!smf) return std::unexpected(std::move(smf.error()));

  std::vector<Tempo> tempos;
  for (const midi::TempoPoint& p : smf->tempo_map.tempo_points())
    tempos.push_back({p.tick, p.micros});
  std::vector<Meter> meters;
  for (const midi::MeterPoint& m : smf->tempo_map.meter_points()) {
    meters.push_back({m.tick, m.beats, m.unit});
  }
  auto clock = Clock::create(smf->tempo_map.ppq(), tempos, meters);
  if (!clock) return std::unexpected(std::string(midi::error_text(clock.error())));

  Project project(title_of(path));
  project.clock = std::move(*clock);
  project.end_tick = std::max<std::uint64_t>(smf->end_tick, 1);

  // The program filter applies only when some track passes as keyboard. A file holding nothing but
  // strings on program 48 is imported whole, apart from drums.
  const bool keyboard_exists = std::any_of(smf->tracks.begin(), smf->tracks.end(), keyboard_track);
  for (const midi::ImportedTrack& track : smf->tracks) {
    if (track.drum) continue;
    if (keyboard_exists && track.program && !keyboard_program(*track.program)) continue;
    const std::optional<Hand> hand = hand_of(track.name);
    for (const midi::SmfNote& n : track.notes) {
      // Too many notes fail the import instead of cutting it short.
      if (project.notes.size() >= Project::kMaxNotes) {
        return std::unexpected(std::string("The MIDI file exceeds the project note limit."));
      }
      if (n.key < kLowestPiano || n.key > kHighestPiano || n.start >= n.end) continue;
      Note note;
      note.start = n.start;
      note.end = n.end;
      note.pitch = n.key;
      note.velocity = n.velocity;
      // A named hand wins over pitch. Otherwise, with a split of 60, key 59 goes left and key 60
      // right.
      note.hand = hand ? *hand : (n.key < project.split ? Hand::Left : Hand::Right);
      project.push_note(note);
    }
  }
  if (project.notes.empty()) {
    return std::unexpected(std::string("The MIDI file has no playable keyboard notes."));
  }
  project.normalize();
  if (auto valid = project.validate(); !valid) {
    return std::unexpected(std::string(error_text(valid.error())));
  }
  estimate_harmony(project);
  return project;
}

std::expected<std::vector<std::uint8_t>, std::string> export_midi(const Project& project,
                                                                  std::uint8_t program) {
  const midi::TempoMap& map = project.clock.tempo_map();
  midi::ExportTempos tempos;
  for (const midi::TempoPoint& p : map.tempo_points()) {
    // A point exactly on the end tick is still written.
    if (p.tick <= project.end_tick) tempos.tempos.push_back({p.tick, p.micros});
  }
  std::vector<Meter> changes;
  for (const midi::MeterPoint& m : map.meter_points()) {
    if (m.tick > project.end_tick) continue;
    // The first meter point in range becomes the opening signature; later ones become changes.
    if (!tempos.opening) {
      tempos.opening = midi::TimeSignature{m.beats, m.unit};
    } else {
      changes.push_back({m.tick, m.beats, m.unit});
    }
  }
  midi::SmfExportHeader header;
  header.end_tick = project.end_tick;
  // 500,000 microseconds per quarter is 120 BPM, the MIDI default.
  header.base_micros = map.tempo_points().empty() ? 500'000 : map.tempo_points().front().micros;
  header.ppq = map.ppq();

  std::vector<midi::ExportTrack> tracks(2);
  tracks[0].name = "Upper staff";
  tracks[0].channel = 0;
  tracks[1].name = "Lower staff";
  tracks[1].channel = 1;
  for (midi::ExportTrack& t : tracks) t.program = program;
  for (const Note& n : project.notes) {
    // Index 0 must stay the upper staff; any hand other than Right goes to the lower one.
    tracks[n.hand == Hand::Right ? 0 : 1].notes.push_back({n.start, n.end, n.pitch, n.velocity});
  }
  auto bytes = midi::encode_smf(header, tracks, tempos, changes);
  if (!bytes) return std::unexpected(midi::error_text(bytes.error()));
  return std::move(*bytes);
}

}  // namespace dovrel
