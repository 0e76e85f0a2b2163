/*
 * Drives an ADSR law from per-frame gate values and parameter lanes, in binary32 or binary64 as
 * chosen at construction. Gate edges and note starts pick the stage, and the law then yields the
 * level. A checkpoint copy works between adapters holding the same kind of law.
 */
#include <bit>
#include <cstring>
#include <variant>

#include "synth/envelope_node.h"
#include "synth/numeric.h"

namespace synth {
namespace {

AdsrControls first_four(std::span<const float> p) noexcept {
  if (p.size() < 4) invariant_failure("envelope node: parameter index out of range");
  return {p[0], p[1], p[2], p[3]};
}

// Compares bits, not values: an unchanged NaN control counts as equal and does not reconfigure the
// law again.
bool same_bits(const AdsrControls& a, const AdsrControls& b) noexcept {
  return std::memcmp(a.data(), b.data(), sizeof(AdsrControls)) == 0;
}

AdsrLaw make_law(float rate, std::span<const float> p, bool binary64) noexcept {
  AdsrControls c = first_four(p);
  return AdsrLaw(rate, c, binary64);
}

}  // namespace

EnvelopeAdapter::EnvelopeAdapter(float sample_rate, std::span<const float> p,
                                 bool binary64) noexcept
    : law_(make_law(sample_rate, p, binary64)), last_(first_four(p)) {}

void EnvelopeAdapter::update_controls(std::span<const float> p) noexcept {
  const AdsrControls next = first_four(p);
  if (same_bits(next, last_)) return;
  AdsrControls c = next;
  law_.reconfigure(c);
  last_ = next;
}

float EnvelopeAdapter::process_frame(float gate, std::span<const float> p, bool changed) noexcept {
  if (p.size() < 5) invariant_failure("envelope node: parameter index out of range");
  if (changed) update_controls(p);
  // A NaN gate fails this comparison and counts as low.
  const bool high = gate >= 0.5f;
  if (high && !gate_) {
    law_.set_stage(AdsrStage::Attack);
  } else if (!high && gate_ && law_.stage() != AdsrStage::Idle) {
    law_.set_stage(AdsrStage::Release);
  }
  // Stored after both edge tests, which need the previous frame's level.
  gate_ = high;
  return law_.next_level() * p[4];
}

void EnvelopeAdapter::note_start() noexcept {
  law_.set_stage(AdsrStage::Attack);
  // With the gate marked high, a high gate in the next frame is no second attack, while a low one
  // releases.
  gate_ = true;
}

void EnvelopeAdapter::reset() noexcept {
  std::visit([](auto& l) { l.level = 0.0f; }, law_.law);
  if (AdsrLaw64* wide = std::get_if<AdsrLaw64>(&law_.law)) wide->compensation = 0.0;
  law_.set_stage(AdsrStage::Idle);
  gate_ = false;
}

void EnvelopeAdapter::copy_from_checkpoint(const EnvelopeAdapter& other) noexcept {
  if (law_.law.index() != other.law_.law.index()) {
    invariant_failure(
        "internal error: entered unreachable code: checkpoint envelope law is bound by its "
        "Program");
  }
  law_.law = other.law_.law;  // trivially copyable alternatives of the same index
  gate_ = other.gate_;
  last_ = other.last_;
}

}  // namespace synth
