// The base voice with control machinery: a slewed step sequence, switched pitch rows, a
// three-row control sequencer, a two-channel trigger delay, a clocked sample-and-hold
// bank and a tempo-synced eight-step sequence.
#include <string>

#include "builder.h"

namespace synth {

using namespace presets;
using K = ParameterKeyCode;
using C = NodeKindCode;

namespace {

// Each step has a key of its own instead of a lane, so a loop over steps needs this table to turn
// an index into a key.
constexpr K kSteps[8] = {K::Step01, K::Step02, K::Step03, K::Step04,
                         K::Step05, K::Step06, K::Step07, K::Step08};

// The steps are written after the listed values, so a Step key in values would be overwritten. The
// array reference makes the compiler insist on eight steps or fewer, and the loop writes all
// eight.
ModularPatchNode step_sequencer(std::uint32_t id, std::initializer_list<Value> values,
                                const float (&steps)[8]) {
  ModularPatchNode n = node(id, kind(C::StepSequencer), values);
  for (std::size_t i = 0; i < 8; ++i) write(n, kSteps[i], steps[i]);
  return n;
}

// The base patch's first four cables: the filter reaches the output another way.
void keep_base_cables_one_to_four(ModularPatch& p) { p.cables.resize(4); }

}  // namespace

// Sequencer 7 feeds its pitch into slew 8, and the slewed value transposes both oscillators alike,
// so their -7 and +7 detune is kept.
ModularPatch slew_sequence_patch(SlewMode law) {
  ModularPatch p = warm_poly_patch();
  const bool exponential = law == SlewMode::Exponential;
  p.name = std::string("Modular ") + (exponential ? "Exponential" : "Linear") + " slew sequence";
  // Length 4 matches the four steps written: 0, 7, 12 and -5.
  p.nodes.push_back(node(7, kind(C::StepSequencer),
                         {{K::Rate, 3.0f},
                          {K::Length, 4.0f},
                          {K::Step01, 0.0f},
                          {K::Step02, 7.0f},
                          {K::Step03, 12.0f},
                          {K::Step04, -5.0f}}));
  // The two laws use different keys, times for the exponential one and rates for the linear one,
  // so the kind's size and the values must change together.
  if (exponential) {
    p.nodes.push_back(node(8, kind(C::Slew, 1),
                           {{K::Retrigger, 1.0f}, {K::RiseTime, 120.0f}, {K::FallTime, 250.0f}}));
  } else {
    p.nodes.push_back(node(8, kind(C::Slew, 0),
                           {{K::Retrigger, 1.0f}, {K::RiseRate, 24.0f}, {K::FallRate, 36.0f}}));
  }
  p.cables.push_back(cable(p, 7, "pitch", 8, "target"));
  p.cables.push_back(cable(p, 8, "value", 1, "transpose"));
  p.cables.push_back(cable(p, 8, "value", 2, "transpose"));
  // The route has to name the key that the chosen branch wrote. At full travel RiseTime goes from
  // 120 to 240, or RiseRate from 24 to 48.
  p.macros.push_back(exponential ? macro(1, "Rise", {route(8, K::RiseTime, 120.0f)})
                                 : macro(1, "Rise", {route(8, K::RiseRate, 24.0f)}));
  return p;
}

// Three pitch rows run in step, and switch 11 passes one of them on to both oscillators.
ModularPatch sequential_pitch_routing_patch() {
  ModularPatch p = warm_poly_patch();
  p.name = "Sequential pitch routing";
  p.nodes.push_back(step_sequencer(7, {{K::Rate, 8.0f}}, {0, 7, 12, 3, 10, 7, 14, 12}));
  // This switch serves as a counter: just its clock, reset and wrapped ports are cabled. Its size
  // matches the eight steps of a row, so a row plays through before the next one is chosen.
  p.nodes.push_back(node(8, kind(C::SequentialSwitch, 8)));
  // No rate is given for sequencers 9 and 10, since the gate of sequencer 7 clocks them.
  p.nodes.push_back(step_sequencer(9, {}, {-12, -5, 0, 7, 3, 10, 7, 0}));
  // Each step is 12 above the same step of sequencer 7, such as 19 over 7, so edit the two rows
  // together to keep that distance.
  p.nodes.push_back(step_sequencer(10, {}, {12, 19, 24, 15, 22, 19, 26, 24}));
  // Size 3 gives one input per pitch row, input01 to input03.
  p.nodes.push_back(node(11, kind(C::SequentialSwitch, 3)));
  p.nodes.push_back(node(12, kind(C::Performance)));
  // Sequencer 7 clocks the others; every wrap of switch 8 moves switch 11 to the next
  // pitch row; the note gate resets both switches.
  for (Cable c : {cable(p, 7, "gate", 8, "clock"), cable(p, 12, "gate", 8, "reset"),
                  cable(p, 7, "gate", 9, "clock"), cable(p, 7, "gate", 10, "clock"),
                  cable(p, 8, "wrapped", 11, "clock"), cable(p, 12, "gate", 11, "reset"),
                  cable(p, 7, "pitch", 11, "input01"), cable(p, 9, "pitch", 11, "input02"),
                  cable(p, 10, "pitch", 11, "input03"), cable(p, 11, "value", 1, "transpose"),
                  cable(p, 11, "value", 2, "transpose")})
    p.cables.push_back(c);
  p.macros.push_back(macro(1, "Route depth", {route(11, K::Gain, 1.0f)}));
  return p;
}

// One sequencer drives pitch, cutoff and gain, so the three rows stay aligned stage by stage.
ModularPatch three_row_control_sequence_patch() {
  ModularPatch p = warm_poly_patch();
  p.name = "Three-row control sequence";
  ModularPatchNode seq = node(7, kind(C::ControlSequencer, 8), {{K::Rate, 8.0f}});
  constexpr float kRow1[8] = {0, 7, 12, 3, 10, 7, 14, 12};
  constexpr float kRow2[8] = {-12, 0, 12, -6, 7, 0, 14, -5};
  constexpr float kRow3[8] = {0.8f, 0.5f, 1.0f, 0.4f, 0.7f, 0.6f, 1.0f, 0.5f};
  // The scales add up to 8 over the eight stages, an average of 1, so the uneven stages keep the
  // total of an even pattern.
  constexpr float kTimeScale[8] = {1.0f, 0.5f, 1.0f, 1.5f, 1.0f, 0.5f, 1.0f, 1.5f};
  constexpr float kDuty[8] = {0.5f, 0.25f, 0.75f, 0.5f, 0.5f, 0.25f, 0.75f, 0.5f};
  // Unlike the StepSequencer, this kind uses one key per row and the lane for the stage, so i is
  // written as the lane.
  for (std::uint8_t i = 0; i < 8; ++i) write(seq, K::StageValue1, kRow1[i], i);
  for (std::uint8_t i = 0; i < 8; ++i) write(seq, K::StageValue2, kRow2[i], i);
  for (std::uint8_t i = 0; i < 8; ++i) write(seq, K::StageValue3, kRow3[i], i);
  for (std::uint8_t i = 0; i < 8; ++i) write(seq, K::StageTimeScale, kTimeScale[i], i);
  for (std::uint8_t i = 0; i < 8; ++i) write(seq, K::StageDuty, kDuty[i], i);
  // Lane 3 is the fourth stage, the first of the two with a time scale of 1.5.
  write(seq, K::StageMode, 1.0f, 3);
  p.nodes.push_back(std::move(seq));
  p.nodes.push_back(node(8, kind(C::Vca)));
  // Math node 9 forms the product that opens the VCA: a row 3 value of 0.8 with the envelope at
  // 0.5 gives a control of 0.4.
  p.nodes.push_back(node(9, kind(C::Math, 2)));
  p.nodes.push_back(node(10, kind(C::Performance)));
  // This must come before the new cables are added, because resize keeps just the first four.
  // Without it the filter would also reach the output directly, past the VCA.
  keep_base_cables_one_to_four(p);
  // Row 1 transposes, row 2 offsets the cutoff, row 3 times the envelope is the gain,
  // and the step gate replaces the note gate.
  for (Cable c : {cable(p, 7, "row1", 1, "transpose"), cable(p, 7, "row1", 2, "transpose"),
                  cable(p, 7, "row2", 4, "cutoff_offset"), cable(p, 7, "gate", 5, "gate"),
                  cable(p, 7, "row3", 9, "a"), cable(p, 5, "envelope", 9, "b"),
                  cable(p, 9, "value", 8, "control"), cable(p, 4, "audio", 8, "audio"),
                  cable(p, 8, "audio", 6, "left")})
    p.cables.push_back(c);
  // Adds up to 8 to the authored rate of 8, doubling it at full travel.
  p.macros.push_back(macro(1, "Sequence rate", {route(7, K::Rate, 8.0f)}));
  return p;
}

// The first pulse starts the envelope and the second, multiplied by that envelope, opens the VCA.
ModularPatch delayed_pulse_contours_patch() {
  ModularPatch p = warm_poly_patch();
  p.name = "Delayed pulse contours";
  // Lane 0 starts at 0 and lasts 240 ms; lane 1 starts at 40 ms and lasts 250, to 290. They
  // overlap from 40 to 240 ms.
  p.nodes.push_back(node(7, kind(C::TriggerDelay, 2),
                         {{K::Coupling, 1.0f},
                          {K::TriggerDelayMs, 0.0f, 0},
                          {K::TriggerDelayMs, 40.0f, 1},
                          {K::TriggerWidthMs, 240.0f, 0},
                          {K::TriggerWidthMs, 250.0f, 1},
                          {K::TriggerLevel, 0.5f, 1}}));
  p.nodes.push_back(node(8, kind(C::Vca)));
  p.nodes.push_back(node(9, kind(C::Math, 2)));
  p.nodes.push_back(node(10, kind(C::Performance)));
  // The filter now passes through VCA 8, so its direct cable to the output is dropped before the
  // new ones are added.
  keep_base_cables_one_to_four(p);
  // Both trigger inputs stay open and follow the note gate.
  for (Cable c : {cable(p, 7, "gate01", 5, "gate"), cable(p, 7, "gate02", 9, "a"),
                  cable(p, 5, "envelope", 9, "b"), cable(p, 9, "value", 8, "control"),
                  cable(p, 4, "audio", 8, "audio"), cable(p, 8, "audio", 6, "left")})
    p.cables.push_back(c);
  // Lane 1 is the second pulse. Its delay grows from 40 to at most 160 ms, still within the first
  // pulse's 240.
  p.macros.push_back(macro(1, "Second pulse delay", {route(7, K::TriggerDelayMs, 120.0f, 1)}));
  return p;
}

// Adds to the complete base patch: all five base cables stay, so the cutoff input receives the
// envelope as well as the held value. One noise source feeds both lanes, and LFO 8 clocks them.
ModularPatch clocked_control_bank_patch() {
  ModularPatch p = warm_poly_patch();
  p.name = "Clocked control bank";
  // Lane 2's capture mode 4 tracks the low values.
  p.nodes.push_back(node(7, kind(C::SampleHoldBank, 2),
                         {{K::CaptureMode, 4.0f, 1},
                          {K::CaptureThreshold, 0.0f, 0},
                          {K::CaptureThreshold, 0.0f, 1},
                          {K::CaptureGain, 2.0f, 0},
                          {K::CaptureGain, 0.5f, 1}}));
  p.nodes.push_back(node(8, kind(C::Lfo, 0), {{K::Rate, 7.0f}}));
  p.nodes.push_back(node(9, kind(C::Noise)));
  p.nodes.push_back(node(10, kind(C::Performance)));
  for (Cable c : {cable(p, 8, "modulation", 7, "clock"), cable(p, 9, "audio", 7, "signal01"),
                  cable(p, 9, "audio", 7, "signal02"), cable(p, 7, "value01", 1, "transpose"),
                  cable(p, 7, "value02", 4, "cutoff_offset", 24.0f)})
    p.cables.push_back(c);
  // Raises the gain of lane 0 from 2 to at most 6, which widens the pitch steps and leaves the
  // cutoff lane alone.
  p.macros.push_back(macro(1, "Held pitch depth", {route(7, K::CaptureGain, 4.0f, 0)}));
  return p;
}

// Clock 7 chooses the step by its phase, and clock 9 gates the envelope that controls VCA 10.
ModularPatch project_synced_sequence_patch() {
  ModularPatch p = warm_poly_patch();
  p.name = "Project-synced eight-step sequence";
  // The ratios 0.25 here and 2 on node 9 differ by a factor of 8, one pulse for each of the eight
  // steps. Changing one ratio alone breaks that match.
  p.nodes.push_back(node(7, kind(C::MusicalClock), {{K::Ratio, 0.25f}}));
  // The address offset of -0.5 makes rounding act like rounding down: phase 0.3 gives 2.4 - 0.5 =
  // 1.9, which rounds to 2, the step that 0.3 x 8 = 2.4 falls in.
  p.nodes.push_back(node(8, kind(C::SequentialSwitch, 8)));
  p.nodes.push_back(node(9, kind(C::MusicalClock), {{K::Ratio, 2.0f}}));
  p.nodes.push_back(node(10, kind(C::Vca)));
  constexpr float kConstants[8] = {0, 7, 12, 3, 10, 7, 14, 12};
  // The constants take ids 11 to 18, and the last loop in this function counts on the same 11 + i.
  for (std::uint32_t i = 0; i < 8; ++i)
    p.nodes.push_back(node(11 + i, kind(C::Constant), {{K::Value, kConstants[i]}}));
  // Removes the direct path from filter to output, so the sound passes through VCA 10.
  keep_base_cables_one_to_four(p);
  // The slow clock's phase, times 8 less a half, rounds to the switch's input index.
  for (Cable c : {cable(p, 7, "phase", 8, "address", 8.0f, -0.5f),
                  cable(p, 8, "value", 1, "transpose"), cable(p, 8, "value", 2, "transpose"),
                  cable(p, 9, "pulse", 5, "gate"), cable(p, 5, "envelope", 10, "control"),
                  cable(p, 4, "audio", 10, "audio"), cable(p, 10, "audio", 6, "left")})
    p.cables.push_back(c);
  // The names start at 01 while the index starts at 0, so constant 11, the first step, goes to
  // input01.
  constexpr std::string_view kInputs[8] = {"input01", "input02", "input03", "input04",
                                           "input05", "input06", "input07", "input08"};
  // The order of the names sets the order of the melody: swapping two entries swaps those steps.
  for (std::uint32_t i = 0; i < 8; ++i) p.cables.push_back(cable(p, 11 + i, "value", 8, kInputs[i]));
  return p;
}

}  // namespace synth
