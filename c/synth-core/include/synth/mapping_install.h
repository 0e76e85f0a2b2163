#pragma once
// Checking and installing a prepared mapping on a playing modular instrument: the new
// program and overlays swap into every voice (and into the staged twin's voices when the
// mapping covers it), the resource amounts move between prepared claims, the mapping's
// host controls and settings change are applied, and every outgoing object leaves inside
// the mapping. The preflight changes nothing; the installation repeats it, so every step
// after it is an invariant. Nothing here allocates or frees. [the instrument's thread]

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dsp/memory/resources.h"
#include "synth/modular_mapping.h"
#include "synth/modular_voice.h"
#include "synth/numeric.h"
#include "synth/parameter_matrix.h"
#include "synth/voice_bank.h"

namespace synth {

// A mapping prepared off the audio thread for one instrument (and its twin).
template <class Control, class Settings>
struct ModularMapping {
  std::optional<Settings> settings_delta;
  const Program* expected_program = nullptr;
  const Program* new_program = nullptr;
  std::vector<Control> controls;
  std::vector<MappingVoiceEntry> voice_entries;  // the instrument's voices, then the twin's
  std::vector<std::uint64_t> overlay_nodes;
  std::uint64_t voices_per_instrument = 0;
  std::optional<SharedProgram> program_for_instrument;
  std::optional<SharedProgram> program_for_twin;
  float sample_rate = 48000.0f;
  std::uint8_t twin_count = 0;
  dsp::StorageSize live_size;
  dsp::StorageSize new_live_size;
  std::optional<dsp::SynthesisReservation> claim;
  std::optional<dsp::SynthesisReservation> retired;
  std::optional<dsp::SynthesisReservation> staged;
  const void* incoming = nullptr;  // the pool the claims share, by identity
  bool installed = false;
};

// The instrument, or its staged twin, as a mapping sees it.
struct MappingSide {
  SharedProgram* program = nullptr;
  const void* resources = nullptr;  // identity of the shared prepared resources
  float sample_rate = 48000.0f;
  VoiceBank<ModularVoice>* bank = nullptr;
  const ParameterMatrix* parameters = nullptr;
  const ParameterMatrix* effective = nullptr;
  bool busy = false;  // the twin: a staged frame attempted or pending
};

// The host's resource amounts.
struct MappingClaims {
  dsp::SynthesisReservation* claim = nullptr;
  dsp::SynthesisReservation* staged_credit = nullptr;
};

// What the instrument supplies: its sides and claims, the checks of a control and of a
// settings change against the new program, and their application.
template <class H, class Control, class Settings>
concept MappingHost = requires(H& h, const H& ch, const Control& c, const Settings& s,
                               const Program& p) {
  { ch.mapping_side() } -> std::same_as<MappingSide>;
  { ch.mapping_twin() } -> std::same_as<std::optional<MappingSide>>;
  { ch.mapping_claims() } -> std::same_as<MappingClaims>;
  { ch.check_mapping_control(c, p) } -> std::convertible_to<bool>;
  { ch.check_mapping_settings(s) } -> std::convertible_to<bool>;
  { h.apply_mapping_control(c) } -> std::convertible_to<bool>;
  { h.apply_mapping_settings(s) } -> std::convertible_to<bool>;
  { h.refresh_mapped_values() };
};

// A parameter write of a mapping against the new program: the address resolves, the value
// is finite and within the row's range (binary64 values need binary64 parameters).
bool mapping_parameter_acceptable(const Program& program, const ParameterAddress& address,
                                  ParameterValue value) noexcept;
// A macro write: the program has the macro, the value is finite and within 0..1
// (binary64 values need binary64 mappings).
bool mapping_macro_acceptable(const Program& program, std::uint32_t id,
                              ParameterValue value) noexcept;

// Step 7 of the preflight: 10, 8, or the refusal of a resource move (0 short, 1 overflow).
std::uint32_t check_mapping_claims(const MappingClaims& host, std::optional<dsp::StorageSize> claim,
                                   const dsp::SynthesisReservation* claim_credit,
                                   const dsp::SynthesisReservation* retired,
                                   const dsp::SynthesisReservation* staged, const void* incoming,
                                   std::uint8_t twin_count, dsp::StorageSize live_size,
                                   dsp::StorageSize new_live_size) noexcept;
// The moves the claims check allowed; a failing one stops with its text.
void move_mapping_claims(const MappingClaims& host, std::optional<dsp::SynthesisReservation>& claim,
                         std::optional<dsp::SynthesisReservation>& retired,
                         std::optional<dsp::SynthesisReservation>& staged, std::uint8_t twin_count,
                         dsp::StorageSize live_size, dsp::StorageSize new_live_size) noexcept;

// The storage check of one side (part 0 the instrument, 1 its twin).
template <class Control, class Settings>
bool check_mapping_storage(const MappingSide& x, const ModularMapping<Control, Settings>& m,
                           std::uint8_t part) noexcept {
  const std::uint64_t n = m.voices_per_instrument;
  if (part > 1 || (part + 1) * n > m.voice_entries.size())
    invariant_failure("range end index out of range for slice");
  if (m.new_program == nullptr || &**x.program != m.expected_program) return false;
  const std::optional<SharedProgram>& reference =
      part == 0 ? m.program_for_instrument : m.program_for_twin;
  if (!reference || &**reference != m.new_program) return false;
  if (std::bit_cast<std::uint32_t>(x.sample_rate) != std::bit_cast<std::uint32_t>(m.sample_rate))
    return false;
  if (n != x.bank->voice_count()) return false;
  const std::vector<ExecutableNode>& nodes = m.new_program->layout.nodes;
  if (x.parameters->size() != nodes.size() || x.effective->size() != nodes.size()) return false;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::size_t count = nodes[i].kind.parameter_specs().size();
    auto length = [](const MatrixRow& r) { return std::visit([](auto& v) { return v.size(); }, r); };
    if (length((*x.parameters)[i]) != count || length((*x.effective)[i]) != count) return false;
  }
  const std::span<const MappingVoiceEntry> entries =
      std::span<const MappingVoiceEntry>(m.voice_entries).subspan(part * n, n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!x.bank->voice(i).mapping_fits(entries[i], m.overlay_nodes, *m.new_program)) return false;
  }
  return true;
}

