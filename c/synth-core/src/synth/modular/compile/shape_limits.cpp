/*
 * Checks that node shapes, comb histories, voice settings and master controls stay inside fixed
 * limits, and returns a readable error when they do not. Comb nodes are sized by comb_layout,
 * which both the check of a single node and the budget over a whole patch use. The functions keep
 * no state, and they report the first violation they meet.
 */
#include "synth/shape_limits.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "synth/numeric.h"

namespace synth {

namespace {

// Both bounds are inclusive, and the message spells them out, so a changed bound needs a changed
// text.
struct SizeRange {
  std::uint8_t low;
  std::uint8_t high;
  const char* message;
};

// nullopt means that the kind has no size limit here, not that its size is invalid.
std::optional<SizeRange> size_range(NodeKindCode code) {
  switch (code) {
    case NodeKindCode::Unison:
      return SizeRange{1, 16, "unison source requires 1..=16 oscillators"};
    case NodeKindCode::Additive:
    case NodeKindCode::SpectralMorph:
      return SizeRange{1, 64, "additive source requires 1..=64 partials"};
    case NodeKindCode::ColoredNoise:
    case NodeKindCode::PhysicalNoise:
      return SizeRange{1, 32, "colored noise requires 1..=32 spectrum sections"};
    case NodeKindCode::SampleHoldBank:
      return SizeRange{1, 32, "sample/hold bank requires 1..=32 channels"};
    case NodeKindCode::TriggerDelay:
      return SizeRange{1, 32, "trigger delay requires 1..=32 channels"};
    case NodeKindCode::SequentialSwitch:
      return SizeRange{1, 16, "sequential switch requires 1..=16 channels"};
    case NodeKindCode::ControlSequencer:
      return SizeRange{1, 32, "control sequencer requires 1..=32 steps"};
    case NodeKindCode::FunctionGenerator:
      return SizeRange{1, 64, "function generator requires 1..=64 segments"};
    case NodeKindCode::Granular:
      return SizeRange{1, 64, "granular source requires 1..=64 grains"};
    default:
      return std::nullopt;
  }
}

// Up to 256 ports per direction keeps port indices within 0 to 255. A fallback must name an
// earlier input: input 2 may fall back to 0 or 1, but not to itself or to 3. This rules out cycles
// and lets fallbacks be resolved in one forward pass.
bool catalogs_addressable(const NodeKind& kind) {
  const auto inputs = kind.input_ports();
  if (inputs.size() > 256 || kind.output_ports().size() > 256) return false;
  for (std::size_t index = 0; index < inputs.size(); ++index) {
    if (inputs[index].unconnected == PortFallback::Input && inputs[index].fallback_input >= index)
      return false;
  }
  return true;
}

bool within(float x, float low, float high) {
  return std::isfinite(x) && x >= low && x <= high;
}

}  // namespace

// A lower minimum frequency means a longer period and so a larger history. The quotient is rounded
// up so that a full period still fits.
std::expected<CombLayout, std::string> comb_layout(std::int32_t minimum_frequency_hz) {
  if (minimum_frequency_hz < 20 || minimum_frequency_hz > 1000)
    return std::unexpected(std::string("comb construction minimum must be in 20..=1000 Hz"));
  const double capacity = std::ceil(kMaximumInternalRate / minimum_frequency_hz);
  // Kept although the frequency range cannot reach it: the layout must stay addressable
  // in bytes whatever rate it is asked for.
  if (!(capacity <= 0x1p64) || capacity >= 2'305'843'009'213'693'948.0)
    return std::unexpected(
        std::string("comb history capacity or byte count exceeds addressable memory"));
  CombLayout layout;
  layout.minimum_frequency_hz = minimum_frequency_hz;
  layout.capacity = static_cast<std::uint64_t>(capacity);
  layout.bytes = layout.capacity * kCombSampleBytes + kCombStateBytes;
  return layout;
}

// A comb is limited by its minimum frequency and the listed kinds by their size; the port catalog
// is then checked for every kind.
std::expected<void, PatchError> validate_shape(const NodeKind& kind) {
  if (kind.code == NodeKindCode::CombResonator) {
    auto layout = comb_layout(comb_minimum_frequency(kind));
    if (!layout) return std::unexpected(message_error("comb construction: " + layout.error()));
  } else if (auto range = size_range(kind.code)) {
    if (kind.size < range->low || kind.size > range->high)
      return std::unexpected(message_error(range->message));
  }
  if (!catalogs_addressable(kind))
    return std::unexpected(
        message_error("node catalog has an unaddressable port or forward input fallback"));
  return {};
}

std::expected<void, PatchError> check_comb_history_budget(const ModularPatch& patch) {
  std::uint64_t total = 0;
  for (const ModularPatchNode& node : patch.nodes) {
    if (node.kind.code != NodeKindCode::CombResonator) continue;
    auto layout = comb_layout(comb_minimum_frequency(node.kind));
    if (!layout)
      return std::unexpected(
          message_error("comb node " + std::to_string(node.id.value) + ": " + layout.error()));
    // Limits the capacity to just under 2^55 before the byte count is multiplied by the voice
    // capacity.
    if (layout->capacity > 36'028'797'018'963'963ULL)
      return std::unexpected(message_error("comb history size overflow"));
    const std::uint64_t cost = layout->bytes * kCombVoiceCapacity;
    // Compares with the room left instead of adding first, since an unsigned sum would wrap
    // silently.
    if (cost > std::numeric_limits<std::uint64_t>::max() - total)
      return std::unexpected(message_error("comb history aggregate overflow"));
    total += cost;
    // Tested after each comb, so the total in the message covers the nodes up to the one that
    // crossed the limit, not the whole patch. A total equal to the budget passes.
    if (total > kCombHistoryBudget)
      return std::unexpected(message_error(
          "comb histories require " + std::to_string(total) +
          " bytes at maximum internal rate and voice capacity; limit is " +
          std::to_string(kCombHistoryBudget) + " bytes"));
  }
  return {};
}

// Writes the shortest digits that read back as the same float, without an exponent. 1500 comes as
// 1.5e+03: digits 15, point 4, result 1500. 12.5 has digits 125 and point 2.
std::string plain_shortest_decimal(float value) {
  // NaN and infinity are handled first because their text has no exponent for the parsing below to
  // find.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0.0f ? "-inf" : "inf";
  // The shortest digits come in scientific form ("d.ddde±x"); they are laid out again
  // without the exponent, zeros filling in, so large values never print their binary
  // expansion.
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::scientific);
  if (error != std::errc{}) invariant_failure("binary32 text does not fit its buffer");
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  // std::stoi accepts the leading sign and zeros, so +03 gives 3 and -02 gives -2.
  const int exponent = std::stoi(std::string(text.substr(e + 1)));
  std::string out;
  if (mantissa.front() == '-') {
    out.push_back('-');
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits.push_back(c);
  // The decimal point goes after `point` digits.
  const int point = exponent + 1;
  // Below one, zeros go between the point and the digits: 0.05 is 5e-02, so point is -1 and one
  // zero is added.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

// Fields are tested in table order and the first bad one is named with its value: an attack of
// 0.25 gives "invalid voice envelope Attack: 0.25".
std::expected<void, PatchError> validate_voice_settings(const PatchVoiceSettings& settings) {
  struct Field {
    const char* name;
    float value;
    float low;
    float high;
  };
  const Field fields[] = {
      {"Attack", settings.attack_ms, 0.5f, 20000.0f},
      {"Decay", settings.decay_ms, 1.0f, 20000.0f},
      {"Sustain", settings.sustain, 0.0f, 1.0f},
      {"Release", settings.release_ms, 2.0f, 30000.0f},
  };
  for (const Field& field : fields) {
    if (!within(field.value, field.low, field.high))
      return std::unexpected(message_error(std::string("invalid voice envelope ") + field.name +
                                           ": " + plain_shortest_decimal(field.value)));
  }
  if (!within(settings.velocity_amount, 0.0f, 1.0f) || !within(settings.voice_gain, 0.0f, 4.0f))
    return std::unexpected(message_error("invalid voice velocity amount or gain"));
  return {};
}

// A missing reference frequency is accepted; one that is present must be finite and lie between
// 1e-6 and 1e6, ends included.
std::expected<void, PatchError> validate_master_controls(const MasterControls& controls) {
  const bool reference_ok =
      !controls.reference_hz ||
      (std::isfinite(*controls.reference_hz) && *controls.reference_hz >= 1e-6 &&
       *controls.reference_hz <= 1e6);
  if (!within(controls.transpose, -96.0f, 96.0f) || !within(controls.fine, -1200.0f, 1200.0f) ||
      !reference_ok)
    return std::unexpected(message_error(
        "master controls require finite transpose +/-96, fine +/-1200 cents and valid "
        "reference Hz"));
  return {};
}

}  // namespace synth
