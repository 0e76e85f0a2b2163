#pragma once
// The companion chain's per-channel equalizer: peaking bands, then optional
// low shelf, high shelf, high-pass and low-pass sections.

#include <array>
#include <vector>

#include "fx/biquad.h"

namespace fx {

// The companion chain's tone settings (Hz, dB).
struct ToneSettings {
  float low_cut_hz = 20.0f;
  float high_cut_hz = 20000.0f;
  float low_shelf_hz = 160.0f;
  float low_shelf_db = 0.0f;
  float mid_hz = 1000.0f;
  float mid_db = 0.0f;
  float mid_q = 1.0f;
  float high_shelf_hz = 7500.0f;
  float high_shelf_db = 0.0f;
};

class ToneEqualizer {
 public:
  // No bands and every section off: passes the signal unchanged.
  ToneEqualizer() = default;

  // Each setter switches its section on, designs it and clears its memory. [any thread]
  void set_high_pass(float frequency_hz, float sample_rate, float q) noexcept;
  void set_low_pass(float frequency_hz, float sample_rate, float q) noexcept;
  void set_low_shelf(float frequency_hz, float gain_db, float sample_rate, float q) noexcept;
  void set_high_shelf(float frequency_hz, float gain_db, float sample_rate, float q) noexcept;
  // Appends a peaking band; allocates (should memory run out, the band is left
  // out). [any thread] but the audio thread
  void add_peak(float frequency_hz, float gain_db, float sample_rate, float q) noexcept;

  // Peaks in order, then low shelf, high shelf, high-pass, low-pass. [audio thread]
  float process(float x) noexcept {
    for (Biquad& peak : peaks_) x = peak.process(x);
    if (low_shelf_.enabled) x = low_shelf_.biquad.process(x);
    if (high_shelf_.enabled) x = high_shelf_.biquad.process(x);
    if (high_pass_.enabled) x = high_pass_.biquad.process(x);
    if (low_pass_.enabled) x = low_pass_.biquad.process(x);
    return x;
  }

  // Clears every memory; coefficients stay. [audio thread]
  void reset() noexcept;

  struct Section {
    bool enabled = false;
    Biquad biquad;
  };
  const std::vector<Biquad>& peaks() const noexcept { return peaks_; }
  const Section& low_shelf() const noexcept { return low_shelf_; }
  const Section& high_shelf() const noexcept { return high_shelf_; }
  const Section& high_pass() const noexcept { return high_pass_; }
  const Section& low_pass() const noexcept { return low_pass_; }

 private:
  friend ToneEqualizer build_tone_equalizer(const ToneSettings&, float) noexcept;
  std::vector<Biquad> peaks_;
  Section low_shelf_, high_shelf_, high_pass_, low_pass_;
};

// One channel's equalizer for the chain at `sample_rate` (raised to 8000; NaN or
// infinite counts as 48000): high-pass at the low cut clamped to 20 .. 0.225 r, low-pass
// at the high cut clamped to 400 .. 0.45 r, low shelf at 40 .. 600 Hz, one peak
// at 120 .. 0.315 r with Q at least 0.4, high shelf at 1200 .. 0.405 r; Q 0.707
// elsewhere. A NaN setting leaves its section the identity. Allocates (should
// memory run out, the peak is left out). [any thread] but the audio thread
ToneEqualizer build_tone_equalizer(const ToneSettings& settings, float sample_rate) noexcept;

// The same five sections without the band list, in the order high-pass,
// low-pass, low shelf, bell, high shelf, with cleared memories. [any thread]
std::array<Biquad, 5> design_tone_sections(const ToneSettings& settings,
                                           float sample_rate) noexcept;

// The chain's equalizer as five fixed sections, so a settings change on the
// audio thread redesigns them in place instead of building a band list. Runs
// them in the equalizer's order (bell, low shelf, high shelf, high-pass,
// low-pass), so its output equals `build_tone_equalizer`'s bit for bit.
class BiquadCascade {
 public:
  // Five identity sections.
  BiquadCascade() = default;

  // Takes `design_tone_sections`'s five sections, memories cleared. [audio thread]
  void set_sections(const std::array<Biquad, 5>& sections) noexcept {
    sections_ = sections;
    reset();
  }
  float process(float x) noexcept {  // [audio thread]
    x = sections_[3].process(x);
    x = sections_[2].process(x);
    x = sections_[4].process(x);
    x = sections_[0].process(x);
    return sections_[1].process(x);
  }
  // Clears every memory; coefficients stay. [audio thread]
  void reset() noexcept {
    for (Biquad& s : sections_) s.reset();
  }
  const std::array<Biquad, 5>& sections() const noexcept { return sections_; }

 private:
  std::array<Biquad, 5> sections_{};
};

}  // namespace fx
