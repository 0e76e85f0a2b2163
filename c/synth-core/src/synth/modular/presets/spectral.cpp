// The partial-based voices: the stretched 32-partial additive glass, the same with an
// envelope per partial, and the spectral morph over a generated five-frame bank. Every
// partial value is computed in binary32 in the order written.
#include <cmath>
#include <string>

#include "builder.h"
#include "synth/factory_generators.h"

namespace synth {

using namespace presets;
using K = ParameterKeyCode;
using C = NodeKindCode;

ModularPatch additive_glass_patch() {
  ModularPatch p = warm_poly_patch();
  p.name = "Modular additive glass";
  ModularPatchNode glass = node(1, kind(C::Additive, 32), {{K::Retrigger, 1.0f}});
  for (std::uint8_t i = 0; i < 32; ++i) {
    const float h = static_cast<float>(i + 1);
    // A stiff string: every partial a little sharp of h, more so higher up.
    write(glass, K::PartialRatio, std::sqrt(h * 0.0007f * h + 1.0f) * h, i);
    write(glass, K::PartialLevel, 0.4f / std::pow(h, 1.4f), i);
    write(glass, K::PartialPhase, static_cast<float>(i % 5) * 0.07f, i);
  }
  p.nodes = {std::move(glass), node(2, kind(C::Output))};
  p.cables = {cable(p, 1, "audio", 2, "left")};
  std::vector<MacroRoute> spectrum;
  for (std::uint8_t i = 1; i < 32; ++i)
    spectrum.push_back(route(1, K::PartialLevel, 0.3f / static_cast<float>(i + 1), i));
  p.macros = {macro(0, "Spectrum", std::move(spectrum))};
  p.output_node = NodeId{2};
  p.render_quality = 1;
  return p;
}

ModularPatch evolving_additive_contours_patch() {
  ModularPatch p = additive_glass_patch();
  p.name = "Modular evolving additive contours";
  p.voice.release_ms = 400.0f;
  ModularPatchNode& n = node_of(p, 1);
  for (std::uint8_t i = 0; i < 32; ++i) {
    const float lane = static_cast<float>(i);
    const float h = static_cast<float>(i + 1);
    write(n, K::PartialEnvelopeAmount, 1.0f, i);
    write(n, K::PartialDelay, 4.0f * static_cast<float>(i % 4), i);
    write(n, K::PartialAttack, lane * 0.3f + 2.0f, i);
    write(n, K::PartialHold, static_cast<float>(i % 5), i);
    write(n, K::PartialDecay, 5.0f * lane + 40.0f, i);
    write(n, K::PartialSustain, 0.6f / std::sqrt(h) + 0.2f, i);
    write(n, K::PartialRelease, 4.0f * lane + 80.0f, i);
    write(n, K::PartialAttackCurve, -2.0f, i);
    write(n, K::PartialDecayCurve, -3.0f, i);
    write(n, K::PartialReleaseCurve, -2.0f, i);
    write(n, K::PartialEnvelopeRetrigger, 1.0f, i);
  }
  return p;
}

ModularPatch spectral_morph_patch(MorphInterpolation interpolation) {
  ModularPatch p = evolving_additive_contours_patch();
  const bool polar = interpolation == MorphInterpolation::Polar;
  p.name = std::string("Modular spectral morph ") + (polar ? "Polar" : "Cartesian");
  ModularPatchNode& morph = node_of(p, 1);
  morph.kind = kind(C::SpectralMorph, 32, static_cast<std::uint16_t>(interpolation), 1);
  // The morph reads its partials from the bank: only the envelope values carry over.
  morph.parameters.retain_envelope_keys(0);
  SpectralBank bank;
  bank.id = 1;
  for (const std::vector<PartialTriple>& frame : partial_series_bank(0, 5)) {
    std::vector<SpectralPartial>& partials = bank.frames.emplace_back();
    for (const PartialTriple& t : frame) partials.push_back({t[0], t[1], t[2]});
  }
  p.spectral_banks = {std::move(bank)};
  p.nodes.push_back(node(3, kind(C::Lfo, 0), {{K::Level, 0.4f}, {K::Rate, 0.13f}, {K::Offset, 0.5f}}));
  p.cables.push_back(cable(p, 3, "modulation", 1, "morph_position"));
  p.macros = {macro(0, "Morph scan", {route(1, K::MorphPosition, 1.0f)})};
  return p;
}

}  // namespace synth
