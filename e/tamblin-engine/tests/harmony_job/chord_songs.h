#pragma once
// A C, G, Am, F song written with sox, decoded by the engine's own loader, and
// how much of it a chord timeline labels right.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tamblin/chord_timeline_event.h"

namespace harmony_test {

inline constexpr float kChordSeconds = 2.4f;

struct SongChord {
  const char* root;  // the session's root name
  bool minor;
  const char* tones;  // sox note names: three chord tones, then the bass root
};
inline constexpr std::array<SongChord, 4> kSongChords = {{
    {"C", false, "C4 E4 G4 C2"},
    {"G", false, "G3 B3 D4 G2"},
    {"A", true, "A3 C4 E4 A2"},
    {"F", false, "F3 A3 C4 F2"},
}};

inline bool sox(const std::string& arguments) {
  return std::system(("sox " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string quoted(const std::filesystem::path& p) {
  return "'" + p.string() + "'";
}

// The song as 16-bit stereo at 44.1 kHz (both channels alike): every chord's
// three tones struck once in `tone` ("pluck" decays like a piano or a guitar,
// "sine" sustains) over a sine root two octaves down, 2.4 s per chord.
inline std::filesystem::path write_chord_song(const std::filesystem::path& folder,
                                              const std::string& tone) {
  std::string parts;
  for (std::size_t i = 0; i < kSongChords.size(); ++i) {
    std::string notes = kSongChords[i].tones;
    const std::string bass = notes.substr(notes.rfind(' ') + 1);
    notes.resize(notes.rfind(' '));
    std::string synth;
    for (std::size_t from = 0; from < notes.size();) {
      const std::size_t to = std::min(notes.find(' ', from), notes.size());
      synth += " " + tone + " " + notes.substr(from, to - from);
      from = to + 1;
    }
    const auto part = folder / (tone + "-" + std::to_string(i) + ".wav");
    EXPECT_TRUE(sox("-n -r 44100 -c 4 " + quoted(part) + " synth 2.4" + synth + " sine " + bass +
                    " remix 1,2,3,4"));
    parts += " " + quoted(part);
  }
  const auto song = folder / (tone + "-44100-stereo.wav");
  EXPECT_TRUE(sox(parts + " -b 16 -c 2 " + quoted(song) + " gain -n -6"));
  return song;
}

// A copy of the song at another rate and channel count, as a user's copy would be.
inline std::filesystem::path converted_copy(const std::filesystem::path& song, std::uint32_t rate,
                                            int channels) {
  auto copy = song;
  copy.replace_filename(song.stem().string() + "-" + std::to_string(rate) + "-" +
                        std::to_string(channels) + ".wav");
  EXPECT_TRUE(sox(quoted(song) + " -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                  " " + quoted(copy)));
  return copy;
}

inline bool is_minor_quality(const std::string& quality) {
  return quality.starts_with("m") && !quality.starts_with("maj");
}

// Seconds in which the timeline names the right root with the right third.
inline float correctly_labelled_seconds(const std::vector<tamblin::ChordTimelineEvent>& events) {
  float seconds = 0.0f;
  for (const auto& e : events) {
    if (!e.root || !e.endTimestamp) continue;
    for (std::size_t i = 0; i < kSongChords.size(); ++i) {
      const SongChord& c = kSongChords[i];
      if (*e.root != c.root || is_minor_quality(e.quality.value_or("")) != c.minor) continue;
      const float start = static_cast<float>(i) * kChordSeconds;
      const float overlap =
          std::min(*e.endTimestamp, start + kChordSeconds) - std::max(e.timestamp, start);
      seconds += std::max(overlap, 0.0f);
    }
  }
  return seconds;
}

}  // namespace harmony_test
