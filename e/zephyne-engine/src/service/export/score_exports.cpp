/*
 * Exports a drum score as a MIDI or PDF file. MIDI is rendered whole in memory, as a conductor
 * track and a drum track, and then written; PDF is streamed piece by piece into the output. Both
 * routes fix the extension, check the file name and end in the same streamed writer, which
 * replaces the target through a temporary file and turns failures into text. Errors are returned
 * as values at each step, and the first one ends the export.
 */
#include "zephyne/service/score_exports.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <system_error>

#include "base/ascii.h"
#include "base/atomic_file.h"
#include "base/utf8.h"
#include "engrave/percussion/drum_sheet.h"
#include "midi/smf_writer.h"
#include "onset/gm_drum_map.h"

namespace zephyne {

namespace {

constexpr std::uint16_t kTicksPerQuarter = 480;
constexpr std::uint8_t kDrumChannel = onset::kGmDrumChannel;
constexpr std::uint64_t kMaxTick = 4'294'967'295ull;

DrumMidiError export_error(std::string text) {
  return DrumMidiError{std::move(text)};
}

float clamped_tempo(float tempo) noexcept {
  return onset::kDrumScoreTempoRange.clamp_or_default(tempo);
}

// An event of the drum track: at one tick the name comes first, then every Note
// Off, then every Note On; otherwise in the order added.
struct TimedEvent {
  std::uint64_t tick;
  std::uint8_t order;
  midi::TrackEvent event;
};

std::string os_text(int error) {
  return std::generic_category().message(error);
}

// The name an export writes under, or "export output must name a file".
std::expected<std::string, std::string> export_name(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  // A path ending in a separator has an empty filename. The name must be valid UTF-8 because it
  // goes into the error text.
  if (name.empty() || name == "." || name == ".." || !base::is_valid_utf8(name))
    return std::unexpected(std::string("export output must name a file"));
  return name;
}

}  // namespace

std::string DrumMidiError::text() const {
  return "drum score export failed: " + message;
}

// Tempo is clamped first, so a caller's raw value is accepted. At 120 BPM, 500 ms is one quarter
// note, or 480 ticks.
std::expected<std::uint32_t, DrumMidiError> ms_to_midi_ticks(std::uint64_t ms, float tempo_bpm) {
  const double ticks = std::round(static_cast<double>(clamped_tempo(tempo_bpm)) *
                                  (static_cast<double>(ms) / 60000.0) * kTicksPerQuarter);
  // Checked while still a double, since converting an out-of-range value to uint32_t is undefined.
  if (!std::isfinite(ticks) || ticks > static_cast<double>(kMaxTick))
    return std::unexpected(export_error("drum score position exceeds supported MIDI tick bounds"));
  return static_cast<std::uint32_t>(std::max(ticks, 0.0));
}

std::expected<std::vector<std::uint8_t>, DrumMidiError> render_drum_midi(
    const onset::DrumScore& input) {
  // Normalizing works on a copy, so the caller's score stays as it was.
  onset::DrumScore score = input;
  score.normalize();
  const float tempo = clamped_tempo(score.tempoBpm);
  // Microseconds per quarter note: 120 BPM gives 500000. The upper bound is the largest value that
  // fits the three bytes of a MIDI tempo event.
  const auto micros = static_cast<std::uint32_t>(
      std::clamp(std::round(60'000'000.0f / tempo), 1.0f, 16'777'215.0f));
  auto end = ms_to_midi_ticks(score.durationMs, tempo);
  if (!end) return std::unexpected(end.error());
  std::uint64_t end_tick = *end;

  std::vector<TimedEvent> events;
  events.reserve(2 * score.events.size() + 1);
  midi::TrackEvent name{0, midi::TrackEventKind::TrackName};
  name.text = "Drums";
  events.push_back({0, 0, name});
  for (const onset::DrumScoreEvent& hit : score.events) {
    auto start = ms_to_midi_ticks(hit.timestampMs, tempo);
    if (!start) return std::unexpected(start.error());
    // Must come before the sum of start and duration is formed below, which would otherwise wrap
    // to an early time.
    if (hit.durationMs > UINT64_MAX - hit.timestampMs)
      return std::unexpected(export_error("drum note end exceeds the supported time range"));
    // The last tick leaves no room for a Note Off after it.
    if (*start == kMaxTick)
      return std::unexpected(export_error("drum note end exceeds supported MIDI tick bounds"));
    auto stop = ms_to_midi_ticks(hit.timestampMs + hit.durationMs, tempo);
    if (!stop) return std::unexpected(stop.error());
    // A note lasts at least one tick: a hit of 0 ms at tick 480 ends at 481. With both on one
    // tick, the sort would put the Off before its own On and leave the note sounding.
    const std::uint64_t off = std::max<std::uint64_t>(*stop, std::uint64_t{*start} + 1);
    end_tick = std::max(end_tick, off);
    const auto key = static_cast<std::uint8_t>(onset::gm_note(hit.piece, hit.articulation) & 0x7F);
    // A Note On with velocity 0 means Note Off in MIDI, so the least velocity is 1.
    const std::uint8_t velocity = std::clamp<std::uint8_t>(hit.velocity, 1, 127);
    events.push_back({*start, 2, {0, midi::TrackEventKind::NoteOn, kDrumChannel, key, velocity}});
    events.push_back({off, 1, {0, midi::TrackEventKind::NoteOff, kDrumChannel, key, 0}});
  }
  // When a key is struck again on the tick where its last note ends, the Off has to come first or
  // it would silence the new note. The sort is stable, so hits on the same tick keep the score's
  // order.
  std::stable_sort(events.begin(), events.end(), [](const TimedEvent& a, const TimedEvent& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });

  midi::TrackEvents drums;
  drums.reserve(events.size() + 1);
  std::uint64_t previous = 0;
  const auto pushed =
      [](std::expected<void, midi::SmfExportError> done) -> std::expected<void, DrumMidiError> {
    if (!done) return std::unexpected(export_error(midi::error_text(done.error())));
    return {};
  };
  for (const TimedEvent& e : events) {
    // Each event is pushed with the tick of the one before it, so this loop relies on the sort
    // above.
    if (auto done = pushed(midi::push_track_event(drums, previous, e.tick, e.event)); !done)
      return std::unexpected(done.error());
    previous = e.tick;
  }
  // The track ends at the score's duration or the last Note Off, whichever is later. The conductor
  // track gets the same end.
  if (auto done = pushed(
          midi::push_track_event(drums, previous, end_tick, {0, midi::TrackEventKind::EndOfTrack}));
      !done)
    return std::unexpected(done.error());

  midi::TrackEvents conductor;
  midi::TrackEvent product{0, midi::TrackEventKind::TrackName};
  product.text = "Zephyne";
  conductor.push_back(product);
  midi::TrackEvent set_tempo{0, midi::TrackEventKind::SetTempo};
  set_tempo.micros = micros;
  conductor.push_back(set_tempo);
  // MIDI stores the denominator as a power of two: 4 becomes 2 and 8 becomes 3.
  conductor.push_back(
      {0, midi::TrackEventKind::TimeSignature, 0, score.timeSignature.numerator,
       static_cast<std::uint8_t>(std::countr_zero(score.timeSignature.denominator))});
  if (auto done = pushed(
          midi::push_track_event(conductor, 0, end_tick, {0, midi::TrackEventKind::EndOfTrack}));
      !done)
    return std::unexpected(done.error());

  // The conductor goes first: in a format 1 file the first track carries the tempo map.
  const midi::TrackEvents tracks[] = {std::move(conductor), std::move(drums)};
  auto bytes = midi::write_smf_chunks(1, kTicksPerQuarter, tracks);
  if (!bytes) return std::unexpected(export_error(std::move(bytes.error())));
  return std::move(*bytes);
}

std::filesystem::path ensure_extension(const std::filesystem::path& path,
                                       std::string_view extension) {
  std::filesystem::path out = path;
  const std::string current = path.extension().string();  // with its dot, or empty
  // An extension that matches in any letter case is kept as typed, so "take.MID" stays.
  if (!current.empty() && base::is_valid_utf8(current) &&
      base::ascii_iequals(std::string_view(current).substr(1), extension))
    return out;
  // Another extension is replaced, not added to: "take.v2" becomes "take.mid".
  out.replace_extension(extension);
  return out;
}

std::expected<void, std::string> write_export_file(const std::filesystem::path& path,
                                                   std::span<const std::uint8_t> bytes) {
  const auto name = export_name(path);
  if (!name) return std::unexpected(name.error());
  return write_atomically(path, *name, bytes);
}

// The name is used only in the error text and isn't checked here; the path alone decides where the
// bytes go.
std::expected<void, std::string> write_atomically(const std::filesystem::path& path,
                                                  std::string_view name,
                                                  std::span<const std::uint8_t> bytes) {
  return write_streamed(path, name,
                        [&](const base::ByteSink& sink) -> std::expected<void, std::string> {
                          sink(std::as_bytes(bytes));
                          return {};
                        });
}

std::expected<void, std::string> write_streamed(const std::filesystem::path& path,
                                                std::string_view name,
                                                const ExportProducer& produce) {
  // A bare "a.pdf" becomes "./a.pdf", so the target has a parent directory.
  const std::filesystem::path target =
      path.has_parent_path() ? path : std::filesystem::path(".") / path;
  std::error_code ec;
  const auto status = std::filesystem::status(target, ec);
  // A missing target is fine, and so is a link to a regular file, since status follows links. A
  // directory or device is refused before anything is written. If the status can't be read, the
  // write goes ahead and reports its own error.
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    return std::unexpected(std::string("output must name a regular file"));
  base::AtomicWriteOptions options;
  options.temporary_prefix = ".zephyne-project-";
  options.temporary_suffix = ".tmp";
  auto written = base::write_file_atomically_streamed(target, produce, options);
  if (written) return {};
  const base::AtomicWriteError& e = written.error();
  // The producer's message is already worded for the user, so it passes through unchanged; the
  // other stages carry an OS error code.
  if (e.stage == base::AtomicWriteError::Stage::Producer) return std::unexpected(e.message);
  if (e.stage == base::AtomicWriteError::Stage::Rename)
    return std::unexpected(fmt::format("cannot publish {}: {}", name, os_text(e.os_error)));
  return std::unexpected(os_text(e.os_error));
}

std::expected<void, std::string> export_pdf_file(const onset::DrumScore& score,
                                                 const std::filesystem::path& path) {
  const std::filesystem::path target = ensure_extension(path, "pdf");
  // The name is taken after the extension is fixed, so an error shows the file really being
  // written.
  const auto name = export_name(target);
  if (!name) return std::unexpected(name.error());
  // Written a page at a time: the largest score's sheet never sits in memory whole.
  return write_streamed(
      target, *name, [&](const base::ByteSink& sink) -> std::expected<void, std::string> {
        auto written = engrave::write_drum_sheet_pdf(score, [&](std::string_view piece) {
          return sink(std::as_bytes(std::span(piece.data(), piece.size())));
        });
        if (!written) return std::unexpected("drum score export failed: " + written.error());
        return {};
      });
}

std::expected<void, std::string> export_midi_file(const onset::DrumScore& score,
                                                  const std::filesystem::path& path) {
  // Rendering comes before any file work, so a score that can't be expressed in MIDI leaves an
  // existing file untouched.
  auto bytes = render_drum_midi(score);
  if (!bytes) return std::unexpected(bytes.error().text());
  return write_export_file(ensure_extension(path, "mid"), *bytes);
}

}  // namespace zephyne
