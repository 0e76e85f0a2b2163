/*
 * Builds MIDI files as byte vectors from raw event bytes. Chunk lengths are computed from the
 * bodies, but the event bytes themselves go in unchecked, so a test can also build malformed
 * tracks.
 */
#pragma once
// Hand-made Standard MIDI File bytes for the reader's tests.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace midi::test {

using Bytes = std::vector<std::uint8_t>;

inline void put32(Bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// The id is copied as it is, so it has to be four characters long to form a valid chunk.
inline Bytes chunk(std::string_view id, const Bytes& body) {
  Bytes out(id.begin(), id.end());
  put32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The track count is written as given and may differ from the chunks that follow.
inline Bytes header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
  return chunk(
      "MThd", Bytes{static_cast<std::uint8_t>(format >> 8), static_cast<std::uint8_t>(format),
                    static_cast<std::uint8_t>(tracks >> 8), static_cast<std::uint8_t>(tracks),
                    static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)});
}

// A file of the given track bodies (raw event bytes each).
inline Bytes smf(std::uint16_t format, std::uint16_t division,
                 std::initializer_list<Bytes> tracks) {
  Bytes out = header(format, static_cast<std::uint16_t>(tracks.size()), division);
  for (const Bytes& t : tracks) {
    Bytes c = chunk("MTrk", t);
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The delta is a single byte, so it must stay below 0x80; a higher value would announce another
// delta byte.
inline Bytes end_of_track(std::uint8_t delta = 0) {
  return {delta, 0xFF, 0x2F, 0x00};
}

// RIFF sizes are little-endian, unlike those of MIDI. An odd body gets a pad byte that the data
// size leaves out but the outer size includes: 3 bytes give a data size of 3 and a RIFF size of
// 16.
inline Bytes riff_wrapped(const Bytes& smf_bytes) {
  auto le = [](Bytes& out, std::uint32_t v) {
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<std::uint8_t>(v >> s));
  };
  Bytes data = {'d', 'a', 't', 'a'};
  le(data, static_cast<std::uint32_t>(smf_bytes.size()));
  data.insert(data.end(), smf_bytes.begin(), smf_bytes.end());
  if (smf_bytes.size() % 2) data.push_back(0);
  Bytes out = {'R', 'I', 'F', 'F'};
  le(out, static_cast<std::uint32_t>(data.size() + 4));
  out.insert(out.end(), {'R', 'M', 'I', 'D'});
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace midi::test
