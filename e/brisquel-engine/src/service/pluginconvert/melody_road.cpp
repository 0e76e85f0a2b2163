#include "brisquel/service/pluginconvert/melody_road.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace brisquel {
namespace {

constexpr float kNoLevel = 0.0045f;
constexpr double kMinNoteSeconds = 0.06;
constexpr double kPeakShare = 0.9;

std::string cancelled() { return "Cancelled"; }

float rms(std::span<const float> x) {
  if (x.empty()) return 0.0f;
  double sum = 0.0;
  for (float v : x) sum += static_cast<double>(v) * v;
  return static_cast<float>(std::sqrt(sum / static_cast<double>(x.size())));
}

}  // namespace

std::vector<std::uint8_t> gate_mask(std::span<const float> levels, float threshold) {
  std::vector<std::uint8_t> mask(levels.size(), 0);
  int hold = 0;
  bool open = false;
  for (std::size_t f = 0; f < levels.size(); ++f) {
    const float level = levels[f];
    bool frame_open = false;
    if (level >= threshold) {
      hold = 10;
      frame_open = true;
    } else if (!open) {
      frame_open = false;
    } else if (level >= 0.55f * threshold) {
      hold = 5;
      frame_open = true;
    } else if (hold == 0) {
      open = false;
    } else {
      --hold;
      frame_open = true;
    }
    if (frame_open) {
      for (std::size_t k = f >= 2 ? f - 2 : 0; k <= f; ++k) mask[k] = 1;
      open = true;
    }
  }

  return mask;
}

std::expected<std::optional<GatedSignal>, std::string> noise_gate(std::span<const float> audio,
                                                                  std::uint32_t rate,
                                                                  const pcm::CancelToken& cancel) {
  const std::size_t n = audio.size();
  const std::size_t w = std::max<std::size_t>(rate / 20, 64);
  const std::size_t h = w / 2;
  std::vector<float> levels;
  levels.reserve(n / h + 1);
  for (std::size_t start = 0, f = 0; start < n; start += h, ++f) {
    if (f % 256 == 0 && cancel.is_cancelled()) return std::unexpected(cancelled());
    levels.push_back(rms(audio.subspan(start, std::min(start + w, n) - start)));
  }
  if (levels.empty()) return std::optional<GatedSignal>{};
  std::vector<float> sorted = levels;
  std::sort(sorted.begin(), sorted.end());
  const auto at = static_cast<std::size_t>(std::round(static_cast<double>(sorted.size() - 1) * 0.98));
  const float p98 = sorted[at];
  if (p98 < kNoLevel) return std::optional<GatedSignal>{};

  GatedSignal out;
  out.gate_threshold = std::max(0.045f * p98, 0.0055f);
  const float threshold = out.gate_threshold;
  const std::vector<std::uint8_t> mask = gate_mask(levels, threshold);

  const double attack = 1.0 / std::max(0.01 * rate, 1.0);
  const double release = 1.0 / std::max(0.07 * rate, 1.0);
  out.samples.resize(n);
  double gain = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 65'536 == 0 && cancel.is_cancelled()) return std::unexpected(cancelled());
    const bool target = mask[std::min(i / h, levels.size() - 1)] != 0;
    gain = target ? std::min(gain + attack, 1.0) : std::max(gain - release, 0.0);
    out.samples[i] = gain > 0.0001 ? static_cast<float>(audio[i] * gain) : 0.0f;
  }
  return std::optional<GatedSignal>(std::move(out));
}

bool onset_has_energy(std::span<const float> gated, std::uint32_t rate, double start_s,
                      float level) {
  const double r = static_cast<double>(rate);
  const double from = std::floor(std::max(start_s - 0.015, 0.0) * r);
  const double to = std::min(std::ceil(std::max(start_s + 0.09, 0.0) * r),
                             static_cast<double>(gated.size()));
  if (!(from < static_cast<double>(gated.size())) || !(from < to)) return false;
  const auto a = static_cast<std::size_t>(from);
  const auto b = static_cast<std::size_t>(to);
  double sum = 0.0;
  for (std::size_t i = a; i < b; ++i) sum += static_cast<double>(gated[i]) * gated[i];
  return level <= std::sqrt(sum / static_cast<double>(b - a));
}

