#include "zephyne/service/preview_synth.h"

#include <algorithm>
#include <cmath>

#include "onset/drum_score.h"
#include "onset/gm_drum_map.h"
#include "zephyne/infra/drum_synth.h"

namespace zephyne {

using onset::Articulation;
using onset::DrumPiece;

namespace {

struct BankEntry {
  DrumPiece piece;
  Articulation articulation;
};
constexpr std::array<BankEntry, PreviewSynth::kBankSize> kBank{{
    {DrumPiece::kick, Articulation::normal},
    {DrumPiece::snare, Articulation::normal},
    {DrumPiece::closed_hat, Articulation::normal},
    {DrumPiece::open_hat, Articulation::normal},
    {DrumPiece::pedal_hat, Articulation::normal},
    {DrumPiece::ride, Articulation::normal},
    {DrumPiece::crash, Articulation::normal},
    {DrumPiece::high_tom, Articulation::normal},
    {DrumPiece::mid_tom, Articulation::normal},
    {DrumPiece::low_tom, Articulation::normal},
    {DrumPiece::snare, Articulation::rimshot},
    {DrumPiece::ride, Articulation::bell},
}};
constexpr std::size_t kOpenHatIndex = 3;
constexpr std::size_t kSnareIndex = 1;

// The bank entry of every key, by the one General MIDI table: the entry of the key's
// hit (every hit the table gives has one).
constexpr std::size_t kKeyCount = 256;
constexpr std::array<std::uint8_t, kKeyCount> kBankOfKey = [] {
  std::array<std::uint8_t, kKeyCount> table{};
  for (std::size_t key = 0; key < table.size(); ++key) {
    const onset::DrumKeyHit hit = onset::hit_for_drum_key(static_cast<std::uint8_t>(key));
    table[key] = kSnareIndex;
    for (std::size_t i = 0; i < kBank.size(); ++i)
      if (kBank[i].piece == hit.piece && kBank[i].articulation == hit.articulation)
        table[key] = static_cast<std::uint8_t>(i);
  }
  return table;
}();
constexpr std::uint8_t kBankVelocity = 118;
// The voices' sum never leaves this peak: one sample is at most 0.94, but a kick,
// a crash and a hat struck together reach 1.75 at full level. Kept a little under
// 1.0 so that rounding in the gain cannot carry a sample past full scale.
constexpr float kCeiling = 0.99f;
// Seconds for the limiter's gain to come back most of the way (1 - 1/e) after a
// peak; the attack is instant, so nothing ever passes the ceiling.
constexpr double kReleaseSeconds = 0.06;

}  // namespace

std::size_t preview_bank_index(std::uint8_t note) noexcept {
  return kBankOfKey[note];
}

PreviewSynth::PreviewSynth(std::uint32_t rate) {
  set_rate(rate);
}

void PreviewSynth::set_rate(std::uint32_t rate) {
  rate = std::clamp<std::uint32_t>(rate, 8000, 384000);
  if (rate == rate_ && bank_.size() == kBankSize) return;
  silence();
  rate_ = rate;
  release_step_ = static_cast<float>(-std::expm1(-1.0 / (kReleaseSeconds * rate)));
  bank_.clear();
  bank_.reserve(kBankSize);
  for (const BankEntry& e : kBank)
    bank_.push_back(audition_hit(e.piece, e.articulation, kBankVelocity, rate).samples);
}

void PreviewSynth::note_on(std::uint8_t note, std::uint8_t velocity) noexcept {
  if (bank_.size() < kBankSize) return;
  const std::size_t index = preview_bank_index(note);
  if (note == 42 || note == 44)
    for (Voice& v : voices_)
      if (v.active && v.bank_index == kOpenHatIndex) v.active = false;
  const std::uint8_t vel = velocity == 0 ? std::uint8_t{1} : std::min<std::uint8_t>(velocity, 127);
  const float gain = std::pow(static_cast<float>(vel) / 127.0f, 0.85f);
  Voice* voice = nullptr;
  for (Voice& v : voices_)
    if (!v.active) {
      voice = &v;
      break;
    }
  if (voice == nullptr) voice = &voices_[counter_++ % kVoices];
  *voice = {index, 0, gain, true};
}

void PreviewSynth::render(std::span<float> left, std::span<float> right, float level) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  if (n == 0 || !(level > 0.0001f) || bank_.size() < kBankSize) return;
  if (std::none_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.active; })) {
    limiter_gain_ = 1.0f;
    return;
  }
  // Frame by frame: the limiter needs the whole sum of a frame before it adds it.
  for (std::size_t j = 0; j < n; ++j) {
    float l = 0.0f;
    float r = 0.0f;
    for (Voice& v : voices_) {
      if (!v.active) continue;
      const std::vector<float>& sample = bank_[v.bank_index];
      l += sample[2 * v.position] * v.gain;
      r += sample[2 * v.position + 1] * v.gain;
      if (++v.position >= sample.size() / 2) v.active = false;
    }
    l *= level;
    r *= level;
    const float peak = std::max(std::abs(l), std::abs(r));
    const float allowed = peak > kCeiling ? kCeiling / peak : 1.0f;
    float released = limiter_gain_ + (1.0f - limiter_gain_) * release_step_;
    // In floats the gain would stall a few ulps under 1 for ever; snap it open.
    if (released > 0.9999f) released = 1.0f;
    limiter_gain_ = std::min(allowed, released);
    left[j] += l * limiter_gain_;
    right[j] += r * limiter_gain_;
  }
}

void PreviewSynth::silence() noexcept {
  for (Voice& v : voices_) v.active = false;
  counter_ = 0;
  limiter_gain_ = 1.0f;
}

}  // namespace zephyne
