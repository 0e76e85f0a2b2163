// The port catalogs as static tables. The lane rows of the sized kinds are generated at
// compile time from one row pattern per kind, for the largest size; a smaller size reads
// the first rows.

#include <array>
#include <cstddef>

#include "synth/node_kind.h"

namespace synth {
namespace {

// One lane row: the name stem (the two-digit lane number is appended) and the row's
// fields, alike for every lane.
struct LanePattern {
  // Limited to 22 characters, because the two digits that follow must also fit in the 24-byte
  // buffer of LaneNames. The longest stems here, such as "delay_offset", take 12 and end up as 14.
  std::string_view stem;
  // One text serves all lanes of the pattern, so it cannot mention a lane number. The rows keep a
  // view of it, which works because the patterns use string literals that live for the whole
  // program.
  std::string_view description;
  PortSignal signal;
  // What the port reads when no cable is attached. Where only the first lane differs, lane_catalog
  // takes a separate first pattern instead of a per-lane exception.
  PortFallback unconnected;
};

// Holds the characters of the generated names. Port rows store only string views, so something
// with static lifetime must own the text; that is why each table below has its own namespace-scope
// names object.
template <std::size_t PerLane, std::size_t Lanes>
struct LaneNames {
  // Flat storage ordered lane by lane, with the rows of one lane adjacent. The index is (lane - 1)
  // * PerLane + row for one-based lanes, the same order in which lane_catalog lays out its rows.
  std::array<std::array<char, 24>, PerLane * Lanes> text{};
  // Kept beside the text because the buffers are fixed in size and the views are built from
  // pointer and length, not from a terminator. "clock02" has length 7 and the remaining 17 bytes
  // are unused.
  std::array<std::size_t, PerLane * Lanes> length{};
};

// Builds the numbered names at compile time by copying each stem and appending two digits. Only
// the stems are read; description, signal and fallback are picked up later by lane_catalog. Lanes
// cannot be deduced from the argument, so callers spell out both template arguments.
template <std::size_t PerLane, std::size_t Lanes>
constexpr LaneNames<PerLane, Lanes> lane_names(const std::array<LanePattern, PerLane>& pattern) {
  LaneNames<PerLane, Lanes> names{};
  // Counts from 1 because the printed lane numbers are one-based. lane_catalog counts from 0, so
  // the two loops compute the same slot with different formulas.
  for (std::size_t lane = 1; lane <= Lanes; ++lane) {
    for (std::size_t r = 0; r < PerLane; ++r) {
      // With three rows per lane, lane 2 and row 1 give (2 - 1) * 3 + 1 = 4. If this order and the
      // one in lane_catalog drifted apart, ports would silently take each other's names.
      const std::size_t at = (lane - 1) * PerLane + r;
      std::size_t n = 0;
      // A stem that overran the buffer would index outside the array, which is not allowed in a
      // constant expression. Since the results are constexpr objects, such a mistake stops the
      // build instead of corrupting memory.
      for (char c : pattern[r].stem) names.text[at][n++] = c;
      // The leading zero keeps the width fixed: lane 7 becomes "07" and lane 32 becomes "32". Two
      // digits reach as far as lane 99; lane 100 would put a colon in the tens place.
      names.text[at][n++] = static_cast<char>('0' + lane / 10);
      names.text[at][n++] = static_cast<char>('0' + lane % 10);
      // n counts the stem plus both digits, so the view made from it ends exactly after the lane
      // number.
      names.length[at] = n;
    }
  }
  // Returned by value and then stored by the caller. The catalog must point into that stored
  // object, not into a temporary.
  return names;
}

// Fixed rows, then lane 1 from `first` and every further lane from `rest`.
template <std::size_t Fixed, std::size_t PerLane, std::size_t Lanes>
constexpr std::array<PortSpec, Fixed + PerLane * Lanes> lane_catalog(
    const PortSpec (&fixed)[Fixed], const std::array<LanePattern, PerLane>& first,
    const std::array<LanePattern, PerLane>& rest, const LaneNames<PerLane, Lanes>& names) {
  // Value-initialised at full size first, then overwritten row by row. The loops below cover Fixed
  // + PerLane * Lanes slots, so no default row remains.
  std::array<PortSpec, Fixed + PerLane * Lanes> rows{};
  // Fixed rows come first in the table, which keeps their port indexes the same for all sizes of
  // the node.
  for (std::size_t i = 0; i < Fixed; ++i) rows[i] = fixed[i];
  for (std::size_t lane = 0; lane < Lanes; ++lane) {
    for (std::size_t r = 0; r < PerLane; ++r) {
      // Position within the lane part only; the fixed rows are added when the slot is written,
      // while names has no entries for them.
      const std::size_t at = lane * PerLane + r;
      // Only lane 0, printed as 01, uses the first pattern. Tables with uniform lanes pass the
      // same pattern for both arguments.
      const LanePattern& p = lane == 0 ? first[r] : rest[r];
      // The name is a view into names, so that argument has to be an object with static lifetime;
      // a constexpr table could not hold a pointer to a temporary. Signal, description and
      // fallback come from the pattern, and the last field is 0 for generated rows.
      rows[Fixed + at] = PortSpec{std::string_view(names.text[at].data(), names.length[at]),
                                  p.description, p.signal, p.unconnected, 0};
    }
  }
  // Lanes follow each other whole, not grouped by row type. first_rows depends on this: a smaller
  // node is a plain prefix of the largest table.
  return rows;
}

// --- Sized catalogs ----------------------------------------------------------------

constexpr std::size_t kMaxBankLanes = 32;
// Equal to the cap of 16 that SwitchAdapter applies to its stage count. Raising one without the
// other would give either ports without stages or stages without ports.
constexpr std::size_t kMaxSwitchChannels = 16;
// ControlSequenceAdapter caps its steps with its own constant, kSequencerSteps, so the two need to
// agree for each step to have a trigger and a stage port.
constexpr std::size_t kMaxSequencerSteps = 32;
// Sizes only the output side of Unison, since its input list does not vary with the number of
// oscillators.
constexpr std::size_t kMaxUnisonOscillators = 16;

// Three rows shared by all lanes. Their count is repeated as the fixed argument in input_ports, so
// adding a row here means changing that 3 as well, or the last port of the requested size would be
// cut off.
constexpr PortSpec kSampleHoldBankInputHead[] = {
    {"clock", "note gate; fallback for each unwired lane clock", PortSignal::Gate,
     PortFallback::NoteGate, 0},
    {"reset", "no source; rising edge loads all current reset values", PortSignal::Gate,
     PortFallback::None, 0},
    {"enable", "1; low retains raw samples, consumes edges and mutes capture/track flags",
     PortSignal::Gate, PortFallback::One, 0},
};
// Three rows per lane, so lane L starts at index 3 + 3 * (L - 1) and "clock02" is port 7. The lane
// clock has no fallback of its own; an unwired one is served by the common clock in the head,
// which in turn falls back to the note gate.
constexpr std::array<LanePattern, 3> kSampleHoldBankInputLane = {{
    {"signal", "0; finite values captured without changing their bits", PortSignal::Scalar,
     PortFallback::None},
    {"clock", "common clock; a connected zero or fault overrides the common source",
     PortSignal::Gate, PortFallback::None},
    {"reset", "no source; rising edge loads this lane's current reset value", PortSignal::Gate,
     PortFallback::None},
}};
// Holds 3 * 32 = 96 names. It is a separate object, not an inline argument, because the table
// below keeps pointers into it.
constexpr auto kSampleHoldBankInputNames = lane_names<3, kMaxBankLanes>(kSampleHoldBankInputLane);
// 3 + 96 = 99 rows at the full 32 lanes. The lane pattern is passed twice because lane 1 has the
// same fallbacks as the others.
constexpr auto kSampleHoldBankInputs =
    lane_catalog(kSampleHoldBankInputHead, kSampleHoldBankInputLane, kSampleHoldBankInputLane,
                 kSampleHoldBankInputNames);

// Two shared rows, so channel 1 begins at port 2. Reset has no source when unwired, while enable
// reads 1, so an unpatched node runs.
constexpr PortSpec kTriggerDelayInputHead[] = {
    {"reset", "no source; rising edge cancels all jobs before trigger arrivals", PortSignal::Gate,
     PortFallback::None, 0},
    {"enable", "1; low pauses time and mutes pulse/events while tracking edges", PortSignal::Gate,
     PortFallback::One, 0},
};
// Only the first channel's trigger falls back to the note gate.
constexpr std::array<LanePattern, 3> kTriggerDelayInputFirstLane = {{
    {"trigger", "note gate; rising edge requests a pulse", PortSignal::Gate,
     PortFallback::NoteGate},
    {"delay_offset", "0 ms; sampled at an accepted arrival and added before clamping",
     PortSignal::Milliseconds, PortFallback::None},
    {"width_offset", "0 ms; sampled at an accepted arrival and added before clamping",
     PortSignal::Milliseconds, PortFallback::None},
}};
// Used for channel 2 onwards. It must keep the same stems, in the same order, as the first-lane
// pattern; apart from the trigger's description and fallback the two are identical.
constexpr std::array<LanePattern, 3> kTriggerDelayInputLane = {{
    {"trigger", "no source; rising edge requests a pulse", PortSignal::Gate, PortFallback::None},
    {"delay_offset", "0 ms; sampled at an accepted arrival and added before clamping",
     PortSignal::Milliseconds, PortFallback::None},
    {"width_offset", "0 ms; sampled at an accepted arrival and added before clamping",
     PortSignal::Milliseconds, PortFallback::None},
}};
// Names for all 32 channels, the first included, come from this one pattern. The stems in the
// first-lane pattern are therefore not read, and renaming a port there alone would have no effect.
constexpr auto kTriggerDelayInputNames = lane_names<3, kMaxBankLanes>(kTriggerDelayInputLane);
// The one table here whose first lane differs. Port 2, "trigger01", falls back to the note gate,
// while port 5, "trigger02", has no fallback, so a note starts just the first channel unless
// others are wired. 2 + 96 = 98 rows.
constexpr auto kTriggerDelayInputs =
    lane_catalog(kTriggerDelayInputHead, kTriggerDelayInputFirstLane, kTriggerDelayInputLane,
                 kTriggerDelayInputNames);

// The order is a contract with SwitchAdapter, which reads clock, reset, enable and address from
// inputs 0 to 3 and takes the channel inputs from 4 on. Moving a row here without changing the
// adapter would cross the signals.
constexpr PortSpec kSequentialSwitchInputHead[] = {
    {"clock", "no source; a connected rising edge advances immediately", PortSignal::Gate,
     PortFallback::None, 0},
    {"reset", "no source; a connected rising edge selects reset stage before clock/address",
     PortSignal::Gate, PortFallback::None, 0},
    {"enable", "1; low mutes output and holds stage while tracking edges", PortSignal::Gate,
     PortFallback::One, 0},
    {"address", "no override; a connected cable selects a rounded zero-based index",
     PortSignal::Scalar, PortFallback::None, 0},
};
// One row per channel. Stage index s reads input 4 + s, and names count from 1, so stage 4 takes
// port 8, called "input05".
constexpr std::array<LanePattern, 1> kSequentialSwitchInputLane = {{
    {"input", "0; independently trimmed scalar signal", PortSignal::Scalar, PortFallback::None},
}};
// A single row per lane makes the slot simply lane - 1, so the 16 names run from "input01" to
// "input16" without gaps.
constexpr auto kSequentialSwitchInputNames =
    lane_names<1, kMaxSwitchChannels>(kSequentialSwitchInputLane);
// 4 + 16 = 20 rows at full size. A switch with 6 channels exposes the first 10, ending at
// "input06".
constexpr auto kSequentialSwitchInputs =
    lane_catalog(kSequentialSwitchInputHead, kSequentialSwitchInputLane, kSequentialSwitchInputLane,
                 kSequentialSwitchInputNames);

// These seven rows match the order in which ControlSequenceAdapter fills its frame: clock, reset,
// enable, address, rate offset, start, stop. Step triggers follow from input 7. Enable is the only
// row that falls back to the note gate, so an unpatched sequencer runs while a note is held.
constexpr PortSpec kControlSequencerInputHead[] = {
    {"clock", "internal clock; a connected clock owns gate width and advances on rising edges",
     PortSignal::Gate, PortFallback::None, 0},
    {"reset", "no source; rising edge resets before stop, direct selection and clock",
     PortSignal::Gate, PortFallback::None, 0},
    {"enable", "note gate; low pauses phase and mutes gates while tracking trigger edges",
     PortSignal::Gate, PortFallback::NoteGate, 0},
    {"address", "no override; connected rounded zero-based address holds selection",
     PortSignal::Scalar, PortFallback::None, 0},
    {"rate_offset", "0; added to internal rate then clamped to 0..1000 Hz", PortSignal::Frequency,
     PortFallback::None, 0},
    {"start", "no source; rising edge resumes a pause or advances past a Stop step",
     PortSignal::Gate, PortFallback::None, 0},
    {"stop", "no source; rising edge pauses phase before direct selection", PortSignal::Gate,
     PortFallback::None, 0},
};
// One trigger per step for direct selection. The adapter puts input 7 + i into step_select[i], so
// "trigger01" belongs to step index 0.
constexpr std::array<LanePattern, 1> kControlSequencerInputLane = {{
    {"trigger", "", PortSignal::Gate, PortFallback::None},
}};
// 32 names for one row per step. They cannot share storage with the switch names, because the
// stems differ and the array type depends on the lane count.
constexpr auto kControlSequencerInputNames =
    lane_names<1, kMaxSequencerSteps>(kControlSequencerInputLane);
// 7 + 32 = 39 rows. An 8-step sequencer shows 15 of them, ending at "trigger08".
constexpr auto kControlSequencerInputs =
    lane_catalog(kControlSequencerInputHead, kControlSequencerInputLane, kControlSequencerInputLane,
                 kControlSequencerInputNames);

// The stereo pair keeps ports 0 and 1 for all oscillator counts, so cables from the mix survive a
// change of size.
constexpr PortSpec kUnisonOutputHead[] = {
    {"left", "", PortSignal::Audio, PortFallback::None, 0},
    {"right", "", PortSignal::Audio, PortFallback::None, 0},
};
// One separate tap per oscillator. The fallback field has no role for an output, but LanePattern
// serves both directions, so it is filled with None.
constexpr std::array<LanePattern, 1> kUnisonOutputLane = {{
    {"oscillator", "", PortSignal::Audio, PortFallback::None},
}};
// Covers 16 oscillators, which keeps the two-digit form from "oscillator01" to "oscillator16";
// each name is 12 characters long.
constexpr auto kUnisonOutputNames = lane_names<1, kMaxUnisonOscillators>(kUnisonOutputLane);
// 2 + 16 = 18 rows; "oscillator03" is port 4. A one-oscillator node still has three outputs: left,
// right and its single tap.
constexpr auto kUnisonOutputs =
    lane_catalog(kUnisonOutputHead, kUnisonOutputLane, kUnisonOutputLane, kUnisonOutputNames);

// Two summary flags over all lanes. Placed ahead of the lanes, they keep ports 0 and 1 whatever
// the bank's size.
constexpr PortSpec kSampleHoldBankOutputHead[] = {
    {"any_sampled", "1 if any lane captured on this internal frame, including continuous tracking",
     PortSignal::Gate, PortFallback::None, 0},
    {"any_tracking", "1 if any valid clock opens an enabled track gate", PortSignal::Gate,
     PortFallback::None, 0},
};
// Four output rows per lane against three input rows, so lane offsets differ between the two
// directions. Lane 2 begins at output 2 + 4 = 6 but at input 3 + 3 = 6 only by coincidence; lane 3
// begins at output 10 and input 9.
constexpr std::array<LanePattern, 4> kSampleHoldBankOutputLane = {{
    {"raw", "exact finite held bits; mapping does not rewrite this state", PortSignal::Scalar,
     PortFallback::None},
    {"value", "held * live gain + live offset; saturates at +/-1000000", PortSignal::Scalar,
     PortFallback::None},
    {"sampled", "1 on each successful capture frame; continuous while valid tracking",
     PortSignal::Gate, PortFallback::None},
    {"tracking", "1 while enabled track gate is open; faulty signal does not close the clock",
     PortSignal::Gate, PortFallback::None},
}};
// The row count in the template argument has to equal the pattern's length; a mismatch between 4
// and the array type would not compile.
constexpr auto kSampleHoldBankOutputNames = lane_names<4, kMaxBankLanes>(kSampleHoldBankOutputLane);
// The largest table: 2 + 4 * 32 = 130 rows. A two-lane bank uses the first 10, the last being
// "tracking02".
constexpr auto kSampleHoldBankOutputs =
    lane_catalog(kSampleHoldBankOutputHead, kSampleHoldBankOutputLane, kSampleHoldBankOutputLane,
                 kSampleHoldBankOutputNames);

// Summary rows again sit before the lanes. Their number, 2, is passed separately in output_ports
// and has to be changed together with this array.
constexpr PortSpec kTriggerDelayOutputHead[] = {
    {"any_busy", "1 if any channel waits or has an active pulse, including while paused",
     PortSignal::Gate, PortFallback::None, 0},
    {"any_event", "1 on any fired event; includes zero-width pulses", PortSignal::Gate,
     PortFallback::None, 0},
};
// Three rows per channel, so "event03" is port 2 + 3 * 2 + 1 = 9. Event and gate are separate
// because a zero-width pulse still fires an event.
constexpr std::array<LanePattern, 3> kTriggerDelayOutputLane = {{
    {"gate", "active pulse times its live signed level; 0 while paused", PortSignal::Gate,
     PortFallback::None},
    {"event", "Boolean one-sample fired event, independent of width and level", PortSignal::Gate,
     PortFallback::None},
    {"busy", "1 while waiting or pulsing, including while paused", PortSignal::Gate,
     PortFallback::None},
}};
// Separate from the input names although both have 3 * 32 entries: the stems are trigger, delay
// and width on one side and gate, event and busy on the other.
constexpr auto kTriggerDelayOutputNames = lane_names<3, kMaxBankLanes>(kTriggerDelayOutputLane);
// All channels share one pattern here, unlike on the input side, because the note-gate fallback
// concerns only an input. 2 + 96 = 98 rows.
constexpr auto kTriggerDelayOutputs =
    lane_catalog(kTriggerDelayOutputHead, kTriggerDelayOutputLane, kTriggerDelayOutputLane,
                 kTriggerDelayOutputNames);

// Matches the fixed output numbers written by SwitchAdapter: value at 0, index at 1, changed at 2,
// wrapped at 3, then the one-hot stage flags from 4. When the node is disabled only rows 1 to 3
// are written, which is why the index stays readable.
constexpr PortSpec kSequentialSwitchOutputHead[] = {
    {"value", "selected input times channel gain/output gain plus offset; zero when disabled",
     PortSignal::Scalar, PortFallback::None, 0},
    {"index", "zero-based active stage, including while disabled", PortSignal::Scalar,
     PortFallback::None, 0},
    {"changed", "1 only when this sample changes stage, including reset/address/length",
     PortSignal::Gate, PortFallback::None, 0},
    {"wrapped", "1 on forward/reverse clock wrap; ping-pong turns do not wrap", PortSignal::Gate,
     PortFallback::None, 0},
};
// Shared by the switch and the control sequencer, so a change to this row alters the stage outputs
// of both. Each still needs its own names object, since their maximum lane counts differ.
constexpr std::array<LanePattern, 1> kStageLane = {{
    {"stage", "", PortSignal::Gate, PortFallback::None},
}};
// 16 names, "stage01" to "stage16". The number is one more than the value on the index output,
// which counts from zero.
constexpr auto kSwitchStageNames = lane_names<1, kMaxSwitchChannels>(kStageLane);
// 4 + 16 = 20 rows, the same total as the input side. With the index output at 2, the raised flag
// is port 6, "stage03".
constexpr auto kSequentialSwitchOutputs =
    lane_catalog(kSequentialSwitchOutputHead, kStageLane, kStageLane, kSwitchStageNames);

// Ten rows in the order ControlSequenceAdapter writes them, outputs 0 to 9. The kernel's progress
// value goes to "phase" at port 8, and "stopped" at port 7 is raised for any state other than
// Running. Stage flags start at 10, so a row inserted here would shift them away from the
// adapter's numbering.
constexpr PortSpec kControlSequencerOutputHead[] = {
    {"row1", "selected row 1 value times gain plus offset; holds while paused", PortSignal::Scalar,
     PortFallback::None, 0},
    {"row2", "selected row 2 value times gain plus offset; holds while paused", PortSignal::Scalar,
     PortFallback::None, 0},
    {"row3", "selected row 3 value times gain plus offset; holds while paused", PortSignal::Scalar,
     PortFallback::None, 0},
    {"index", "zero-based active step", PortSignal::Scalar, PortFallback::None, 0},
    {"gate", "normal running step gate; low when disabled, skipped or stopped", PortSignal::Gate,
     PortFallback::None, 0},
    {"entered", "1 on step entry, including reset and direct selection", PortSignal::Gate,
     PortFallback::None, 0},
    {"wrapped", "1 on forward/reverse wrap; ping-pong turns do not wrap", PortSignal::Gate,
     PortFallback::None, 0},
    {"stopped", "1 while manually paused, at a Stop step, ended or all steps skipped",
     PortSignal::Gate, PortFallback::None, 0},
    {"phase", "internal period phase in [0,1); external clock reports 0", PortSignal::Scalar,
     PortFallback::None, 0},
    {"ended", "1 on one-shot termination", PortSignal::Gate, PortFallback::None, 0},
};
// The same pattern as the switch, expanded to 32 lanes. This object must outlive the table below,
// which holds views of its text.
constexpr auto kSequencerStageNames = lane_names<1, kMaxSequencerSteps>(kStageLane);
// 10 + 32 = 42 rows. For 16 steps the visible part has 26 rows, and step index 15 raises port 25,
// "stage16".
constexpr auto kControlSequencerOutputs =
    lane_catalog(kControlSequencerOutputHead, kStageLane, kStageLane, kSequencerStageNames);

// --- Fixed catalogs ----------------------------------------------------------------

// Oscillator
constexpr PortSpec kOscillatorInputs[] = {
    {"frequency", "note frequency with pitch bend", PortSignal::Frequency,
     PortFallback::NoteFrequency, 0},
    {"transpose", "0", PortSignal::Semitones, PortFallback::None, 0},
    {"linear_fm", "0", PortSignal::Frequency, PortFallback::None, 0},
    {"pulse_width", "0; added to parameter", PortSignal::Scalar, PortFallback::None, 0},
};
// SyncOscillator
constexpr PortSpec kSyncOscillatorInputs[] = {
    {"frequency", "note frequency with pitch bend", PortSignal::Frequency,
     PortFallback::NoteFrequency, 0},
    {"transpose", "0", PortSignal::Semitones, PortFallback::None, 0},
    {"linear_fm", "0", PortSignal::Frequency, PortFallback::None, 0},
    {"pulse_width", "0; added to parameter", PortSignal::Scalar, PortFallback::None, 0},
    {"following_transpose", "0; independent of leading transpose", PortSignal::Semitones,
     PortFallback::None, 0},
    {"following_linear_fm", "0; signed through-zero modulation", PortSignal::Frequency,
     PortFallback::None, 0},
    {"sync_phase_offset", "0 cycles; wrapped reset/pull target", PortSignal::Scalar,
     PortFallback::None, 0},
    {"sync_strength_offset", "0; added and clamped to 0..1", PortSignal::Scalar, PortFallback::None,
     0},
    {"external_sync", "internal cycle clock; connected zero overrides it", PortSignal::Gate,
     PortFallback::None, 0},
    {"external_sync_fraction", "0; event fraction in [0,1], invalid fractions suppress it",
     PortSignal::Scalar, PortFallback::None, 0},
    {"phase_modulation", "0; unit input times index gives following read radians",
     PortSignal::Scalar, PortFallback::None, 0},
    {"reset", "0; rising frame restarts both phases and consumes sync edges", PortSignal::Gate,
     PortFallback::None, 0},
};
// MultiWaveOscillator
constexpr PortSpec kMultiWaveOscillatorInputs[] = {
    {"frequency", "note frequency with pitch bend", PortSignal::Frequency,
     PortFallback::NoteFrequency, 0},
    {"transpose", "0", PortSignal::Semitones, PortFallback::None, 0},
    {"linear_fm", "0", PortSignal::Frequency, PortFallback::None, 0},
    {"pulse_width", "0; added to parameter", PortSignal::Scalar, PortFallback::None, 0},
    {"sync_clock_transpose", "0; independent of audible transpose", PortSignal::Semitones,
     PortFallback::None, 0},
    {"sync_clock_linear_fm", "0; signed through-zero sync clock modulation", PortSignal::Frequency,
     PortFallback::None, 0},
    {"sync_phase_offset", "0 cycles; wrapped reset/pull target", PortSignal::Scalar,
     PortFallback::None, 0},
    {"sync_strength_offset", "0; added and clamped to 0..1", PortSignal::Scalar, PortFallback::None,
     0},
    {"external_sync", "internal cycle clock; connected zero overrides it", PortSignal::Gate,
     PortFallback::None, 0},
    {"external_sync_fraction", "0; event fraction in [0,1], invalid fractions suppress it",
     PortSignal::Scalar, PortFallback::None, 0},
    {"phase_modulation", "0; unit input times index gives following read radians",
     PortSignal::Scalar, PortFallback::None, 0},
    {"reset", "0; rising frame restarts both phases and consumes sync edges", PortSignal::Gate,
     PortFallback::None, 0},
};
// Wavefolder
constexpr PortSpec kWavefolderInputs[] = {
    {"input", "0; raw audio or CV signal", PortSignal::Audio, PortFallback::None, 0},
    {"drive_cv", "0; added to fold drive before sanitization", PortSignal::Scalar,
     PortFallback::None, 0},
    {"bias_cv", "0; added to input bias before sanitization", PortSignal::Scalar,
     PortFallback::None, 0},
    {"threshold_cv", "0; added to fold threshold before sanitization", PortSignal::Scalar,
     PortFallback::None, 0},
    {"mix_cv", "0; added to aligned dry/folded mix before sanitization", PortSignal::Scalar,
     PortFallback::None, 0},
    {"reset", "0; rising edge clears both interval endpoints before this sample", PortSignal::Gate,
     PortFallback::None, 0},
};
// CombResonator Direct
constexpr PortSpec kCombResonatorDirectInputs[] = {
    {"audio", "0; graph audio excitation, scaled by excitation gain", PortSignal::Audio,
     PortFallback::None, 0},
    {"frequency", "note frequency with pitch bend; fundamental target for either feedback polarity",
     PortSignal::Frequency, PortFallback::NoteFrequency, 0},
    {"transpose", "0; added before the shared exact exponential tuning law", PortSignal::Semitones,
     PortFallback::None, 0},
    {"linear_fm", "0; added after ratio/transposition, then bounded to available pitch",
     PortSignal::Frequency, PortFallback::None, 0},
    {"feedback_offset", "0; added to signed feedback before its strict stable bound",
     PortSignal::Scalar, PortFallback::None, 0},
    {"damping_offset", "0; added to one-pole memory before 0..=0.95 sanitization",
     PortSignal::Scalar, PortFallback::None, 0},
    {"decay_offset", "0; ignored in direct-feedback mode", PortSignal::Milliseconds,
     PortFallback::None, 0},
    {"mix_offset", "0; added to dry/resonant mix before 0..=1 sanitization", PortSignal::Scalar,
     PortFallback::None, 0},
    {"reset", "0; rising edge invalidates resonance history before this sample", PortSignal::Gate,
     PortFallback::None, 0},
};
// CombResonator Modal
constexpr PortSpec kCombResonatorModalInputs[] = {
    {"audio", "0; graph audio excitation, scaled by excitation gain", PortSignal::Audio,
     PortFallback::None, 0},
    {"frequency", "note frequency with pitch bend; fundamental target for either feedback polarity",
     PortSignal::Frequency, PortFallback::NoteFrequency, 0},
    {"transpose", "0; added before the shared exact exponential tuning law", PortSignal::Semitones,
     PortFallback::None, 0},
    {"linear_fm", "0; added after ratio/transposition, then bounded to available pitch",
     PortSignal::Frequency, PortFallback::None, 0},
    {"feedback_offset", "0; ignored in modal-decay modes; polarity is construction-time",
     PortSignal::Scalar, PortFallback::None, 0},
    {"damping_offset", "0; added to one-pole memory before 0..=0.95 sanitization",
     PortSignal::Scalar, PortFallback::None, 0},
    {"decay_offset", "0; added to fundamental decay target before 50..=60000 ms sanitization",
     PortSignal::Milliseconds, PortFallback::None, 0},
    {"mix_offset", "0; added to dry/resonant mix before 0..=1 sanitization", PortSignal::Scalar,
     PortFallback::None, 0},
    {"reset", "0; rising edge invalidates resonance history before this sample", PortSignal::Gate,
     PortFallback::None, 0},
};
// Unison
constexpr PortSpec kUnisonInputs[] = {
    {"frequency", "note frequency with pitch bend", PortSignal::Frequency,
     PortFallback::NoteFrequency, 0},
    {"transpose", "0", PortSignal::Semitones, PortFallback::None, 0},
    {"linear_fm", "0", PortSignal::Frequency, PortFallback::None, 0},
    {"pulse_width", "0; added to parameter", PortSignal::Scalar, PortFallback::None, 0},
    {"detune_offset", "0; added to outer detune in cents", PortSignal::Cents, PortFallback::None,
     0},
    {"spread_offset", "0; added to symmetric stereo spread", PortSignal::Scalar, PortFallback::None,
     0},
};
// FmOperator
constexpr PortSpec kFmOperatorInputs[] = {
    {"frequency", "note frequency with pitch bend", PortSignal::Frequency,
     PortFallback::NoteFrequency, 0},
    {"transpose", "0", PortSignal::Semitones, PortFallback::None, 0},
    {"linear_fm", "0; signed through-zero modulation", PortSignal::Frequency, PortFallback::None,
     0},
    {"phase_modulation", "0; unit input times index gives radians", PortSignal::Scalar,
     PortFallback::None, 0},
};
// Additive
constexpr PortSpec kAdditiveInputs[] = {
    {"frequency", "note frequency with pitch bend", PortSignal::Frequency,
     PortFallback::NoteFrequency, 0},
    {"transpose", "0", PortSignal::Semitones, PortFallback::None, 0},
    {"linear_fm", "0; signed through-zero modulation", PortSignal::Frequency, PortFallback::None,
     0},
    {"phase_modulation", "0; unit input times index gives radians", PortSignal::Scalar,
     PortFallback::None, 0},
    {"envelope_gate", "note gate", PortSignal::Gate, PortFallback::NoteGate, 0},
};
// Wavetable
constexpr PortSpec kWavetableInputs[] = {
    {"frequency", "note frequency with pitch bend", PortSignal::Frequency,
     PortFallback::NoteFrequency, 0},
    {"transpose", "0", PortSignal::Semitones, PortFallback::None, 0},
    {"linear_fm", "0; signed through-zero modulation", PortSignal::Frequency, PortFallback::None,
     0},
    {"phase_modulation", "0; unit input times index gives radians", PortSignal::Scalar,
     PortFallback::None, 0},
    {"position_offset", "0; added to normalized frame position", PortSignal::Scalar,
     PortFallback::None, 0},
};
// Envelope, ContourEnvelope
constexpr PortSpec kEnvelopeInputs[] = {
    {"gate", "note gate", PortSignal::Gate, PortFallback::NoteGate, 0},
};
// Filter
constexpr PortSpec kFilterInputs[] = {
    {"audio", "0", PortSignal::Audio, PortFallback::None, 0},
    {"cutoff_offset", "0; added to key tracking", PortSignal::Semitones, PortFallback::None, 0},
    {"resonance_offset", "0; added to parameter", PortSignal::Scalar, PortFallback::None, 0},
};
// StateVariableFilter
constexpr PortSpec kStateVariableFilterInputs[] = {
    {"audio", "0", PortSignal::Audio, PortFallback::None, 0},
    {"cutoff_offset", "0; added before exponential transposition", PortSignal::Semitones,
     PortFallback::None, 0},
    {"q_offset", "0; added to physical Q", PortSignal::Q, PortFallback::None, 0},
    {"input_gain_offset", "0; added to input gain", PortSignal::Decibels, PortFallback::None, 0},
};
// LadderFilter
constexpr PortSpec kLadderFilterInputs[] = {
    {"audio", "0", PortSignal::Audio, PortFallback::None, 0},
    {"cutoff_offset", "0; added to key tracking", PortSignal::Semitones, PortFallback::None, 0},
    {"resonance_offset", "0; added to parameter", PortSignal::Scalar, PortFallback::None, 0},
    {"drive_offset", "0; added to input drive", PortSignal::Decibels, PortFallback::None, 0},
};
// FilterBank
constexpr PortSpec kFilterBankInputs[] = {
    {"audio", "0", PortSignal::Audio, PortFallback::None, 0},
    {"tuning_offset", "0; added to global tuning and key tracking", PortSignal::Semitones,
     PortFallback::None, 0},
    {"q_offset", "0; added to bandpass Q", PortSignal::Scalar, PortFallback::None, 0},
    {"mix_offset", "0; added to dry/wet", PortSignal::Scalar, PortFallback::None, 0},
    {"lowpass_level_offset", "0; added to band level", PortSignal::Scalar, PortFallback::None, 0},
    {"band_1_level_offset", "0; added to band level", PortSignal::Scalar, PortFallback::None, 0},
    {"band_2_level_offset", "0; added to band level", PortSignal::Scalar, PortFallback::None, 0},
    {"band_3_level_offset", "0; added to band level", PortSignal::Scalar, PortFallback::None, 0},
    {"band_4_level_offset", "0; added to band level", PortSignal::Scalar, PortFallback::None, 0},
    {"band_5_level_offset", "0; added to band level", PortSignal::Scalar, PortFallback::None, 0},
    {"band_6_level_offset", "0; added to band level", PortSignal::Scalar, PortFallback::None, 0},
    {"band_7_level_offset", "0; added to band level", PortSignal::Scalar, PortFallback::None, 0},
    {"band_8_level_offset", "0; added to band level", PortSignal::Scalar, PortFallback::None, 0},
    {"band_9_level_offset", "0; added to band level", PortSignal::Scalar, PortFallback::None, 0},
    {"band_10_level_offset", "0; added to band level", PortSignal::Scalar, PortFallback::None, 0},
    {"band_11_level_offset", "0; added to band level", PortSignal::Scalar, PortFallback::None, 0},
    {"band_12_level_offset", "0; added to band level", PortSignal::Scalar, PortFallback::None, 0},
    {"highpass_level_offset", "0; added to band level", PortSignal::Scalar, PortFallback::None, 0},
};
// Mixer
constexpr PortSpec kMixerInputs[] = {
    {"input_1", "0", PortSignal::Scalar, PortFallback::None, 0},
    {"input_2", "0", PortSignal::Scalar, PortFallback::None, 0},
    {"input_3", "0", PortSignal::Scalar, PortFallback::None, 0},
    {"input_4", "0", PortSignal::Scalar, PortFallback::None, 0},
};
// Vca
constexpr PortSpec kVcaInputs[] = {
    {"audio", "0", PortSignal::Audio, PortFallback::None, 0},
    {"control", "1", PortSignal::Unipolar, PortFallback::One, 0},
};
// Math
constexpr PortSpec kMathInputs[] = {
    {"a", "0", PortSignal::Scalar, PortFallback::None, 0},
    {"b", "0", PortSignal::Scalar, PortFallback::None, 0},
};
// ColoredNoise, PhysicalNoise
constexpr PortSpec kColoredNoiseInputs[] = {
    {"reset", "0; rising edge restarts random and filter histories", PortSignal::Gate,
     PortFallback::None, 0},
    {"slope_offset", "0; added at each internal sample", PortSignal::DbPerOctave,
     PortFallback::None, 0},
    {"range_start_shift", "0; multiplies start frequency by 2^(shift/12)", PortSignal::Semitones,
     PortFallback::None, 0},
    {"range_end_shift", "0; multiplies end frequency by 2^(shift/12)", PortSignal::Semitones,
     PortFallback::None, 0},
    {"reference_shift", "0; multiplies reference frequency by 2^(shift/12)", PortSignal::Semitones,
     PortFallback::None, 0},
    {"amplitude", "1; signed output multiplier", PortSignal::Scalar, PortFallback::One, 0},
};
// SampleHold
constexpr PortSpec kSampleHoldInputs[] = {
    {"value", "0", PortSignal::Scalar, PortFallback::None, 0},
    {"trigger", "note gate", PortSignal::Gate, PortFallback::NoteGate, 0},
};
// Slew Rate
constexpr PortSpec kSlewRateInputs[] = {
    {"target", "0; units defined by the routed signal", PortSignal::Scalar, PortFallback::None, 0},
    {"reset", "0; rising edge publishes initial value without advancing", PortSignal::Gate,
     PortFallback::None, 0},
    {"bypass", "0; high tracks target before hold is considered", PortSignal::Gate,
     PortFallback::None, 0},
    {"hold", "0; high retains state while reset edge detection continues", PortSignal::Gate,
     PortFallback::None, 0},
    {"rise_offset", "0; added to rise rate then sanitized", PortSignal::RatePerSecond,
     PortFallback::None, 0},
    {"fall_offset", "0; added to fall rate then sanitized", PortSignal::RatePerSecond,
     PortFallback::None, 0},
};
// Slew TimeConstant
constexpr PortSpec kSlewTimeConstantInputs[] = {
    {"target", "0; units defined by the routed signal", PortSignal::Scalar, PortFallback::None, 0},
    {"reset", "0; rising edge publishes initial value without advancing", PortSignal::Gate,
     PortFallback::None, 0},
    {"bypass", "0; high tracks target before hold is considered", PortSignal::Gate,
     PortFallback::None, 0},
    {"hold", "0; high retains state while reset edge detection continues", PortSignal::Gate,
     PortFallback::None, 0},
    {"rise_offset", "0; added to rise time constant then sanitized", PortSignal::Milliseconds,
     PortFallback::None, 0},
    {"fall_offset", "0; added to fall time constant then sanitized", PortSignal::Milliseconds,
     PortFallback::None, 0},
};
// StepSequencer
constexpr PortSpec kStepSequencerInputs[] = {
    {"clock", "internal clock; duty controls its gate width", PortSignal::Gate, PortFallback::None,
     0},
    {"enable", "note gate", PortSignal::Gate, PortFallback::NoteGate, 0},
};
// UnitDelay
constexpr PortSpec kUnitDelayInputs[] = {
    {"value", "0", PortSignal::Scalar, PortFallback::None, 0},
};
// Output
constexpr PortSpec kOutputInputs[] = {
    {"left", "0", PortSignal::Audio, PortFallback::None, 0},
    {"right", "left input", PortSignal::Audio, PortFallback::Input, 0},
};
// FunctionGenerator
constexpr PortSpec kFunctionGeneratorInputs[] = {
    {"gate", "note gate", PortSignal::Gate, PortFallback::NoteGate, 0},
    {"trigger", "0; rising edge restarts even with a low gate", PortSignal::Gate,
     PortFallback::None, 0},
    {"reset", "0; rising edge publishes initial value without advancing", PortSignal::Gate,
     PortFallback::None, 0},
    {"hold", "0; freezes time while control edges are observed", PortSignal::Gate,
     PortFallback::None, 0},
    {"time_scale_offset", "0; added to physical time multiplier", PortSignal::Scalar,
     PortFallback::None, 0},
};
// SpectralMorph
constexpr PortSpec kSpectralMorphInputs[] = {
    {"frequency", "note frequency with pitch bend", PortSignal::Frequency,
     PortFallback::NoteFrequency, 0},
    {"transpose", "0", PortSignal::Semitones, PortFallback::None, 0},
    {"linear_fm", "0; signed through-zero modulation", PortSignal::Frequency, PortFallback::None,
     0},
    {"phase_modulation", "0; unit input times index gives radians", PortSignal::Scalar,
     PortFallback::None, 0},
    {"envelope_gate", "note gate", PortSignal::Gate, PortFallback::NoteGate, 0},
    {"morph_position", "0; scaled by morph_cv_amount before the scan range", PortSignal::Scalar,
     PortFallback::None, 0},
};
// SamplePlayer
constexpr PortSpec kSamplePlayerInputs[] = {
    {"frequency", "note frequency with pitch bend", PortSignal::Frequency,
     PortFallback::NoteFrequency, 0},
    {"transpose", "0", PortSignal::Semitones, PortFallback::None, 0},
    {"linear_fm", "0; signed through-zero modulation", PortSignal::Frequency, PortFallback::None,
     0},
    {"speed_offset", "0; added to signed playback speed", PortSignal::Scalar, PortFallback::None,
     0},
    {"position_offset", "0; scaled by position_cv_amount", PortSignal::Scalar, PortFallback::None,
     0},
    {"gate", "note gate", PortSignal::Gate, PortFallback::NoteGate, 0},
    {"trigger", "0; a rising edge restarts at authored sample_offset", PortSignal::Gate,
     PortFallback::None, 0},
    {"crossfade_offset", "0; added in source milliseconds", PortSignal::Scalar, PortFallback::None,
     0},
    {"gain", "1", PortSignal::Scalar, PortFallback::One, 0},
    {"freeze", "0; high freezes the integrated cursor", PortSignal::Gate, PortFallback::None, 0},
};
// Granular
constexpr PortSpec kGranularInputs[] = {
    {"frequency", "note frequency with pitch bend", PortSignal::Frequency,
     PortFallback::NoteFrequency, 0},
    {"transpose", "0", PortSignal::Semitones, PortFallback::None, 0},
    {"linear_fm", "0; signed through-zero modulation", PortSignal::Frequency, PortFallback::None,
     0},
    {"speed_offset", "0; added to signed common grain speed", PortSignal::Scalar,
     PortFallback::None, 0},
    {"position_offset", "0; scaled by position_cv_amount", PortSignal::Scalar, PortFallback::None,
     0},
    {"density_offset", "0; added to grain density", PortSignal::Frequency, PortFallback::None, 0},
    {"size_offset", "0; added to duration in milliseconds", PortSignal::Scalar, PortFallback::None,
     0},
    {"gate", "note gate; low stops new automatic grains", PortSignal::Gate, PortFallback::NoteGate,
     0},
    {"trigger", "0; a rising edge launches one grain even with zero density/gate", PortSignal::Gate,
     PortFallback::None, 0},
    {"pan_offset", "0; added to birth pan", PortSignal::Bipolar, PortFallback::None, 0},
    {"freeze", "0; high holds scan position while grains keep reading", PortSignal::Gate,
     PortFallback::None, 0},
    {"gain", "1", PortSignal::Scalar, PortFallback::One, 0},
};
// Performance
constexpr PortSpec kPerformanceOutputs[] = {
    {"frequency", "", PortSignal::Frequency, PortFallback::None, 0},
    {"note", "", PortSignal::Semitones, PortFallback::None, 0},
    {"gate", "", PortSignal::Gate, PortFallback::None, 0},
    {"velocity", "", PortSignal::Unipolar, PortFallback::None, 0},
    {"pressure", "", PortSignal::Unipolar, PortFallback::None, 0},
    {"mod_wheel", "", PortSignal::Unipolar, PortFallback::None, 0},
    {"pitch_bend", "", PortSignal::Semitones, PortFallback::None, 0},
    {"timbre", "", PortSignal::Unipolar, PortFallback::None, 0},
};
// SyncOscillator
constexpr PortSpec kSyncOscillatorOutputs[] = {
    {"audio", "construction-selected continuous source FIR, scaled by level", PortSignal::Audio,
     PortFallback::None, 0},
    {"raw", "unfiltered unity waveform; deliberate diagnostic/control tap", PortSignal::Audio,
     PortFallback::None, 0},
    {"leading_phase", "current wrapped leading phase", PortSignal::Unipolar, PortFallback::None, 0},
    {"following_phase", "current state after a fraction-zero event; before read PM",
     PortSignal::Unipolar, PortFallback::None, 0},
    {"cycle", "one in the frame owning an internal cycle endpoint", PortSignal::Gate,
     PortFallback::None, 0},
    {"cycle_fraction", "fraction within that frame, valid when cycle is one", PortSignal::Unipolar,
     PortFallback::None, 0},
    {"sync", "one when the selected non-free sync law applies", PortSignal::Gate,
     PortFallback::None, 0},
    {"sync_fraction", "selected event fraction, valid when sync is one", PortSignal::Unipolar,
     PortFallback::None, 0},
    {"polarity", "persistent +1/-1 direction multiplier, before signed following Hz",
     PortSignal::Bipolar, PortFallback::None, 0},
};
// MultiWaveOscillator
constexpr PortSpec kMultiWaveOscillatorOutputs[] = {
    {"sine", "shared audible phase; selected source FIR and level", PortSignal::Audio,
     PortFallback::None, 0},
    {"saw", "shared audible phase; selected source FIR and level", PortSignal::Audio,
     PortFallback::None, 0},
    {"pulse", "shared audible phase; selected source FIR, pulse width and level", PortSignal::Audio,
     PortFallback::None, 0},
    {"triangle", "shared audible phase; selected source FIR and level", PortSignal::Audio,
     PortFallback::None, 0},
    {"sync_clock_phase", "current wrapped synchronization clock phase", PortSignal::Unipolar,
     PortFallback::None, 0},
    {"audible_phase", "current state after a fraction-zero event; before read PM",
     PortSignal::Unipolar, PortFallback::None, 0},
    {"cycle", "one in the frame owning an internal cycle endpoint", PortSignal::Gate,
     PortFallback::None, 0},
    {"cycle_fraction", "fraction within that frame, valid when cycle is one", PortSignal::Unipolar,
     PortFallback::None, 0},
    {"sync", "one when the selected non-free sync law applies", PortSignal::Gate,
     PortFallback::None, 0},
    {"sync_fraction", "selected event fraction, valid when sync is one", PortSignal::Unipolar,
     PortFallback::None, 0},
    {"polarity", "persistent +1/-1 direction multiplier, before signed following Hz",
     PortSignal::Bipolar, PortFallback::None, 0},
};
// Wavefolder
constexpr PortSpec kWavefolderOutputs[] = {
    {"output", "aligned dry/folded mix times output gain plus output offset", PortSignal::Audio,
     PortFallback::None, 0},
    {"folded", "analytic interval average, scaled by this sample's fold threshold",
     PortSignal::Audio, PortFallback::None, 0},
    {"dry", "raw input averaged with the preceding sample; half-sample alignment",
     PortSignal::Audio, PortFallback::None, 0},
    {"polarity", "current normalized transfer slope, +1 or -1; right-hand cusp slope",
     PortSignal::Bipolar, PortFallback::None, 0},
};
// CombResonator
constexpr PortSpec kCombResonatorOutputs[] = {
    {"audio",
     "dry/resonant mix times output gain; current excitation creates a same-sample dependency",
     PortSignal::Audio, PortFallback::None, 0},
    {"wet", "resonant response before output gain and mix", PortSignal::Audio, PortFallback::None,
     0},
    {"dry", "current excitation after input gain, before output gain and mix", PortSignal::Audio,
     PortFallback::None, 0},
    {"loop", "current excitation plus filtered feedback, written to delay history",
     PortSignal::Audio, PortFallback::None, 0},
    {"damped", "delayed history after the one-pole loop filter", PortSignal::Audio,
     PortFallback::None, 0},
    {"feedback", "damped history times the actual signed feedback coefficient", PortSignal::Audio,
     PortFallback::None, 0},
    {"actual_feedback", "actual signed stable feedback; may differ from decay-mode target",
     PortSignal::Scalar, PortFallback::None, 0},
    {"delay_samples",
     "integer history offset plus interpolation weight; phase tuning includes loop damping, not "
     "graph latency",
     PortSignal::Scalar, PortFallback::None, 0},
    {"decay_limited",
     "1 when the modal decay target requires feedback above the stable bound; otherwise 0",
     PortSignal::Gate, PortFallback::None, 0},
    {"tuning_frequency",
     "effective bounded tuning target at the internal graph rate; direct-feedback mode aligns loop "
     "phase, uncapped decay modes target a modal pole",
     PortSignal::Frequency, PortFallback::None, 0},
};
// Lfo
constexpr PortSpec kLfoOutputs[] = {
    {"modulation", "", PortSignal::Bipolar, PortFallback::None, 0},
};
// Envelope, ContourEnvelope
constexpr PortSpec kEnvelopeOutputs[] = {
    {"envelope", "", PortSignal::Unipolar, PortFallback::None, 0},
};
// StateVariableFilter
constexpr PortSpec kStateVariableFilterOutputs[] = {
    {"mixed", "", PortSignal::Audio, PortFallback::None, 0},
    {"lowpass", "", PortSignal::Audio, PortFallback::None, 0},
    {"bandpass", "raw response; peak gain Q", PortSignal::Audio, PortFallback::None, 0},
    {"highpass", "", PortSignal::Audio, PortFallback::None, 0},
    {"notch", "lowpass + highpass", PortSignal::Audio, PortFallback::None, 0},
    {"allpass", "lowpass + highpass - bandpass / Q", PortSignal::Audio, PortFallback::None, 0},
    {"normalized_bandpass", "unity peak gain", PortSignal::Audio, PortFallback::None, 0},
};
// LadderFilter
constexpr PortSpec kLadderFilterOutputs[] = {
    {"audio", "", PortSignal::Audio, PortFallback::None, 0},
    {"lowpass_6", "", PortSignal::Audio, PortFallback::None, 0},
    {"lowpass_12", "", PortSignal::Audio, PortFallback::None, 0},
    {"lowpass_18", "", PortSignal::Audio, PortFallback::None, 0},
    {"lowpass_24", "", PortSignal::Audio, PortFallback::None, 0},
    {"highpass_24", "", PortSignal::Audio, PortFallback::None, 0},
    {"bandpass_12", "", PortSignal::Audio, PortFallback::None, 0},
    {"bandpass_24", "", PortSignal::Audio, PortFallback::None, 0},
};
// FilterBank
constexpr PortSpec kFilterBankOutputs[] = {
    {"audio", "", PortSignal::Audio, PortFallback::None, 0},
    {"lowpass", "", PortSignal::Audio, PortFallback::None, 0},
    {"band_1", "", PortSignal::Audio, PortFallback::None, 0},
    {"band_2", "", PortSignal::Audio, PortFallback::None, 0},
    {"band_3", "", PortSignal::Audio, PortFallback::None, 0},
    {"band_4", "", PortSignal::Audio, PortFallback::None, 0},
    {"band_5", "", PortSignal::Audio, PortFallback::None, 0},
    {"band_6", "", PortSignal::Audio, PortFallback::None, 0},
    {"band_7", "", PortSignal::Audio, PortFallback::None, 0},
    {"band_8", "", PortSignal::Audio, PortFallback::None, 0},
    {"band_9", "", PortSignal::Audio, PortFallback::None, 0},
    {"band_10", "", PortSignal::Audio, PortFallback::None, 0},
    {"band_11", "", PortSignal::Audio, PortFallback::None, 0},
    {"band_12", "", PortSignal::Audio, PortFallback::None, 0},
    {"highpass", "", PortSignal::Audio, PortFallback::None, 0},
};
// Mixer, Math, SampleHold, UnitDelay, Constant
constexpr PortSpec kMixerOutputs[] = {
    {"value", "", PortSignal::Scalar, PortFallback::None, 0},
};
// ColoredNoise, PhysicalNoise
constexpr PortSpec kColoredNoiseOutputs[] = {
    {"audio", "colored times level and amplitude plus offset", PortSignal::Audio,
     PortFallback::None, 0},
    {"raw", "colored before level/amplitude/offset", PortSignal::Audio, PortFallback::None, 0},
    {"white", "same underlying uniform draw before spectrum shaping", PortSignal::Audio,
     PortFallback::None, 0},
};
// Slew
constexpr PortSpec kSlewOutputs[] = {
    {"value", "raw state times gain plus offset", PortSignal::Scalar, PortFallback::None, 0},
    {"raw", "internal state before gain/offset", PortSignal::Scalar, PortFallback::None, 0},
    {"rising", "1 when this sample's internal change is positive", PortSignal::Gate,
     PortFallback::None, 0},
    {"falling", "1 when this sample's internal change is negative", PortSignal::Gate,
     PortFallback::None, 0},
    {"moving", "1 when this sample changes internal state, including reset/bypass",
     PortSignal::Gate, PortFallback::None, 0},
};
// StepSequencer
constexpr PortSpec kStepSequencerOutputs[] = {
    {"pitch", "", PortSignal::Semitones, PortFallback::None, 0},
    {"gate", "", PortSignal::Gate, PortFallback::None, 0},
};
// MusicalClock
constexpr PortSpec kMusicalClockOutputs[] = {
    {"phase", "", PortSignal::Unipolar, PortFallback::None, 0},
    {"pulse", "", PortSignal::Gate, PortFallback::None, 0},
    {"sine", "", PortSignal::Bipolar, PortFallback::None, 0},
    {"cosine", "", PortSignal::Bipolar, PortFallback::None, 0},
    {"quarter_hz", "", PortSignal::Frequency, PortFallback::None, 0},
    {"playing", "", PortSignal::Gate, PortFallback::None, 0},
};
// Output
constexpr PortSpec kOutputOutputs[] = {
    {"left", "", PortSignal::Audio, PortFallback::None, 0},
    {"right", "", PortSignal::Audio, PortFallback::None, 0},
};
// FunctionGenerator
constexpr PortSpec kFunctionGeneratorOutputs[] = {
    {"value", "raw function times gain plus offset", PortSignal::Scalar, PortFallback::None, 0},
    {"raw", "unscaled signed function value", PortSignal::Scalar, PortFallback::None, 0},
    {"phase", "current segment fraction; complete/sustain 1", PortSignal::Unipolar,
     PortFallback::None, 0},
    {"segment", "one-based active segment; idle/complete 0", PortSignal::Scalar, PortFallback::None,
     0},
    {"active", "segment, sustain or blocked loop", PortSignal::Gate, PortFallback::None, 0},
    {"segment_end", "one or more segments ended at this sample", PortSignal::Gate,
     PortFallback::None, 0},
    {"cycle", "loop boundary taken at this sample", PortSignal::Gate, PortFallback::None, 0},
    {"complete", "final segment finished; endpoint retained", PortSignal::Gate, PortFallback::None,
     0},
    {"blocked_loop", "zero-time loop detected; edit or reset to resume", PortSignal::Gate,
     PortFallback::None, 0},
};
// SamplePlayer
constexpr PortSpec kSamplePlayerOutputs[] = {
    {"left", "", PortSignal::Audio, PortFallback::None, 0},
    {"right", "", PortSignal::Audio, PortFallback::None, 0},
    {"position", "whole-asset normalized cursor", PortSignal::Unipolar, PortFallback::None, 0},
    {"finished", "1 after one-shot completion until the next launch", PortSignal::Gate,
     PortFallback::None, 0},
};
// Granular
constexpr PortSpec kGranularOutputs[] = {
    {"left", "", PortSignal::Audio, PortFallback::None, 0},
    {"right", "", PortSignal::Audio, PortFallback::None, 0},
    {"active_grains", "current active grain count", PortSignal::Scalar, PortFallback::None, 0},
    {"overflow", "1 for a refused birth in this graph sample", PortSignal::Gate, PortFallback::None,
     0},
    {"position", "current scan within source region", PortSignal::Unipolar, PortFallback::None, 0},
};
// Oscillator, FmOperator, Additive, Wavetable, Filter, Vca, Noise, SpectralMorph
constexpr PortSpec kAudioOnlyOutputs[] = {
    {"audio", "", PortSignal::Audio, PortFallback::None, 0},
};

// The first rows of a sized table: fixed rows plus `per_lane` rows per lane, or nothing
// for a size outside 1..max.
template <std::size_t N>
std::span<const PortSpec> first_rows(const std::array<PortSpec, N>& table, std::size_t fixed,
                                     std::size_t per_lane, std::size_t max, std::uint8_t size) {
  // An unsupported size produces an empty list instead of being clamped, so a caller sees no ports
  // at all, not even the fixed ones. Without the upper check, a large size would make the span run
  // past the table.
  if (size < 1 || size > max) return {};
  // A prefix is enough because lanes are stored one after another. A bank input table with size 2
  // gives 3 + 3 * 2 = 9 rows. Nothing is copied: the span points into a static table and stays
  // valid for the whole program.
  return std::span<const PortSpec>(table.data(), fixed + per_lane * size);
}

}  // namespace

// Returns a view of a static table, so callers may keep it but do not own it. A port's position in
// the list is the input index the adapters use. The meaning of size depends on the kind: a lane
// count for some, a mode for others, and unused for the rest.
std::span<const PortSpec> NodeKind::input_ports() const noexcept {
  // There is no default label, so a code without a case reaches the empty list at the end.
  // output_ports differs here and gives such a code an audio output.
  switch (code) {
    case NodeKindCode::Performance:
    case NodeKindCode::Lfo:
    case NodeKindCode::Noise:
    case NodeKindCode::MusicalClock:
    case NodeKindCode::Constant:
      // These kinds only produce signals, so nothing can be patched into them. ColoredNoise and
      // PhysicalNoise, unlike plain Noise, do take inputs.
      return {};
    case NodeKindCode::Oscillator:
      // The same four rows also open the SyncOscillator, MultiWaveOscillator and Unison lists, so
      // ports 0 to 3 mean the same on all four kinds.
      return kOscillatorInputs;
    case NodeKindCode::SyncOscillator:
      // Twelve rows. From port 4 on they concern the following oscillator, the sync event, phase
      // modulation and reset. A cable on external_sync that carries zero still replaces the
      // internal cycle clock, so connecting it is itself a change.
      return kSyncOscillatorInputs;
    case NodeKindCode::MultiWaveOscillator:
      // Also twelve rows, matching SyncOscillator except at ports 4 and 5, where the offsets apply
      // to the sync clock instead of the following oscillator. Edits to the common rows have to be
      // made in both tables.
      return kMultiWaveOscillatorInputs;
    case NodeKindCode::Wavefolder:
      return kWavefolderInputs;
    case NodeKindCode::CombResonator:
      // Here size is a mode: 0 picks direct feedback and any other value a modal decay mode. Both
      // tables have nine ports with the same names, order and signals; only the descriptions of
      // feedback_offset and decay_offset differ, since each mode ignores one of them. A cable
      // therefore keeps its port when the mode changes.
      return size == 0 ? std::span<const PortSpec>(kCombResonatorDirectInputs)
                       : std::span<const PortSpec>(kCombResonatorModalInputs);
    case NodeKindCode::Unison:
      // Size is not consulted for the inputs; the oscillator count affects only the outputs.
      return kUnisonInputs;
    case NodeKindCode::FmOperator:
      // Frequency, transpose, linear FM and phase modulation open the Additive, Wavetable and
      // SpectralMorph lists too, at the same ports 0 to 3. Those kinds add their own rows behind
      // them.
      return kFmOperatorInputs;
    case NodeKindCode::Additive:
      // The FmOperator rows plus an envelope gate that follows the note when unwired.
      // SpectralMorph repeats these five and adds morph_position as port 5.
      return kAdditiveInputs;
    case NodeKindCode::Wavetable:
      return kWavetableInputs;
    case NodeKindCode::Envelope:
    case NodeKindCode::ContourEnvelope:
      // One row for both envelope kinds. The gate falls back to the note gate, so an unpatched
      // envelope still follows the key.
      return kEnvelopeInputs;
    case NodeKindCode::Filter:
      // LadderFilter repeats these three rows at the same positions and adds drive_offset as port
      // 3.
      return kFilterInputs;
    case NodeKindCode::StateVariableFilter:
      return kStateVariableFilterInputs;
    case NodeKindCode::LadderFilter:
      return kLadderFilterInputs;
    case NodeKindCode::FilterBank:
      // Four global rows, then lowpass, twelve bands and highpass, 18 in all. The input for band k
      // is port 4 + k, so "band_1_level_offset" is 5. The table is written out by hand because its
      // names carry the number in the middle, which the lane generator cannot produce.
      return kFilterBankInputs;
    case NodeKindCode::Mixer:
      // A fixed four inputs; unlike the sized kinds, the mixer does not grow with size.
      return kMixerInputs;
    case NodeKindCode::Vca:
      // Control falls back to 1 and not to 0, so an amplifier without a control cable is open
      // instead of silent.
      return kVcaInputs;
    case NodeKindCode::Math:
      return kMathInputs;
    case NodeKindCode::ColoredNoise:
    case NodeKindCode::PhysicalNoise:
      // One list for both noise kinds. Amplitude is the only row that reads 1 when unwired; it
      // multiplies the signal, so a fallback of zero would mute it.
      return kColoredNoiseInputs;
    case NodeKindCode::SampleHold:
      // Value and trigger match in[0] and in[1] as hold_frame reads them. An unwired trigger
      // follows the note gate, so the value is captured at the start of a note.
      return kSampleHoldInputs;
    case NodeKindCode::SampleHoldBank:
      // The literals 3 and 3 repeat the length of the head array and of the lane pattern. They are
      // not derived from the table, so they must be changed by hand along with it.
      return first_rows(kSampleHoldBankInputs, 3, 3, kMaxBankLanes, size);
    case NodeKindCode::TriggerDelay:
      // Two fixed rows and three per channel: a 4-channel delay shows 2 + 12 = 14 inputs.
      return first_rows(kTriggerDelayInputs, 2, 3, kMaxBankLanes, size);
    case NodeKindCode::Slew:
      // Only the lowest bit of size matters here: even values select rate limits, odd ones time
      // constants, so 2 gives the first table and 3 the second. Both have six ports in the same
      // order; the rise and fall offsets change unit from rate per second to milliseconds.
      return (size & 1u) == 0 ? std::span<const PortSpec>(kSlewRateInputs)
                              : std::span<const PortSpec>(kSlewTimeConstantInputs);
    case NodeKindCode::StepSequencer:
      // Clock and enable are inputs 0 and 1 of StepClock. The list does not depend on size,
      // because the number of steps comes from a live control.
      return kStepSequencerInputs;
    case NodeKindCode::SequentialSwitch:
      // Four fixed rows, as SwitchAdapter expects, and one per channel. Sizes above 16 give an
      // empty list, while the adapter itself caps its count.
      return first_rows(kSequentialSwitchInputs, 4, 1, kMaxSwitchChannels, size);
    case NodeKindCode::ControlSequencer:
      // Seven fixed rows and one trigger per step; a 32-step sequencer shows all 39.
      return first_rows(kControlSequencerInputs, 7, 1, kMaxSequencerSteps, size);
    case NodeKindCode::UnitDelay:
      return kUnitDelayInputs;
    case NodeKindCode::Output:
      // The right channel falls back to the left input, so a single cable into port 0 feeds both
      // sides. It is the only row in these tables that uses the Input fallback.
      return kOutputInputs;
    case NodeKindCode::FunctionGenerator:
      // Gate follows the note when unwired, but trigger, reset and hold stay silent. Trigger is
      // separate from gate because it restarts the function even while the gate is low.
      return kFunctionGeneratorInputs;
    case NodeKindCode::SpectralMorph:
      return kSpectralMorphInputs;
    case NodeKindCode::SamplePlayer:
      // An unwired gain reads 1 and an unwired gate follows the note, so the player sounds without
      // any cables. Freeze and trigger have no source by default.
      return kSamplePlayerInputs;
    case NodeKindCode::Granular:
      // Twelve rows with the same first five names as SamplePlayer, after which the order
      // diverges: gate is port 7 here and port 5 there. Port numbers cannot be carried from one
      // kind to the other.
      return kGranularInputs;
  }
  // Reached by a code that has no case above. An empty list means that nothing can be connected to
  // such a node.
  return {};
}

// Counterpart of input_ports, again returning views of static tables in the order the adapters
// write their outputs. Unwired fallbacks have no role on this side, and the rows carry None.
std::span<const PortSpec> NodeKind::output_ports() const noexcept {
  switch (code) {
    case NodeKindCode::Performance:
      // The source of note data: this kind has no inputs at all, and its eight outputs carry
      // frequency, gate and the player's controllers.
      return kPerformanceOutputs;
    case NodeKindCode::SyncOscillator:
      return kSyncOscillatorOutputs;
    case NodeKindCode::MultiWaveOscillator:
      // Four waveforms read from one shared phase come first, then seven timing rows.
      // SyncOscillator ends with the same kind of seven rows, but there they start at port 2 and
      // here at port 4. The fraction rows are valid only on frames where their event row is one.
      return kMultiWaveOscillatorOutputs;
    case NodeKindCode::Wavefolder:
      return kWavefolderOutputs;
    case NodeKindCode::CombResonator:
      // One list for direct and modal modes, unlike the inputs. Size is therefore ignored, and
      // decay_limited is defined as 0 unless a modal target needs more feedback than the stable
      // bound allows.
      return kCombResonatorOutputs;
    case NodeKindCode::Unison:
      // Left and right plus one tap per oscillator: 7 oscillators give 9 outputs. A size of 0 or
      // above 16 removes the stereo pair as well.
      return first_rows(kUnisonOutputs, 2, 1, kMaxUnisonOscillators, size);
    case NodeKindCode::Lfo:
      // Kept apart from the shared audio row because the output is a bipolar modulation signal,
      // not audio.
      return kLfoOutputs;
    case NodeKindCode::Envelope:
    case NodeKindCode::ContourEnvelope:
      return kEnvelopeOutputs;
    case NodeKindCode::StateVariableFilter:
      // Mixed comes first, followed by the raw responses. Bandpass appears twice: the raw one
      // peaks at Q, the normalized one at unity.
      return kStateVariableFilterOutputs;
    case NodeKindCode::LadderFilter:
      return kLadderFilterOutputs;
    case NodeKindCode::FilterBank:
      // Mix and lowpass, then twelve bands and highpass, 15 rows. Output band k is port 1 + k,
      // while its level input is port 4 + k.
      return kFilterBankOutputs;
    case NodeKindCode::Mixer:
    case NodeKindCode::Math:
    case NodeKindCode::SampleHold:
    case NodeKindCode::UnitDelay:
    case NodeKindCode::Constant:
      // Five kinds share the single "value" row despite the table's name, so a change to it
      // reaches all of them.
      return kMixerOutputs;
    case NodeKindCode::ColoredNoise:
    case NodeKindCode::PhysicalNoise:
      // Both noise kinds have three taps at different stages: after level, amplitude and offset,
      // before them, and before spectrum shaping.
      return kColoredNoiseOutputs;
    case NodeKindCode::SampleHoldBank:
      // Two summary rows and four per lane; a single-lane bank has 6 outputs. Both literals have
      // to follow the head array and lane pattern.
      return first_rows(kSampleHoldBankOutputs, 2, 4, kMaxBankLanes, size);
    case NodeKindCode::TriggerDelay:
      // Two summary rows and three per channel, the same counts as on the input side although the
      // rows are unrelated.
      return first_rows(kTriggerDelayOutputs, 2, 3, kMaxBankLanes, size);
    case NodeKindCode::Slew:
      // Rate and time-constant modes have identical outputs, so the mode bit in size plays no part
      // here.
      return kSlewOutputs;
    case NodeKindCode::StepSequencer:
      // Pitch and gate are written to 0 and 1 by StepSequencerAdapter.
      return kStepSequencerOutputs;
    case NodeKindCode::MusicalClock:
      return kMusicalClockOutputs;
    case NodeKindCode::SequentialSwitch:
      // The fixed count of 4 equals the first stage port used by SwitchAdapter, 4 + index.
      return first_rows(kSequentialSwitchOutputs, 4, 1, kMaxSwitchChannels, size);
    case NodeKindCode::ControlSequencer:
      // The fixed count of 10 equals the first stage port of ControlSequenceAdapter. With 1 step
      // the list has 11 rows.
      return first_rows(kControlSequencerOutputs, 10, 1, kMaxSequencerSteps, size);
    case NodeKindCode::Output:
      // The output node exposes its own left and right signals, so they can be read like those of
      // any other node.
      return kOutputOutputs;
    case NodeKindCode::FunctionGenerator:
      return kFunctionGeneratorOutputs;
    case NodeKindCode::SamplePlayer:
      // Left, right and position take ports 0 to 2. Granular also starts with left and right, but
      // its position is port 4, behind the grain count and the overflow flag.
      return kSamplePlayerOutputs;
    case NodeKindCode::Granular:
      return kGranularOutputs;
    // Covers the kinds with a single audio output, such as Oscillator, Filter, Vca and Noise. A
    // new kind added without a case here is reported as having one audio port, with no error to
    // point at the omission, so other shapes need an explicit case.
    default:
      return kAudioOnlyOutputs;
  }
}

}  // namespace synth
