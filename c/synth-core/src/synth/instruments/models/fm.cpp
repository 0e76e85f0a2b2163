/*
 * Runs a pool of FM voices behind one smoothed output level. Parameters are sanitized here before
 * they reach the voices, and the voices add their sound to both channels. apply_spec() lets the
 * level glide to its new value, whereas reset() restores the voices and snaps it.
 */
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
    // The voice constructor takes only a rate and starts on default parameters, so the real ones
    // are applied afterwards.
    voices.back().take_params(params);
  }
  return voices;
}

}  // namespace

FmModel::FmModel(float sample_rate, std::uint64_t polyphony, const FmParams& params)
    : PooledModel(make_voices(guarded_rate(sample_rate), polyphony, params.sanitized()), false,
                  OnePoleSmoother::for_level(params.sanitized().level, guarded_rate(sample_rate))),
      sample_rate_(guarded_rate(sample_rate)),
      params_(params.sanitized()) {}

void FmModel::stop_all() {
  pool_.clear_holds();
  // Idle voices need no check here, because begin_stop_fade() ignores them.
  for (FmVoice& v : pool_.voices()) v.begin_stop_fade();
}

void FmModel::apply_spec(const InstrumentSpec& spec) {
  // The kind and the variant's content must both match, or the spec is ignored.
  if (spec.kind != InstrumentKind::Fm) return;
  const FmParams* p = std::get_if<FmParams>(&spec.params);
  if (p == nullptr) return;
  params_ = p->sanitized();
  if (std::isfinite(params_.level)) level_.target = params_.level;
  for (FmVoice& v : pool_.voices()) v.take_params(params_);
}

void FmModel::render(std::span<float> left, std::span<float> right) {
  render_with_level<false>(left, right, [](FmVoice& v, std::span<float> l, std::span<float> r) {
    if (v.sounding()) v.render(l, r);
  });
}

void FmModel::reset() {
  restore_voices([](FmVoice& v) { v.restore(); });
  snap_level(params_.level);
}

}  // namespace synth