template <class Control, class Settings, MappingHost<Control, Settings> Host>
std::uint32_t preflight_mapping(const Host& host, const ModularMapping<Control, Settings>& m) noexcept {
  if (m.installed) return kMappingNotApplicable;
  const std::optional<MappingSide> twin = host.mapping_twin();
  if (m.twin_count != (twin ? 1 : 0) ||
      m.voice_entries.size() != (std::uint64_t{m.twin_count} + 1) * m.voices_per_instrument)
    return kMappingNotApplicable;
  const MappingSide side = host.mapping_side();
  if (!check_mapping_storage(side, m, 0)) return kMappingNotApplicable;
  if (twin && (twin->busy || twin->resources != side.resources || !check_mapping_storage(*twin, m, 1)))
    return kMappingStagedMismatch;
  for (const Control& c : m.controls) {
    if (!host.check_mapping_control(c, *m.new_program)) return kMappingInvalid;
  }
  if (m.settings_delta && !host.check_mapping_settings(*m.settings_delta)) return kMappingInvalid;
  const MappingClaims claims = host.mapping_claims();
  return check_mapping_claims(
      claims, m.claim ? std::optional<dsp::StorageSize>(m.claim->size()) : std::nullopt,
      m.claim ? &*m.claim : nullptr, m.retired ? &*m.retired : nullptr,
      m.staged ? &*m.staged : nullptr, m.incoming, m.twin_count, m.live_size, m.new_live_size);
}

namespace detail {
inline void install_side(const MappingSide& x, std::span<MappingVoiceEntry> entries,
                         std::span<const std::uint64_t> overlay_nodes,
                         std::optional<SharedProgram>& program) noexcept {
  VoiceBank<ModularVoice>& bank = *x.bank;
  for (std::size_t i = 0; i < bank.voice_count(); ++i) {
    if (i >= entries.size()) invariant_failure("preflighted mapping voice");
    bank.voice(i).install_mapping(entries[i], overlay_nodes);
  }
  if (!program) invariant_failure("preflighted mapping host");
  std::swap(*x.program, *program);
}
}  // namespace detail

// Installs after a ready preflight; any other outcome is returned and nothing happens.
template <class Control, class Settings, MappingHost<Control, Settings> Host>
std::uint32_t install_mapping(Host& host, ModularMapping<Control, Settings>& m) noexcept {
  const std::uint32_t ready = preflight_mapping(std::as_const(host), m);
  if (ready != kMappingReady) return ready;
  const std::uint64_t n = m.voices_per_instrument;
  if (n > m.voice_entries.size()) invariant_failure("mid > len");
  const std::span<MappingVoiceEntry> entries(m.voice_entries);
  detail::install_side(host.mapping_side(), entries.first(n), m.overlay_nodes,
                       m.program_for_instrument);
  if (const std::optional<MappingSide> twin = host.mapping_twin()) {
    detail::install_side(*twin, entries.subspan(n), m.overlay_nodes, m.program_for_twin);
  }
  const MappingClaims claims = host.mapping_claims();
  if (claims.claim != nullptr) {
    move_mapping_claims(claims, m.claim, m.retired, m.staged, m.twin_count, m.live_size,
                        m.new_live_size);
  }
  for (const Control& c : m.controls) {
    if (!host.apply_mapping_control(c)) invariant_failure("preflighted mapping control");
  }
  if (m.settings_delta && !host.apply_mapping_settings(*m.settings_delta))
    invariant_failure("preflighted mapping global delta");
  host.refresh_mapped_values();
  m.installed = true;
  return kMappingReady;
}

}  // namespace synth