std::vector<MidiNote> keep_notes_with_onset(std::vector<MidiNote> notes, const GatedSignal& gated,
                                            std::uint32_t rate) {
  const float level = 0.65f * gated.gate_threshold;
  std::erase_if(notes, [&](const MidiNote& n) {
    return !onset_has_energy(gated.samples, rate, n.startS, level);
  });
  return notes;
}

std::expected<std::vector<MidiNote>, std::string> direct_pitch_notes(
    std::span<const float> s, std::uint32_t rate, const pcm::CancelToken& cancel) {
  const double r = std::max<double>(rate, 8000.0);
  const auto lo = static_cast<std::size_t>(std::round(r / 1200.0));
  const std::size_t m = std::clamp<std::size_t>(rate / 20, 256, 2048);
  const std::size_t hi = std::min<std::size_t>(m - 1, static_cast<std::size_t>(std::round(r / 65.0)));
  const std::size_t hop = m / 2;
  std::vector<MidiNote> notes;
  if (s.size() < m || lo >= hi) return notes;

  const double hop_time = static_cast<double>(hop) / r;
  struct Running {
    double start = 0.0, end = 0.0;
    std::uint8_t pitch = 0, velocity = 0;
  };
  std::optional<Running> running;
  std::vector<double> correlation(hi + 1, 0.0);
  auto emit = [&] {
    if (running && running->end - running->start >= kMinNoteSeconds) {
      MidiNote n;
      n.id = notes.size() + 1;
      n.startS = running->start;
      n.endS = running->end;
      n.midiPitch = running->pitch;
      n.velocity = running->velocity;
      notes.push_back(std::move(n));
    }
    running.reset();
  };

  for (std::size_t start = 0, f = 0; start + m <= s.size(); start += hop, ++f) {
    if (f % 32 == 0 && cancel.is_cancelled()) return std::unexpected(cancelled());
    const std::span<const float> x = s.subspan(start, m);
    const float level = rms(x);
    bool voiced = false;
    std::uint8_t pitch = 0, velocity = 0;
    if (level >= 0.015f) {
      double best = 0.0;
      std::size_t best_lag = 0;
      for (std::size_t lag = lo; lag <= hi; ++lag) {
        double num = 0.0, energy = 0.0;
        for (std::size_t k = 0; k + lag < m; ++k) {
          num += static_cast<double>(x[k]) * x[k + lag];
          energy += static_cast<double>(x[k]) * x[k];
        }
        const double corr = energy <= 0.000001 ? 0.0 : num / energy;
        correlation[lag] = corr;
        if (corr > best) {
          best = corr;
          best_lag = lag;
        }
      }
      // Every multiple of the period correlates almost as well as the period
      // itself, and a rising note even better: take the first peak that comes
      // close to the best one, so a note is not read octaves too low.
      if (best_lag != 0) {
        for (std::size_t lag = lo; lag < best_lag; ++lag) {
          if (correlation[lag] >= best * kPeakShare) {
            while (lag < best_lag && correlation[lag + 1] > correlation[lag]) ++lag;
            best = correlation[lag];
            best_lag = lag;
            break;
          }
        }
      }
      if (best_lag != 0 && best > 0.55) {
        voiced = true;
        const double midi = std::round(12.0 * std::log2(r / static_cast<double>(best_lag) / 440.0) + 69.0);
        pitch = static_cast<std::uint8_t>(std::clamp(midi, 24.0, 108.0));
        velocity = static_cast<std::uint8_t>(
            std::clamp(std::round(static_cast<double>(level) * 240.0), 48.0, 122.0));
      }
    }
    const double time = static_cast<double>(start) / r;
    if (voiced && running && running->pitch == pitch) {
      running->end = time + hop_time;
      running->velocity = std::max(running->velocity, velocity);
      continue;
    }
    emit();
    if (voiced) running = Running{time, time + hop_time, pitch, velocity};
  }
  emit();
  return notes;
}

std::string source_fingerprint(double duration_s) {
  char text[64];
  std::snprintf(text, sizeof text, "plugin-%.3f", duration_s);
  return text;
}

}  // namespace brisquel
