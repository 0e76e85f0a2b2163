/*
 * Turns the chunk level's events into notes, a tempo map and an end tick. `parse_smf` first walks
 * every track for timing, which also proves the events well formed, then refuses unsupported
 * divisions and formats, builds the map and walks each track again for its notes. That order
 * matters, because `extract_tracks` has no way to report an error and just stops at one. The
 * result owns its data, so the file's bytes may go once the import returns.
 */
#include "midi/smf_reader.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/utf8.h"

namespace midi {

namespace {

// One slot per channel and key, indexed channel * 128 + key: key 60 on channel 9 is slot 1212, and
// 1212 / 128 and 1212 % 128 give both back.
constexpr std::size_t kSlots = 16 * 128;

struct Slot {
  bool sounding = false;
  std::uint8_t velocity = 0;
  std::uint64_t start = 0;
};

struct TimeEvents {
  std::vector<Tempo> tempos;
  std::vector<Meter> meters;
  std::uint64_t end_tick = 0;
};

// Walks every event of every track once: the chunk reader's own check, and the
// tempo and time-signature events with their absolute ticks.
std::expected<TimeEvents, std::string> collect_time_events(const SmfChunks& chunks) {
  TimeEvents out;
  for (const SmfTrack& track : chunks.tracks) {
    SmfEventReader reader(track);
    std::uint64_t tick = 0;
    for (;;) {
      auto event = reader.next();
      if (!event) return std::unexpected(event.error());
      if (!*event) break;
      const SmfEvent& e = **event;
      // Deltas add up for every event, including those ignored below; skipping one would shift all
      // later ticks.
      tick += e.delta;
      if (e.status != 0xFF) continue;
      if (e.meta_type == 0x51 && e.data.size() >= 3) {
        const std::uint32_t micros =
            (std::uint32_t{e.data[0]} << 16) | (std::uint32_t{e.data[1]} << 8) | e.data[2];
        // Zero is dropped because a tempo point needs at least 1 microsecond per quarter. The
        // bytes 07 A1 20 give 500,000, or 120 quarters a minute.
        if (micros != 0) out.tempos.push_back(Tempo{tick, micros});
      } else if (e.meta_type == 0x58 && e.data.size() >= 2) {
        const std::uint8_t numerator = e.data[0];
        // The second byte is the power of two of the note value: 6 and 3 mean 6/8. The cap at 7
        // keeps the unit at 128 or less, which fits its byte.
        const unsigned power = std::min<unsigned>(e.data[1], 7);
        // A bar of no beats cannot be counted, so it becomes 4/4 instead of failing the import.
        if (numerator == 0) {
          out.meters.push_back(Meter{tick, 4, 4});
        } else {
          out.meters.push_back(Meter{tick, numerator, static_cast<std::uint8_t>(1u << power)});
        }
      }
    }
    out.end_tick = std::max(out.end_tick, tick);
  }
  return out;
}

}  // namespace

std::vector<ImportedTrack> extract_tracks(const SmfTrack& track) {
  std::array<Slot, kSlots> slots{};
  std::array<std::vector<SmfNote>, 16> notes;
  std::array<std::optional<std::uint8_t>, 16> programs;
  std::vector<std::uint8_t> channel_order;
  std::optional<std::string> name;
  bool sounded = false;

  // Ends the sounding note of a slot at `end` and files it under its channel. Note On and Note Off
  // at one tick give a note of zero length, which is kept.
  auto close = [&](std::size_t index, std::uint64_t end) {
    Slot& slot = slots[index];
    notes[index / 128].push_back(
        SmfNote{slot.start, end, static_cast<std::uint8_t>(index % 128), slot.velocity});
    slot.sounding = false;
  };

  SmfEventReader reader(track);
  std::uint64_t now = 0;
  for (;;) {
    auto event = reader.next();
    if (!event || !*event) break;
    const SmfEvent& e = **event;
    now += e.delta;
    const std::uint8_t kind = e.status & 0xF0u;
    const std::uint8_t channel = e.status & 0x0Fu;
    if (e.status < 0xF0 && (kind == 0x80 || kind == 0x90)) {
      const std::size_t index = channel * 128u + e.data1;
      // A Note On with velocity 0 fails this test and falls through to the release branch, like a
      // Note Off. A release with nothing sounding is ignored.
      if (kind == 0x90 && e.data2 > 0) {
        if (slots[index].sounding) close(index, now);  // a re-struck key ends the note
        slots[index] = Slot{true, e.data2, now};
        sounded = true;
        // Channels are listed by their first struck note, which sets the order of the returned
        // records.
        if (std::find(channel_order.begin(), channel_order.end(), channel) == channel_order.end()) {
          channel_order.push_back(channel);
        }
      } else if (slots[index].sounding) {
        close(index, now);
      }
    } else if (e.status < 0xF0 && kind == 0xC0) {
      // Only the first program is kept, even if it comes after the channel's first notes.
      if (!programs[channel]) programs[channel] = e.data1;
    } else if (e.status == 0xFF && e.meta_type == 0x03 && !name) {
      name = base::utf8_lossy(
          std::string_view(reinterpret_cast<const char*>(e.data.data()), e.data.size()));
    }
  }
  // Keys still held when the track ends are closed at its last tick, so no struck note is lost.
  for (std::size_t index = 0; index < kSlots; ++index) {
    if (slots[index].sounding) close(index, now);
  }

  std::vector<ImportedTrack> out;
  // A track without notes still yields one record, so its name survives; any program it set is
  // left out.
  if (!sounded) {
    out.push_back(ImportedTrack{{}, name, std::nullopt, std::nullopt, false});
    return out;
  }
  for (std::uint8_t channel : channel_order) {
    std::vector<SmfNote>& list = notes[channel];
    auto by_start_then_key = [](const SmfNote& a, const SmfNote& b) {
      return a.start != b.start ? a.start < b.start : a.key < b.key;
    };
    // Notes close in the order they end, which for most files is already the order.
    if (!std::is_sorted(list.begin(), list.end(), by_start_then_key)) {
      std::stable_sort(list.begin(), list.end(), by_start_then_key);
    }
    out.push_back(ImportedTrack{std::move(list), name, channel, programs[channel], channel == 9});
  }
  return out;
}

std::expected<SmfImport, std::string> parse_smf(std::span<const std::uint8_t> bytes) {
  auto chunks = read_smf_chunks(bytes);
  if (!chunks) return std::unexpected("invalid SMF data: " + chunks.error());
  // Runs before the format and division checks, so a damaged file is reported as damaged even if
  // its format is unsupported too.
  auto time = collect_time_events(*chunks);
  if (!time) return std::unexpected("invalid SMF data: " + time.error());
  const SmfHeader& header = chunks->header;
  if (header.format == 2) {
    return std::unexpected(
        "SMF format 2 (sequential independent tracks) is not supported; re-export as format 0 or "
        "1");
  }
  if (header.smpte) {
    return std::unexpected("SMPTE timecode division (" + std::string(smpte_fps_name(header.fps)) +
                           ", " + std::to_string(header.ticks_per_frame) +
                           " subframes) is not supported; only metrical ticks-per-beat files can "
                           "be imported");
  }
  if (header.ticks_per_quarter == 0)
    return std::unexpected("metrical division declares zero ticks per beat");
  // Events were collected track by track and need merging by tick. The sort must be stable: for
  // tempos at one tick the map takes the last, which has to remain the last in file order.
  std::stable_sort(time->tempos.begin(), time->tempos.end(),
                   [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
  std::stable_sort(time->meters.begin(), time->meters.end(),
                   [](const Meter& a, const Meter& b) { return a.tick < b.tick; });
  auto map = TempoMap::create(header.ticks_per_quarter, time->tempos, time->meters);
  if (!map) return std::unexpected(std::string(error_text(map.error())));
  SmfImport result{{}, std::move(*map), time->end_tick};
  for (const SmfTrack& track : chunks->tracks) {
    auto records = extract_tracks(track);
    for (ImportedTrack& record : records) result.tracks.push_back(std::move(record));
  }
  return result;
}

}  // namespace midi
