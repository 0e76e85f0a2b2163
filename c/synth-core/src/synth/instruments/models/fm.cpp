#include "synth/fm.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace synth {
namespace {

float guarded_rate(float rate) noexcept {
  if (!std::isfinite(rate)) return 48000.0f;
  return rate < 8000.0f ? 8000.0f : rate;
}

std::vector<FmVoice> make_voices(float rate, std::uint64_t polyphony, const FmParams& params) {
  const std::uint64_t n = polyphony == 0 ? 1 : std::min<std::uint64_t>(polyphony, 64);
  std::vector<FmVoice> voices;
  voices.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    voices.emplace_back(rate);
    voices.back().take_params(params);
  }
  return voices;
}

}  // namespace

FmModel::FmModel(float sample_rate, std::uint64_t polyphony, const FmParams& params)
    : sample_rate_(guarded_rate(sample_rate)),
      params_(params.sanitized()),
      pool_(make_voices(sample_rate_, polyphony, params_), false),
      level_(OnePoleSmoother::for_level(params_.level, sample_rate_)) {}

void FmModel::note_on(std::uint8_t note, float detune_cents, float velocity) {
  pool_.note_on(note, [&](FmVoice& v) { v.start(note, detune_cents, velocity); });
}

void FmModel::note_off(std::uint8_t note) {
  pool_.note_off(note);
}

void FmModel::release_all() {
  pool_.release_all();
}

void FmModel::stop_all() {
  pool_.clear_holds();
  for (FmVoice& v : pool_.voices()) v.begin_stop_fade();
}

void FmModel::apply_spec(const InstrumentSpec& spec) {
  if (spec.kind != InstrumentKind::Fm) return;
  const FmParams* p = std::get_if<FmParams>(&spec.params);
  if (p == nullptr) return;
  params_ = p->sanitized();
  if (std::isfinite(params_.level)) level_.target = params_.level;
  for (FmVoice& v : pool_.voices()) v.take_params(params_);
}

void FmModel::render(std::span<float> left, std::span<float> right) {
  const std::size_t n = std::min(left.size(), right.size());
  if (n == 0) return;
  if (is_idle()) {
    level_.advance(static_cast<std::uint32_t>(std::min<std::size_t>(n, 0xffffffffu)));
    return;
  }
  for (std::size_t done = 0; done < n;) {
    const std::size_t count = std::min(kPiece, n - done);
    std::fill_n(scratch_left_.begin(), count, 0.0f);
    std::fill_n(scratch_right_.begin(), count, 0.0f);
    const std::span<float> sl(scratch_left_.data(), count);
    const std::span<float> sr(scratch_right_.data(), count);
    for (FmVoice& v : pool_.voices()) {
      if (v.sounding()) v.render(sl, sr);
    }
    for (std::size_t j = 0; j < count; ++j) {
      level_.value = level_.value + (level_.target - level_.value) * level_.coeff;
      left[done + j] += scratch_left_[j] * level_.value;
      right[done + j] += scratch_right_[j] * level_.value;
    }
    done += count;
  }
}

bool FmModel::is_idle() const {
  return active_voice_count() == 0;
}

std::uint32_t FmModel::active_voice_count() const {
  std::uint32_t count = 0;
  for (const FmVoice& v : pool_.voices()) count += v.sounding() ? 1 : 0;
  return count;
}

bool FmModel::is_note_active(std::uint8_t note) const {
  return pool_.is_note_active(note);
}

void FmModel::reset() {
  pool_.clear();
  for (FmVoice& v : pool_.voices()) v.restore();
  if (std::isfinite(params_.level)) {
    level_.value = params_.level;
    level_.target = params_.level;
  }
}

}  // namespace synth
