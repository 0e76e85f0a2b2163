/*
 * Adds tanh-distorted, shelf-filtered signal to the dry block in place. process() updates the
 * targets and cuts the block into pieces that fit the scratch, and process_piece() builds the wet
 * signal there while the block still holds the dry one.
 */
#include "fx/exciter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "fx/setting_rules.h"

namespace fx {

Exciter::Exciter(float sample_rate, OversampleFactor factor)
    : rate_(sanitized_rate(sample_rate, 8000.0f)),
      oversampler_(factor),
      c_(one_pole_coefficient(0.015f * rate_)) {}

void Exciter::prepare(std::size_t n) noexcept {
  grow(n);
  oversampler_.prepare(n);
}

void Exciter::grow(std::size_t n) noexcept {
  // The method is noexcept, so an escaping exception would end the program. A failed resize leaves
  // the old scratch usable.
  try {
    if (scratch_.size() < n) scratch_.resize(n, 0.0f);
  } catch (const std::bad_alloc&) {
    // Blocks are then worked in pieces of the scratch that exists.
  }
}

void Exciter::process(std::span<float> block, float drive, float mix, float shelf_amount) noexcept {
  if (std::isfinite(drive)) drive_.target = drive;
  if (std::isfinite(mix)) mix_.target = mix;
  shelf_.retune(
      Biquad::high_shelf(std::min(0.45f * rate_, 3600.0f), 10.0f * shelf_amount, rate_, 0.707f));
  // Comes after the targets are stored, so an empty block still updates drive, mix and shelf.
  if (block.empty()) return;
  if (scratch_.size() < block.size()) grow(block.size());  // only when larger than prepared
  const std::size_t piece = scratch_.size();
  if (piece == 0) {  // no memory at all: silence rather than a crash
    std::fill(block.begin(), block.end(), 0.0f);
    return;
  }
  // With a scratch of 256, a block of 1000 is worked as 256, 256, 256 and 232.
  for (std::size_t at = 0; at < block.size(); at += piece)
    process_piece(block.subspan(at, std::min(piece, block.size() - at)));
}

void Exciter::process_piece(std::span<float> block) noexcept {
  const std::size_t n = block.size();
  const auto steps = static_cast<float>(std::min<std::size_t>(n, 0x7fffffff));
  // Drive glides once per piece in closed form, so g is constant within it: 1 at drive 0, 9 at
  // drive 1.
  drive_.current = drive_.target + (drive_.current - drive_.target) * std::pow(1.0f - c_, steps);
  const float g = 1.0f + 8.0f * drive_.current;

  const std::span<float> wet(scratch_.data(), n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(block[i])) block[i] = 0.0f;
    wet[i] = shelf_.process(block[i]);
  }
  oversampler_.process(wet, [g](std::span<float> raised) noexcept {
    for (float& v : raised) v = 0.45f * std::tanh(g * v);
  });
  for (std::size_t i = 0; i < n; ++i) {
    mix_.current += (mix_.target - mix_.current) * c_;
    const float x = block[i];
    const float m = mix_.current;
    // Equals x + m * wet, so the dry signal stays at full level: x = 0.5, wet = 0.2 and m = 0.5
    // give 0.6.
    block[i] = std::clamp((x + wet[i]) * m + (1.0f - m) * x, -1.0f, 1.0f);
  }
}

void Exciter::reset(float drive, float mix) noexcept {
  oversampler_.reset();
  shelf_.reset();
  std::fill(scratch_.begin(), scratch_.end(), 0.0f);
  if (std::isfinite(drive)) drive_.current = drive_.target = drive;
  if (std::isfinite(mix)) mix_.current = mix_.target = mix;
}

}  // namespace fx
