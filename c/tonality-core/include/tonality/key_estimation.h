#pragma once
// Key of a song and its changes over time: overlapping windows scored against the
// 24 major and minor keys, smoothed by a Viterbi pass, merged into key segments.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "harmony/pitch_class.h"

namespace tonality {

enum class KeyMode : std::uint8_t { Major = 0, Minor = 1, None = 2 };

// Pitch-class weights of a time range (index = pitch class), the strength of the
// range's evidence and how much of it is present; built by the caller.
struct KeyProfile {
  std::array<float, 12> weights{};
  float strength = 0.0f;
  float coverage = 0.0f;
};

// A window's candidate (start = end = 0) or a key segment (real times, seconds).
struct KeySegment {
  std::string label;
  float start = 0.0f;
  float end = 0.0f;
  float confidence = 0.0f;
  KeyMode mode = KeyMode::None;
  harmony::PitchClass tonic = 0;  // 0 when mode is None
  bool operator==(const KeySegment&) const = default;
};
using KeyCandidate = KeySegment;

struct KeyEstimate {
  std::string label;
  float confidence = 0.0f;
  KeyMode mode = KeyMode::None;
  harmony::PitchClass tonic = 0;
  static KeyEstimate none(std::string label) { return {std::move(label), 0.0f, KeyMode::None, 0}; }
  bool operator==(const KeyEstimate&) const = default;
};

struct KeyAnalysis {
  KeyEstimate key;
  std::vector<KeySegment> segments;  // in time order
};

struct KeyConfig {
  float window_length = 4.0f;           // seconds, held in 4 .. 12
  float min_coverage = 0.005f;          // windows below it carry no key
  float min_segment_confidence = 0.1f;  // weaker segments lose their key
};

// What the analysis reads of a song: its duration and the key profiles of a time
// range and of the whole song.
class KeyProfileSource {
 public:
  virtual ~KeyProfileSource() = default;
  virtual float duration() const = 0;  // seconds
  virtual KeyProfile profile(float start, float end) const = 0;
  virtual KeyProfile whole_song_profile() const = 0;
};

// Fit of a profile to a key; 0 for KeyMode::None. [any thread]
float key_score(const KeyProfile& profile, harmony::PitchClass tonic, KeyMode mode) noexcept;

// The best of the 24 keys of one profile. [any thread]
KeyEstimate key_from_profile(const KeyProfile& profile, const std::string& label);

// (start, end) windows in seconds covering the song. [any thread]
std::vector<std::pair<float, float>> make_key_windows(float duration, float window_length);

// The 24 keys (tonic 0 major, tonic 0 minor, ... tonic 11 minor) and then no key,
// or a lone no-key candidate for a window without evidence. [any thread]
std::vector<KeyCandidate> key_candidates_for_window(const KeyProfile& profile,
                                                    const KeyConfig& config,
                                                    const std::string& label);

// One chosen index per window. [any thread]
std::vector<std::size_t> decode_key_sequence(std::span<const std::vector<KeyCandidate>> windows);

// Consecutive windows of one key become one segment. [any thread]
std::vector<KeySegment> merge_key_segments(std::span<const std::pair<float, float>> windows,
                                           std::span<const std::vector<KeyCandidate>> candidates,
                                           std::span<const std::size_t> path,
                                           const std::string& label);

// The key that covers most confident time, or nothing. [any thread]
std::optional<KeyEstimate> key_from_segments(std::span<const KeySegment> segments);

// Key segments and song key. [worker]
KeyAnalysis analyze_key(const KeyProfileSource& input, const KeyConfig& config,
                        const std::string& label);

}  // namespace tonality
