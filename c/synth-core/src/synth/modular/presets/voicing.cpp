// Voices that change the base patch's source or filter: the FM bell, the wavetable pad,
// the driven ladder and the filter bank.
#include "builder.h"
#include "synth/factory_generators.h"

namespace synth {

using namespace presets;
using K = ParameterKeyCode;
using C = NodeKindCode;

// Operator 5 modulates 2, and 2 modulates 1 through the VCA. Envelope 4 drives that VCA, so it
// shapes the depth of modulation and not the loudness: the tone is richest at the strike and thins
// as the envelope falls to 0.05.
ModularPatch phase_bell_patch() {
  ModularPatch p = warm_poly_patch();
  p.name = "Modular phase bell";
  p.nodes = {
      node(1, kind(C::FmOperator), {{K::PhaseModDepth, 2.3f}}),
      node(2, kind(C::FmOperator), {{K::Ratio, 2.0f}, {K::Level, 0.9f}}),
      node(3, kind(C::Vca)),
      node(4, kind(C::Envelope), {{K::Attack, 2.0f}, {K::Decay, 600.0f}, {K::Sustain, 0.05f}}),
      node(5, kind(C::FmOperator), {{K::Ratio, 3.5f}, {K::Level, 0.5f}}),
      node(6, kind(C::Output)),
      node(7, kind(C::UnitDelay)),
  };
  // Operator 1 hears its own output one sample late: the UnitDelay is what makes the
  // feedback cycle legal.
  p.cables = {
      cable(p, 2, "audio", 3, "audio"),
      cable(p, 4, "envelope", 3, "control"),
      cable(p, 3, "audio", 1, "phase_modulation"),
      cable(p, 5, "audio", 2, "phase_modulation"),
      cable(p, 1, "audio", 7, "value"),
      cable(p, 7, "value", 1, "phase_modulation", 0.1f),
      cable(p, 1, "audio", 6, "left"),
  };
  // Raises the phase depth of operator 1 from 2.3 to 5.3 at full travel. That depth belongs to the
  // input the feedback cable also enters, so the macro is not limited to the path through the VCA.
  p.macros = {macro(0, "Metal", {route(1, K::PhaseModDepth, 3.0f)})};
  p.voice = voice(2.0f, 1200.0f, 0.04f, 900.0f);
  p.output_node = NodeId{6};
  p.render_quality = 2;
  return p;
}

// Two detuned wavetable oscillators read one bank, and a slow LFO moves both positions. There is
// no filter: the frames' harmonic counts set the brightness.
ModularPatch spectrum_pad_patch() {
  ModularPatch p = warm_poly_patch();
  p.name = "Modular spectrum pad";
  // Ids need not be contiguous: there is no node 5, and the output is node 6, which the last cable
  // and output_node both name.
  p.nodes = {
      node(1, kind(C::Wavetable, 0, 0, 1),
           {{K::Fine, -8.0f}, {K::Level, 0.5f}, {K::Position, 0.2f}}),
      node(2, kind(C::Wavetable, 0, 0, 1),
           {{K::Fine, 8.0f}, {K::Level, 0.5f}, {K::Position, 0.2f}}),
      node(3, kind(C::Mixer)),
      node(4, kind(C::Lfo, 0), {{K::Level, 0.2f}, {K::Rate, 0.15f}}),
      node(6, kind(C::Output)),
  };
  p.cables = {
      cable(p, 1, "audio", 3, "input_1"),
      cable(p, 2, "audio", 3, "input_2"),
      cable(p, 4, "modulation", 1, "position_offset"),
      cable(p, 4, "modulation", 2, "position_offset"),
      cable(p, 3, "value", 6, "left"),
  };
  // Both oscillators get the same depth, 0.2 + 0.6 = 0.8 at full travel, so they stay on the same
  // part of the bank. Changing one route alone would pull their spectra apart.
  p.macros = {macro(0, "Spectrum", {route(1, K::Position, 0.6f), route(2, K::Position, 0.6f)})};
  WavetableBank bank;
  // The same id as the last argument of both Wavetable kinds above; keep the three in step.
  bank.id = 1;
  // Frames run from dull to bright, with 1, 8 and 32 harmonics, so a rising position adds
  // harmonics. Reordering them would break that sweep.
  for (std::uint64_t harmonics : {1u, 8u, 32u}) bank.frames.push_back(saw_frame(0, 2048, harmonics));
  p.wavetable_banks = {std::move(bank)};
  p.voice = voice(300.0f, 1000.0f, 0.8f, 1500.0f);
  p.output_node = NodeId{6};
  p.render_quality = 2;
  return p;
}

// Keeps the base patch's layout and swaps only the filter, its envelope and the cable between
// them.
ModularPatch driven_ladder_patch() {
  ModularPatch p = warm_poly_patch();
  p.name = "Modular driven ladder";
  replace_node(p, node(4, kind(C::LadderFilter, 0),
                       {{K::Cutoff, 180.0f},
                        {K::Resonance, 0.7f},
                        {K::KeyTracking, 0.5f},
                        {K::Drive, 6.0f},
                        {K::PassbandCompensation, 0.5f},
                        {K::OutputGain, -9.0f}}));
  replace_node(p, node(5, kind(C::Envelope),
                       {{K::Attack, 1.0f}, {K::Decay, 180.0f}, {K::Sustain, 0.08f},
                        {K::Release, 120.0f}}));
  // Replaced by index, so this relies on the order of the base patch's cables: if slot 3 there
  // became another connection, this line would overwrite it and leave the old cutoff cable in
  // place.
  p.cables[3] = cable(p, 5, "envelope", 4, "cutoff_offset", 42.0f);
  // The low starting cutoff leaves room for the macro: 180 + 2400 = 2580 at full travel. Drive
  // goes from 6 to 18.
  p.macros = {macro(0, "Open", {route(4, K::Cutoff, 2400.0f)}),
              macro(1, "Drive", {route(4, K::Drive, 12.0f)})};
  p.render_quality = 2;
  return p;
}

ModularPatch spectral_voice_patch() {
  ModularPatch p = warm_poly_patch();
  p.name = "Modular spectral voice";
  // Band01 is the lowpass level, Band02..Band13 the twelve bands, Band14 the highpass.
  replace_node(p, node(4, kind(C::FilterBank),
                       {{K::OutputGain, -3.0f}, {K::Quality, 4.0f},  {K::Band01, 0.1f},
                        {K::Band02, 0.05f},     {K::Band03, 0.05f},  {K::Band04, 0.05f},
                        {K::Band05, 0.4f},      {K::Band06, 0.7f},   {K::Band07, 0.5f},
                        {K::Band08, 0.05f},     {K::Band09, 0.4f},   {K::Band10, 0.7f},
                        {K::Band11, 0.2f},      {K::Band12, 0.05f},  {K::Band13, 0.05f},
                        {K::Band14, 0.05f}}));
  // Node 5 keeps its id but changes from a source with an "envelope" output to an LFO with a
  // "modulation" output, so the cable in slot 3 has to be replaced along with it.
  replace_node(p, node(5, kind(C::Lfo, 0), {{K::Level, 0.2f}, {K::Rate, 0.3f}}));
  p.cables[3] = cable(p, 5, "modulation", 4, "band_6_level_offset");
  // Shape moves the peaks in opposite directions: Band05 goes from 0.4 to 1.0 while Band06 drops
  // from 0.7 to 0.3, and Band10 rises to 1.3 while Band11 falls to 0.05. Width lowers Quality from
  // 4 to 1.
  p.macros = {macro(0, "Shape",
                    {route(4, K::Band05, 0.6f), route(4, K::Band06, -0.4f),
                     route(4, K::Band10, 0.6f), route(4, K::Band11, -0.15f)}),
              macro(1, "Width", {route(4, K::Quality, -3.0f)})};
  p.render_quality = 2;
  return p;
}

}  // namespace synth
