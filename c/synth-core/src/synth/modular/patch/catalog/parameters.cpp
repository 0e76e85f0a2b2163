// The parameter rows of every node kind as constant data. Sized kinds are generated at
// compile time from their head rows and one group pattern: one array for the largest
// count, cut to length, or, where head rows depend on the count, one array per count.

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>

#include "synth/node_kind.h"

namespace synth {
namespace {

using K = ParameterKeyCode;
using U = ParameterUnit;
using S = ParameterScale;

// Builds a key with index 0. Fixed tables and head rows keep that index, while grouped()
// overwrites it for the rows of each repeated group. It is constexpr so that the tables below can
// be built at compile time.
constexpr ParameterKey key(ParameterKeyCode code) {
  return ParameterKey{code, 0};
}

// A row's position in its table is the number NodeKind::parameter_spec hands back for its key, so
// inserting or moving a row shifts the positions of the rows after it. Keys must be unique within
// a table, because the lookup stops at the first match.
constexpr ParameterSpec kOscillator[] = {
    {"Frequency ratio", 0.0f, 64.0f, 1.0f, 5.0f, key(K::Ratio), U::Linear, S::Continuous},
    {"Transpose", -96.0f, 96.0f, 0.0f, 5.0f, key(K::Coarse), U::Semitones, S::Continuous},
    {"Fine tune", -1200.0f, 1200.0f, 0.0f, 5.0f, key(K::Fine), U::Cents, S::Continuous},
    {"Level", 0.0f, 4.0f, 1.0f, 10.0f, key(K::Level), U::Linear, S::Continuous},
    {"Pulse width", 0.05f, 0.95f, 0.5f, 5.0f, key(K::PulseWidth), U::Linear, S::Continuous},
    {"Note start phase", 0.0f, 1.0f, 0.0f, 0.0f, key(K::Phase), U::Cycles, S::Continuous},
    {"Restart phase on note", 0.0f, 1.0f, 0.0f, 0.0f, key(K::Retrigger), U::Discrete, S::Stepped},
};
// The first six rows equal those of kOscillator, but the restart switch defaults to 1 here. The
// following oscillator has its own Follower keys, since a second row keyed Ratio or Phase could
// not be reached by lookup. The sync mode defaults to 1, which is hard in the order of the label.
constexpr ParameterSpec kSyncOscillator[] = {
    {"Frequency ratio", 0.0f, 64.0f, 1.0f, 5.0f, key(K::Ratio), U::Linear, S::Continuous},
    {"Transpose", -96.0f, 96.0f, 0.0f, 5.0f, key(K::Coarse), U::Semitones, S::Continuous},
    {"Fine tune", -1200.0f, 1200.0f, 0.0f, 5.0f, key(K::Fine), U::Cents, S::Continuous},
    {"Level", 0.0f, 4.0f, 1.0f, 10.0f, key(K::Level), U::Linear, S::Continuous},
    {"Pulse width", 0.05f, 0.95f, 0.5f, 5.0f, key(K::PulseWidth), U::Linear, S::Continuous},
    {"Note start phase", 0.0f, 1.0f, 0.0f, 0.0f, key(K::Phase), U::Cycles, S::Continuous},
    {"Restart both phases on note", 0.0f, 1.0f, 1.0f, 0.0f, key(K::Retrigger), U::Discrete,
     S::Stepped},
    {"Following frequency ratio", 0.0f, 64.0f, 2.5f, 5.0f, key(K::FollowerRatio), U::Linear,
     S::Continuous},
    {"Following transpose", -96.0f, 96.0f, 0.0f, 5.0f, key(K::FollowerCoarse), U::Semitones,
     S::Continuous},
    {"Following fine tune", -1200.0f, 1200.0f, 0.0f, 5.0f, key(K::FollowerFine), U::Cents,
     S::Continuous},
    {"Following note start phase", 0.0f, 1.0f, 0.0f, 0.0f, key(K::FollowerPhase), U::Cycles,
     S::Continuous},
    {"Sync mode: free / hard / reverse / soft", 0.0f, 3.0f, 1.0f, 0.0f, key(K::SyncMode),
     U::Discrete, S::Stepped},
    {"Sync reset/pull target", 0.0f, 1.0f, 0.0f, 5.0f, key(K::SyncPhase), U::Cycles, S::Continuous},
    {"Soft circular phase pull", 0.0f, 1.0f, 1.0f, 5.0f, key(K::SyncStrength), U::Linear,
     S::Continuous},
    {"Following read phase modulation index", 0.0f, 64.0f, 0.0f, 5.0f, key(K::PhaseModDepth),
     U::ModulationIndex, S::Continuous},
};
// Laid out like kSyncOscillator: seven oscillator rows, four rows for the second phase source at
// positions 7 to 10, then the four sync and phase modulation rows under the same keys. The
// defaults differ: the sync mode starts at 0 (free) and the clock ratio at 1, against 1 (hard) and
// 2.5 there.
constexpr ParameterSpec kMultiWaveOscillator[] = {
    {"Frequency ratio", 0.0f, 64.0f, 1.0f, 5.0f, key(K::Ratio), U::Linear, S::Continuous},
    {"Transpose", -96.0f, 96.0f, 0.0f, 5.0f, key(K::Coarse), U::Semitones, S::Continuous},
    {"Fine tune", -1200.0f, 1200.0f, 0.0f, 5.0f, key(K::Fine), U::Cents, S::Continuous},
    {"Level", 0.0f, 4.0f, 1.0f, 10.0f, key(K::Level), U::Linear, S::Continuous},
    {"Pulse width", 0.05f, 0.95f, 0.5f, 5.0f, key(K::PulseWidth), U::Linear, S::Continuous},
    {"Note start phase", 0.0f, 1.0f, 0.0f, 0.0f, key(K::Phase), U::Cycles, S::Continuous},
    {"Restart audible and sync phases on note", 0.0f, 1.0f, 1.0f, 0.0f, key(K::Retrigger),
     U::Discrete, S::Stepped},
    {"Sync clock frequency ratio", 0.0f, 64.0f, 1.0f, 5.0f, key(K::SyncClockRatio), U::Linear,
     S::Continuous},
    {"Sync clock transpose", -96.0f, 96.0f, 0.0f, 5.0f, key(K::SyncClockCoarse), U::Semitones,
     S::Continuous},
    {"Sync clock fine tune", -1200.0f, 1200.0f, 0.0f, 5.0f, key(K::SyncClockFine), U::Cents,
     S::Continuous},
    {"Sync clock note start phase", 0.0f, 1.0f, 0.0f, 0.0f, key(K::SyncClockPhase), U::Cycles,
     S::Continuous},
    {"Sync mode: free / hard / reverse / soft", 0.0f, 3.0f, 0.0f, 0.0f, key(K::SyncMode),
     U::Discrete, S::Stepped},
    {"Audible sync reset/pull target", 0.0f, 1.0f, 0.0f, 5.0f, key(K::SyncPhase), U::Cycles,
     S::Continuous},
    {"Soft circular phase pull", 0.0f, 1.0f, 1.0f, 5.0f, key(K::SyncStrength), U::Linear,
     S::Continuous},
    {"Audible read phase modulation index", 0.0f, 64.0f, 0.0f, 5.0f, key(K::PhaseModDepth),
     U::ModulationIndex, S::Continuous},
};
// The threshold starts at 0.01 and not at 0 because its scale is logarithmic, and a logarithm has
// no value at zero. Every Logarithmic row in these tables keeps a minimum above zero for the same
// reason, so a row whose range must include zero has to be Continuous.
constexpr ParameterSpec kWavefolder[] = {
    {"Fold drive", 0.0f, 32.0f, 2.0f, 5.0f, key(K::Drive), U::Linear, S::Continuous},
    {"Input bias", -8.0f, 8.0f, 0.0f, 5.0f, key(K::Bias), U::Linear, S::Continuous},
    {"Fold threshold", 0.01f, 4.0f, 1.0f, 5.0f, key(K::Threshold), U::Linear, S::Logarithmic},
    {"Aligned dry / folded mix", 0.0f, 1.0f, 1.0f, 5.0f, key(K::Mix), U::Linear, S::Continuous},
    {"Output gain", -4.0f, 4.0f, 1.0f, 10.0f, key(K::OutputGain), U::Linear, S::Continuous},
    {"Output offset", -4.0f, 4.0f, 0.0f, 10.0f, key(K::Offset), U::Linear, S::Continuous},
    {"Reset folding history on note", 0.0f, 1.0f, 1.0f, 0.0f, key(K::Retrigger), U::Discrete,
     S::Stepped},
};
// Phase modulation sits at position 4 with a default index of 1, whereas the two sync oscillators
// have it last with a default of 0. Code that wants the same parameter across kinds has to look it
// up by key, not by position.
constexpr ParameterSpec kFmOperator[] = {
    {"Frequency ratio", 0.0f, 64.0f, 1.0f, 5.0f, key(K::Ratio), U::Linear, S::Continuous},
    {"Transpose", -96.0f, 96.0f, 0.0f, 5.0f, key(K::Coarse), U::Semitones, S::Continuous},
    {"Fine tune", -1200.0f, 1200.0f, 0.0f, 5.0f, key(K::Fine), U::Cents, S::Continuous},
    {"Level", 0.0f, 4.0f, 1.0f, 10.0f, key(K::Level), U::Linear, S::Continuous},
    {"Phase modulation index", 0.0f, 64.0f, 1.0f, 5.0f, key(K::PhaseModDepth), U::ModulationIndex,
     S::Continuous},
    {"Note start phase", 0.0f, 1.0f, 0.0f, 0.0f, key(K::Phase), U::Cycles, S::Continuous},
    {"Restart phase on note", 0.0f, 1.0f, 0.0f, 0.0f, key(K::Retrigger), U::Discrete, S::Stepped},
};
// Shares its keys with kFmOperator apart from Position, but the order differs: phase modulation is
// at position 7 here and at position 4 there.
constexpr ParameterSpec kWavetable[] = {
    {"Frequency ratio", 0.0f, 64.0f, 1.0f, 5.0f, key(K::Ratio), U::Linear, S::Continuous},
    {"Transpose", -96.0f, 96.0f, 0.0f, 5.0f, key(K::Coarse), U::Semitones, S::Continuous},
    {"Fine tune", -1200.0f, 1200.0f, 0.0f, 5.0f, key(K::Fine), U::Cents, S::Continuous},
    {"Level", 0.0f, 4.0f, 1.0f, 10.0f, key(K::Level), U::Linear, S::Continuous},
    {"Frame position", 0.0f, 1.0f, 0.0f, 10.0f, key(K::Position), U::Linear, S::Continuous},
    {"Note start phase", 0.0f, 1.0f, 0.0f, 0.0f, key(K::Phase), U::Cycles, S::Continuous},
    {"Restart phase on note", 0.0f, 1.0f, 0.0f, 0.0f, key(K::Retrigger), U::Discrete, S::Stepped},
    {"Phase modulation index", 0.0f, 64.0f, 1.0f, 5.0f, key(K::PhaseModDepth), U::ModulationIndex,
     S::Continuous},
};
// The label and the key need not agree: the row shown as Depth is keyed Level. The rate may be 0,
// which is why it is Continuous where the cutoff rows in hertz are Logarithmic.
constexpr ParameterSpec kLfo[] = {
    {"Rate", 0.0f, 40.0f, 1.0f, 5.0f, key(K::Rate), U::Hertz, S::Continuous},
    {"Depth", 0.0f, 1.0f, 1.0f, 10.0f, key(K::Level), U::Linear, S::Continuous},
    {"Offset", -1.0f, 1.0f, 0.0f, 10.0f, key(K::Offset), U::Linear, S::Continuous},
    {"Restart on note", 0.0f, 1.0f, 0.0f, 0.0f, key(K::Retrigger), U::Discrete, S::Stepped},
};
// The three times have minimums above zero (0.5, 1 and 2 ms), which their logarithmic scale needs.
// kContourEnvelope uses the same Attack, Decay and Release keys with ranges that begin at 0 and a
// continuous scale, so a value that is valid there can lie below the minimum here.
constexpr ParameterSpec kEnvelope[] = {
    {"Attack", 0.5f, 20000.0f, 5.0f, 0.0f, key(K::Attack), U::Milliseconds, S::Logarithmic},
    {"Decay", 1.0f, 20000.0f, 150.0f, 0.0f, key(K::Decay), U::Milliseconds, S::Logarithmic},
    {"Sustain", 0.0f, 1.0f, 0.7f, 0.0f, key(K::Sustain), U::Linear, S::Continuous},
    {"Release", 2.0f, 30000.0f, 250.0f, 0.0f, key(K::Release), U::Milliseconds, S::Logarithmic},
    {"Level", 0.0f, 4.0f, 1.0f, 10.0f, key(K::Level), U::Linear, S::Continuous},
};
// One table serves the lowpass, bandpass and highpass variants, since parameter_specs does not
// look at the kind's size for this code. Resonance is a plain 0 to 1 amount here, while
// kStateVariableFilter and kFilterBank use the separate Quality key.
constexpr ParameterSpec kFilter[] = {
    {"Cutoff", 20.0f, 20000.0f, 1200.0f, 5.0f, key(K::Cutoff), U::Hertz, S::Logarithmic},
    {"Resonance", 0.0f, 1.0f, 0.2f, 10.0f, key(K::Resonance), U::Linear, S::Continuous},
    {"Key tracking around MIDI 60", -2.0f, 2.0f, 0.0f, 5.0f, key(K::KeyTracking), U::Linear,
     S::Continuous},
};
// The three mix gains default to 1, 0 and 0, so an untouched filter gives the lowpass output
// alone. Those gains are linear and may be negative, while the input and output gains are in
// decibels with 0 as unity. OutputGain is linear in kWavefolder and kCombResonator, so the unit
// must be read from the row and not inferred from the key.
constexpr ParameterSpec kStateVariableFilter[] = {
    {"Cutoff", 20.0f, 20000.0f, 1200.0f, 5.0f, key(K::Cutoff), U::Hertz, S::Logarithmic},
    {"Q", 0.25f, 32.0f, 0.70710677f, 5.0f, key(K::Quality), U::Quality, S::Logarithmic},
    {"Key tracking around MIDI 60", -2.0f, 2.0f, 0.0f, 5.0f, key(K::KeyTracking), U::Linear,
     S::Continuous},
    {"Lowpass mix gain", -4.0f, 4.0f, 1.0f, 10.0f, key(K::LowpassGain), U::Linear, S::Continuous},
    {"Raw bandpass mix gain", -4.0f, 4.0f, 0.0f, 10.0f, key(K::BandpassGain), U::Linear,
     S::Continuous},
    {"Highpass mix gain", -4.0f, 4.0f, 0.0f, 10.0f, key(K::HighpassGain), U::Linear, S::Continuous},
    {"Input gain", -96.0f, 24.0f, 0.0f, 10.0f, key(K::InputGain), U::Decibels, S::Continuous},
    {"Output gain", -96.0f, 24.0f, 0.0f, 10.0f, key(K::OutputGain), U::Decibels, S::Continuous},
};
// Resonance may go up to 1.25, beyond the value of 1 that the label gives as the self-oscillation
// threshold. Drive is in decibels with a default of 0, whereas the Drive row of kWavefolder is a
// linear factor with a default of 2. The slope is Continuous, so values between 6 and 24 dB per
// octave are legal.
constexpr ParameterSpec kLadderFilter[] = {
    {"Stage cutoff / resonance tuning", 20.0f, 20000.0f, 1200.0f, 5.0f, key(K::Cutoff), U::Hertz,
     S::Logarithmic},
    {"Resonance (1 = self-oscillation threshold)", 0.0f, 1.25f, 0.2f, 10.0f, key(K::Resonance),
     U::Linear, S::Continuous},
    {"Key tracking around MIDI 60", -2.0f, 2.0f, 0.0f, 5.0f, key(K::KeyTracking), U::Linear,
     S::Continuous},
    {"Input drive", -24.0f, 36.0f, 0.0f, 10.0f, key(K::Drive), U::Decibels, S::Continuous},
    {"Stage saturation", 0.0f, 1.0f, 1.0f, 10.0f, key(K::Saturation), U::Linear, S::Continuous},
    {"Low-frequency gain compensation", 0.0f, 1.0f, 0.0f, 10.0f, key(K::PassbandCompensation),
     U::Linear, S::Continuous},
    {"Output tap slope", 6.0f, 24.0f, 24.0f, 10.0f, key(K::Slope), U::DecibelsPerOctave,
     S::Continuous},
    {"Output gain", -36.0f, 12.0f, 0.0f, 10.0f, key(K::OutputGain), U::Decibels, S::Continuous},
};
// The four inputs have four separate key codes, not one code with an index as in the sized kinds.
// Gain1 to Gain3 appear again in kControlSequencerHead, with a wider range of -16 to 16.
constexpr ParameterSpec kMixer[] = {
    {"Input 1", -4.0f, 4.0f, 1.0f, 10.0f, key(K::Gain1), U::Linear, S::Continuous},
    {"Input 2", -4.0f, 4.0f, 1.0f, 10.0f, key(K::Gain2), U::Linear, S::Continuous},
    {"Input 3", -4.0f, 4.0f, 1.0f, 10.0f, key(K::Gain3), U::Linear, S::Continuous},
    {"Input 4", -4.0f, 4.0f, 1.0f, 10.0f, key(K::Gain4), U::Linear, S::Continuous},
};
// With the default bias of 0 and curve of 0 the control response is linear, as the label of the
// last row states. Bias is also a key of kWavefolder, but its range there is -8 to 8 and not -1 to
// 1.
constexpr ParameterSpec kVca[] = {
    {"Gain", 0.0f, 4.0f, 1.0f, 10.0f, key(K::Gain), U::Linear, S::Continuous},
    {"Control bias", -1.0f, 1.0f, 0.0f, 10.0f, key(K::Bias), U::Linear, S::Continuous},
    {"Exponential response (0 = linear)", 0.0f, 8.0f, 0.0f, 10.0f, key(K::Curve), U::Linear,
     S::Continuous},
};
// The same two rows apply to each math operation, because parameter_specs returns this table
// without looking at the operation held in the kind's size. The defaults of scale 1 and offset 0
// leave a result unchanged.
constexpr ParameterSpec kMath[] = {
    {"Scale", -16.0f, 16.0f, 1.0f, 10.0f, key(K::Scale), U::Linear, S::Continuous},
    {"Offset", -16.0f, 16.0f, 0.0f, 10.0f, key(K::Offset), U::Linear, S::Continuous},
};
constexpr ParameterSpec kNoise[] = {
    {"Level", 0.0f, 4.0f, 1.0f, 10.0f, key(K::Level), U::Linear, S::Continuous},
};
// The seed is held as a float. A float represents every whole number up to 16777216 exactly, so
// each step up to the maximum of 16777215 is a distinct value; a larger maximum would let
// neighbouring seeds round to the same number.
constexpr ParameterSpec kColoredNoise[] = {
    {"Output level", 0.0f, 4.0f, 1.0f, 10.0f, key(K::Level), U::Linear, S::Continuous},
    {"Bilinear spectrum slope", -6.0f, 6.0f, -3.0103f, 5.0f, key(K::Slope), U::DecibelsPerOctave,
     S::Continuous},
    {"Approximation range start", 1.0f, 20000.0f, 20.0f, 5.0f, key(K::LowCutoff), U::Hertz,
     S::Logarithmic},
    {"Approximation range end", 1.0f, 20000.0f, 20000.0f, 5.0f, key(K::HighCutoff), U::Hertz,
     S::Logarithmic},
    {"Unity magnitude frequency", 1.0f, 20000.0f, 1000.0f, 5.0f, key(K::ReferenceFrequency),
     U::Hertz, S::Logarithmic},
    {"Note-start seed", 0.0f, 16777215.0f, 0.0f, 0.0f, key(K::RandomSeed), U::Discrete, S::Stepped},
    {"Restart history on note", 0.0f, 1.0f, 0.0f, 0.0f, key(K::Retrigger), U::Discrete, S::Stepped},
    {"Output offset", -4.0f, 4.0f, 0.0f, 10.0f, key(K::Offset), U::Linear, S::Continuous},
};
// Row for row the same as kColoredNoise except for the label of the slope. The two arrays are
// independent, so a changed range or default has to be made in both if the kinds are to stay
// alike.
constexpr ParameterSpec kPhysicalNoise[] = {
    {"Output level", 0.0f, 4.0f, 1.0f, 10.0f, key(K::Level), U::Linear, S::Continuous},
    {"Physical-Hz spectrum slope", -6.0f, 6.0f, -3.0103f, 5.0f, key(K::Slope), U::DecibelsPerOctave,
     S::Continuous},
    {"Approximation range start", 1.0f, 20000.0f, 20.0f, 5.0f, key(K::LowCutoff), U::Hertz,
     S::Logarithmic},
    {"Approximation range end", 1.0f, 20000.0f, 20000.0f, 5.0f, key(K::HighCutoff), U::Hertz,
     S::Logarithmic},
    {"Unity magnitude frequency", 1.0f, 20000.0f, 1000.0f, 5.0f, key(K::ReferenceFrequency),
     U::Hertz, S::Logarithmic},
    {"Note-start seed", 0.0f, 16777215.0f, 0.0f, 0.0f, key(K::RandomSeed), U::Discrete, S::Stepped},
    {"Restart history on note", 0.0f, 1.0f, 0.0f, 0.0f, key(K::Retrigger), U::Discrete, S::Stepped},
    {"Output offset", -4.0f, 4.0f, 0.0f, 10.0f, key(K::Offset), U::Linear, S::Continuous},
};
// The ratio runs from 1/64 (0.015625) to 64 on a logarithmic scale, which puts the default of 1
// exactly in the middle: six doublings lie below it and six above. Offset is measured in cycles
// here, while the other tables that use this key treat it as a linear amount.
constexpr ParameterSpec kMusicalClock[] = {
    {"Cycles / quarter", 0.015625f, 64.0f, 1.0f, 0.0f, key(K::Ratio), U::Linear, S::Logarithmic},
    {"Phase offset", 0.0f, 1.0f, 0.0f, 0.0f, key(K::Offset), U::Cycles, S::Continuous},
    {"Pulse duty", 0.0f, 1.0f, 0.5f, 0.0f, key(K::Duty), U::Linear, S::Continuous},
};
// The limits of plus and minus 1000000 are the same as those of the wide offset and value rows in
// the slew, hold bank and sequencer tables, so a constant can span the full range of those
// parameters.
constexpr ParameterSpec kConstant[] = {
    {"Value", -1000000.0f, 1000000.0f, 0.0f, 10.0f, key(K::Value), U::Linear, S::Continuous},
};
constexpr ParameterSpec kOutput[] = {
    {"Gain", 0.0f, 4.0f, 1.0f, 10.0f, key(K::Gain), U::Linear, S::Continuous},
    {"Stereo balance", -1.0f, 1.0f, 0.0f, 10.0f, key(K::Pan), U::Linear, S::Continuous},
};
// The times may be 0, so a stage can be given no duration, and their scale is therefore
// Continuous. The first ten rows reappear with the same ranges and defaults, under Partial keys,
// as the last ten rows of kAdditiveGroup and kSpectralMorphGroup; a change here does not reach
// those copies.
constexpr ParameterSpec kContourEnvelope[] = {
    {"Delay", 0.0f, 20000.0f, 0.0f, 0.0f, key(K::Delay), U::Milliseconds, S::Continuous},
    {"Attack", 0.0f, 20000.0f, 5.0f, 0.0f, key(K::Attack), U::Milliseconds, S::Continuous},
    {"Hold", 0.0f, 20000.0f, 0.0f, 0.0f, key(K::Hold), U::Milliseconds, S::Continuous},
    {"Decay", 0.0f, 20000.0f, 150.0f, 0.0f, key(K::Decay), U::Milliseconds, S::Continuous},
    {"Sustain", 0.0f, 1.0f, 0.7f, 0.0f, key(K::Sustain), U::Linear, S::Continuous},
    {"Release", 0.0f, 30000.0f, 250.0f, 0.0f, key(K::Release), U::Milliseconds, S::Continuous},
    {"Attack curvature", -8.0f, 8.0f, 0.0f, 5.0f, key(K::AttackCurve), U::Linear, S::Continuous},
    {"Decay curvature", -8.0f, 8.0f, 0.0f, 5.0f, key(K::DecayCurve), U::Linear, S::Continuous},
    {"Release curvature", -8.0f, 8.0f, 0.0f, 5.0f, key(K::ReleaseCurve), U::Linear, S::Continuous},
    {"Reset envelope level on gate", 0.0f, 1.0f, 0.0f, 0.0f, key(K::Retrigger), U::Discrete,
     S::Stepped},
    {"Contour level", 0.0f, 4.0f, 1.0f, 10.0f, key(K::Level), U::Linear, S::Continuous},
};
// The defaults select the whole source (start 0, end 1), normal forward speed and mode 0, one
// shot. Position is a signed displacement from -1 to 1 with a default of 0, unlike kGranular,
// where the same key is a scan position from 0 to 1 with a default of 0.5.
constexpr ParameterSpec kSamplePlayer[] = {
    {"Frequency ratio", 0.0f, 64.0f, 1.0f, 5.0f, key(K::Ratio), U::Linear, S::Continuous},
    {"Transpose", -96.0f, 96.0f, 0.0f, 5.0f, key(K::Coarse), U::Semitones, S::Continuous},
    {"Fine tune", -1200.0f, 1200.0f, 0.0f, 5.0f, key(K::Fine), U::Cents, S::Continuous},
    {"Level", 0.0f, 4.0f, 1.0f, 10.0f, key(K::Level), U::Linear, S::Continuous},
    {"Signed playback speed", -4.0f, 4.0f, 1.0f, 5.0f, key(K::Speed), U::Linear, S::Continuous},
    {"Source region start", 0.0f, 1.0f, 0.0f, 5.0f, key(K::SampleStart), U::Linear, S::Continuous},
    {"Source region end", 0.0f, 1.0f, 1.0f, 5.0f, key(K::SampleEnd), U::Linear, S::Continuous},
    {"Note start within source region", 0.0f, 1.0f, 0.0f, 0.0f, key(K::SampleOffset), U::Linear,
     S::Continuous},
    {"One shot / forward / ping pong", 0.0f, 2.0f, 0.0f, 0.0f, key(K::LoopMode), U::Discrete,
     S::Stepped},
    {"Source loop overlap", 0.0f, 2000.0f, 0.0f, 5.0f, key(K::Crossfade), U::Milliseconds,
     S::Continuous},
    {"Linear to cosine overlap", 0.0f, 1.0f, 1.0f, 5.0f, key(K::CrossfadeCurve), U::Linear,
     S::Continuous},
    {"Restart on note", 0.0f, 1.0f, 1.0f, 0.0f, key(K::Retrigger), U::Discrete, S::Stepped},
    {"Freeze source cursor/scan", 0.0f, 1.0f, 0.0f, 0.0f, key(K::Freeze), U::Discrete, S::Stepped},
    {"Live read-position displacement", -1.0f, 1.0f, 0.0f, 5.0f, key(K::Position), U::Linear,
     S::Continuous},
    {"Source position CV amount", -4.0f, 4.0f, 1.0f, 5.0f, key(K::PositionCvAmount), U::Linear,
     S::Continuous},
};
// All the spread rows and the reverse probability default to 0, so grains start out without random
// variation until one of them is raised. Rate is the grain density here and reaches 1000 Hz,
// against 40 Hz under the same key in kLfo.
constexpr ParameterSpec kGranular[] = {
    {"Frequency ratio", 0.0f, 64.0f, 1.0f, 5.0f, key(K::Ratio), U::Linear, S::Continuous},
    {"Transpose", -96.0f, 96.0f, 0.0f, 5.0f, key(K::Coarse), U::Semitones, S::Continuous},
    {"Fine tune", -1200.0f, 1200.0f, 0.0f, 5.0f, key(K::Fine), U::Cents, S::Continuous},
    {"Level", 0.0f, 4.0f, 1.0f, 10.0f, key(K::Level), U::Linear, S::Continuous},
    {"Signed playback speed", -4.0f, 4.0f, 1.0f, 5.0f, key(K::Speed), U::Linear, S::Continuous},
    {"Grain scan position", 0.0f, 1.0f, 0.5f, 5.0f, key(K::Position), U::Linear, S::Continuous},
    {"Source region start", 0.0f, 1.0f, 0.0f, 5.0f, key(K::SampleStart), U::Linear, S::Continuous},
    {"Source region end", 0.0f, 1.0f, 1.0f, 5.0f, key(K::SampleEnd), U::Linear, S::Continuous},
    {"Grain density", 0.0f, 1000.0f, 40.0f, 5.0f, key(K::Rate), U::Hertz, S::Continuous},
    {"Grain duration", 1.0f, 2000.0f, 100.0f, 5.0f, key(K::GrainSize), U::Milliseconds,
     S::Continuous},
    {"Birth-position spread", 0.0f, 1.0f, 0.0f, 5.0f, key(K::GrainPositionSpread), U::Linear,
     S::Continuous},
    {"Birth-pitch spread", 0.0f, 2400.0f, 0.0f, 5.0f, key(K::GrainPitchSpread), U::Cents,
     S::Continuous},
    {"Stereo balance", -1.0f, 1.0f, 0.0f, 10.0f, key(K::Pan), U::Linear, S::Continuous},
    {"Birth-pan spread", 0.0f, 1.0f, 0.0f, 5.0f, key(K::GrainPanSpread), U::Linear, S::Continuous},
    {"Birth-gain spread", 0.0f, 24.0f, 0.0f, 5.0f, key(K::GrainGainSpread), U::Decibels,
     S::Continuous},
    {"Birth-duration spread", 0.0f, 1.0f, 0.0f, 5.0f, key(K::GrainSizeSpread), U::Linear,
     S::Continuous},
    {"Launch-interval spread", 0.0f, 1.0f, 0.0f, 5.0f, key(K::GrainTimingSpread), U::Linear,
     S::Continuous},
    {"Reverse-grain probability", 0.0f, 1.0f, 0.0f, 5.0f, key(K::GrainReverseChance), U::Linear,
     S::Continuous},
    {"Hann / triangle / Gaussian / Tukey", 0.0f, 3.0f, 0.0f, 0.0f, key(K::GrainWindowShape),
     U::Discrete, S::Stepped},
    {"Gaussian width / Tukey taper", 0.05f, 1.0f, 0.5f, 5.0f, key(K::GrainWindowWidth), U::Linear,
     S::Continuous},
    {"Window peak position", 0.05f, 0.95f, 0.5f, 5.0f, key(K::GrainWindowSkew), U::Linear,
     S::Continuous},
    {"Independent source scan rate", -4.0f, 4.0f, 0.0f, 5.0f, key(K::ScanRate), U::Hertz,
     S::Continuous},
    {"Restart on note", 0.0f, 1.0f, 1.0f, 0.0f, key(K::Retrigger), U::Discrete, S::Stepped},
    {"Freeze source cursor/scan", 0.0f, 1.0f, 0.0f, 0.0f, key(K::Freeze), U::Discrete, S::Stepped},
    {"Clamp / wrap / reflect grains", 0.0f, 2.0f, 0.0f, 0.0f, key(K::GrainBoundaryMode),
     U::Discrete, S::Stepped},
    {"Birth-randomness seed", 0.0f, 16777215.0f, 0.0f, 0.0f, key(K::RandomSeed), U::Discrete,
     S::Stepped},
    {"Source position CV amount", -4.0f, 4.0f, 1.0f, 5.0f, key(K::PositionCvAmount), U::Linear,
     S::Continuous},
};
// Row 3 has to remain the feedback row, because kCombResonatorDecay copies this table and replaces
// the row at that position. The feedback limits stay just inside plus and minus 1, since a loop
// whose gain has magnitude 1 no longer dies away.
constexpr ParameterSpec kCombResonator[] = {
    {"Fundamental ratio", 0.0f, 64.0f, 1.0f, 5.0f, key(K::Ratio), U::Linear, S::Continuous},
    {"Transpose", -96.0f, 96.0f, 0.0f, 5.0f, key(K::Coarse), U::Semitones, S::Continuous},
    {"Fine tune", -1200.0f, 1200.0f, 0.0f, 5.0f, key(K::Fine), U::Cents, S::Continuous},
    {"Signed loop feedback", -0.999999f, 0.999999f, 0.8f, 5.0f, key(K::Feedback), U::Linear,
     S::Continuous},
    {"Loop damping memory", 0.0f, 0.95f, 0.25f, 5.0f, key(K::Damping), U::Linear, S::Continuous},
    {"Excitation gain", 0.0f, 4.0f, 1.0f, 10.0f, key(K::InputGain), U::Linear, S::Continuous},
    {"Output gain", -4.0f, 4.0f, 1.0f, 10.0f, key(K::OutputGain), U::Linear, S::Continuous},
    {"Dry/resonant mix", 0.0f, 1.0f, 1.0f, 10.0f, key(K::Mix), U::Linear, S::Continuous},
    {"Clear resonance on note", 0.0f, 1.0f, 1.0f, 0.0f, key(K::Retrigger), U::Discrete, S::Stepped},
};
// Takes the place of the feedback row in the two decay modes. It is kept as an array of one so
// that it is written in the same form as the other tables.
constexpr ParameterSpec kCombResonatorDecayRow3[] = {
    {"Fundamental decay target", 50.0f, 60000.0f, 1000.0f, 10.0f, key(K::ResonanceDecay),
     U::Milliseconds, S::Logarithmic},
};
// Rows 0 and 1 must stay the rise and fall rates, because kSlewExponential overwrites those two
// positions. The remaining rows are shared by the linear and the exponential mode, so an edit to
// them affects both.
constexpr ParameterSpec kSlew[] = {
    {"Rise rate", 0.0f, 1000000000.0f, 24.0f, 5.0f, key(K::RiseRate), U::PerSecond, S::Continuous},
    {"Fall rate", 0.0f, 1000000000.0f, 36.0f, 5.0f, key(K::FallRate), U::PerSecond, S::Continuous},
    {"Reset value", -1000000.0f, 1000000.0f, 0.0f, 0.0f, key(K::InitialValue), U::Linear,
     S::Continuous},
    {"Reset on note", 0.0f, 1.0f, 0.0f, 0.0f, key(K::Retrigger), U::Discrete, S::Stepped},
    {"Output gain", -4.0f, 4.0f, 1.0f, 10.0f, key(K::Gain), U::Linear, S::Continuous},
    {"Output offset", -1000000.0f, 1000000.0f, 0.0f, 10.0f, key(K::Offset), U::Linear,
     S::Continuous},
};
// These replace the rates of kSlew with time constants. They have keys of their own (RiseTime and
// FallTime), so a key for a rate finds nothing in the exponential mode, and a key for a time finds
// nothing in the linear one.
constexpr ParameterSpec kSlewExponentialRows01[] = {
    {"Rise time constant", 0.01f, 60000.0f, 120.0f, 5.0f, key(K::RiseTime), U::Milliseconds,
     S::Logarithmic},
    {"Fall time constant", 0.01f, 60000.0f, 250.0f, 5.0f, key(K::FallTime), U::Milliseconds,
     S::Logarithmic},
};
// Eight global rows come first, then 14 levels, then 12 centers. The level keys run one ahead of
// the labels because Band01 is the lowpass and Band14 the highpass, while the center keys match
// their labels. Band 5, for example, has its level under Band06 at position 13 and its center
// under Center05 at position 26.
constexpr ParameterSpec kFilterBank[] = {
    {"Global tuning", -48.0f, 48.0f, 0.0f, 5.0f, key(K::Coarse), U::Semitones, S::Continuous},
    {"Bandpass Q", 0.5f, 32.0f, 7.0f, 5.0f, key(K::Quality), U::Quality, S::Logarithmic},
    {"Log-frequency spacing around 1 kHz", 0.25f, 4.0f, 1.0f, 5.0f, key(K::Spacing), U::Linear,
     S::Logarithmic},
    {"Lowpass cutoff", 20.0f, 20000.0f, 100.0f, 5.0f, key(K::LowCutoff), U::Hertz, S::Logarithmic},
    {"Highpass cutoff", 20.0f, 20000.0f, 7500.0f, 5.0f, key(K::HighCutoff), U::Hertz,
     S::Logarithmic},
    {"Output gain", -36.0f, 12.0f, 0.0f, 10.0f, key(K::OutputGain), U::Decibels, S::Continuous},
    {"Dry/wet", 0.0f, 1.0f, 1.0f, 10.0f, key(K::Mix), U::Linear, S::Continuous},
    {"Key tracking around MIDI 60", -2.0f, 2.0f, 0.0f, 5.0f, key(K::KeyTracking), U::Linear,
     S::Continuous},
    {"Lowpass level", -4.0f, 4.0f, 1.0f, 10.0f, key(K::Band01), U::Linear, S::Continuous},
    {"Band 1 level", -4.0f, 4.0f, 1.0f, 10.0f, key(K::Band02), U::Linear, S::Continuous},
    {"Band 2 level", -4.0f, 4.0f, 1.0f, 10.0f, key(K::Band03), U::Linear, S::Continuous},
    {"Band 3 level", -4.0f, 4.0f, 1.0f, 10.0f, key(K::Band04), U::Linear, S::Continuous},
    {"Band 4 level", -4.0f, 4.0f, 1.0f, 10.0f, key(K::Band05), U::Linear, S::Continuous},
    {"Band 5 level", -4.0f, 4.0f, 1.0f, 10.0f, key(K::Band06), U::Linear, S::Continuous},
    {"Band 6 level", -4.0f, 4.0f, 1.0f, 10.0f, key(K::Band07), U::Linear, S::Continuous},
    {"Band 7 level", -4.0f, 4.0f, 1.0f, 10.0f, key(K::Band08), U::Linear, S::Continuous},
    {"Band 8 level", -4.0f, 4.0f, 1.0f, 10.0f, key(K::Band09), U::Linear, S::Continuous},
    {"Band 9 level", -4.0f, 4.0f, 1.0f, 10.0f, key(K::Band10), U::Linear, S::Continuous},
    {"Band 10 level", -4.0f, 4.0f, 1.0f, 10.0f, key(K::Band11), U::Linear, S::Continuous},
    {"Band 11 level", -4.0f, 4.0f, 1.0f, 10.0f, key(K::Band12), U::Linear, S::Continuous},
    {"Band 12 level", -4.0f, 4.0f, 1.0f, 10.0f, key(K::Band13), U::Linear, S::Continuous},
    {"Highpass level", -4.0f, 4.0f, 1.0f, 10.0f, key(K::Band14), U::Linear, S::Continuous},
    {"Band 1 center", 20.0f, 20000.0f, 125.0f, 5.0f, key(K::Center01), U::Hertz, S::Logarithmic},
    {"Band 2 center", 20.0f, 20000.0f, 175.0f, 5.0f, key(K::Center02), U::Hertz, S::Logarithmic},
    {"Band 3 center", 20.0f, 20000.0f, 250.0f, 5.0f, key(K::Center03), U::Hertz, S::Logarithmic},
    {"Band 4 center", 20.0f, 20000.0f, 350.0f, 5.0f, key(K::Center04), U::Hertz, S::Logarithmic},
    {"Band 5 center", 20.0f, 20000.0f, 500.0f, 5.0f, key(K::Center05), U::Hertz, S::Logarithmic},
    {"Band 6 center", 20.0f, 20000.0f, 700.0f, 5.0f, key(K::Center06), U::Hertz, S::Logarithmic},
    {"Band 7 center", 20.0f, 20000.0f, 1000.0f, 5.0f, key(K::Center07), U::Hertz, S::Logarithmic},
    {"Band 8 center", 20.0f, 20000.0f, 1400.0f, 5.0f, key(K::Center08), U::Hertz, S::Logarithmic},
    {"Band 9 center", 20.0f, 20000.0f, 2000.0f, 5.0f, key(K::Center09), U::Hertz, S::Logarithmic},
    {"Band 10 center", 20.0f, 20000.0f, 2800.0f, 5.0f, key(K::Center10), U::Hertz, S::Logarithmic},
    {"Band 11 center", 20.0f, 20000.0f, 4000.0f, 5.0f, key(K::Center11), U::Hertz, S::Logarithmic},
    {"Band 12 center", 20.0f, 20000.0f, 5600.0f, 5.0f, key(K::Center12), U::Hertz, S::Logarithmic},
};
// Not returned to callers directly: kStepSequencerRows copies the first three rows as they stand
// and uses the fourth as the pattern for all 32 steps. A further clock row would have to go in
// before the pattern row, and the numbers 3 and 35 there would have to grow with it.
constexpr ParameterSpec kStepSequencer[] = {
    {"Internal step clock", 0.0f, 40.0f, 4.0f, 5.0f, key(K::Rate), U::Hertz, S::Continuous},
    {"Steps", 1.0f, 32.0f, 8.0f, 0.0f, key(K::Length), U::Discrete, S::Stepped},
    {"Gate fraction", 0.01f, 0.99f, 0.5f, 5.0f, key(K::Duty), U::Linear, S::Continuous},
    {"Step pitch offset", -96.0f, 96.0f, 0.0f, 0.0f, key(K::Step01), U::Semitones, S::Continuous},
};
// The first seven rows equal kOscillator. The 11 rows here are also counted in the template
// arguments of kUnisonRows and in sized_layout. The compiler rejects a mismatch with the first,
// but not with the second.
constexpr ParameterSpec kUnisonHead[] = {
    {"Frequency ratio", 0.0f, 64.0f, 1.0f, 5.0f, key(K::Ratio), U::Linear, S::Continuous},
    {"Transpose", -96.0f, 96.0f, 0.0f, 5.0f, key(K::Coarse), U::Semitones, S::Continuous},
    {"Fine tune", -1200.0f, 1200.0f, 0.0f, 5.0f, key(K::Fine), U::Cents, S::Continuous},
    {"Level", 0.0f, 4.0f, 1.0f, 10.0f, key(K::Level), U::Linear, S::Continuous},
    {"Pulse width", 0.05f, 0.95f, 0.5f, 5.0f, key(K::PulseWidth), U::Linear, S::Continuous},
    {"Note start phase", 0.0f, 1.0f, 0.0f, 0.0f, key(K::Phase), U::Cycles, S::Continuous},
    {"Restart phase on note", 0.0f, 1.0f, 0.0f, 0.0f, key(K::Retrigger), U::Discrete, S::Stepped},
    {"Outer unison detune", 0.0f, 2400.0f, 15.0f, 5.0f, key(K::UnisonDetune), U::Cents,
     S::Continuous},
    {"Symmetric stereo spread", 0.0f, 1.0f, 0.6f, 10.0f, key(K::UnisonSpread), U::Linear,
     S::Continuous},
    {"Restart phase span", 0.0f, 1.0f, 0.0f, 0.0f, key(K::UnisonPhaseSpread), U::Cycles,
     S::Continuous},
    {"Count gain normalization exponent", 0.0f, 1.0f, 1.0f, 10.0f, key(K::UnisonNormalization),
     U::Linear, S::Continuous},
};
constexpr ParameterSpec kUnisonGroup[] = {
    {"Oscillator frequency ratio", 0.0f, 64.0f, 1.0f, 5.0f, key(K::UnisonRatio), U::Linear,
     S::Continuous},
    {"Oscillator fine tune", -2400.0f, 2400.0f, 0.0f, 5.0f, key(K::UnisonFine), U::Cents,
     S::Continuous},
    {"Oscillator signed level", -4.0f, 4.0f, 1.0f, 10.0f, key(K::UnisonLevel), U::Linear,
     S::Continuous},
    {"Oscillator pan offset", -1.0f, 1.0f, 0.0f, 10.0f, key(K::UnisonPan), U::Linear,
     S::Continuous},
    {"Oscillator restart phase offset", -1.0f, 1.0f, 0.0f, 0.0f, key(K::UnisonPhase), U::Cycles,
     S::Continuous},
    {"Oscillator pulse width offset", -0.45f, 0.45f, 0.0f, 5.0f, key(K::UnisonPulseWidth),
     U::Linear, S::Continuous},
};
// The same seven rows as kFmOperator. They act on the whole sound, while the Partial keys of the
// group address a single partial through the key's index.
constexpr ParameterSpec kAdditiveHead[] = {
    {"Frequency ratio", 0.0f, 64.0f, 1.0f, 5.0f, key(K::Ratio), U::Linear, S::Continuous},
    {"Transpose", -96.0f, 96.0f, 0.0f, 5.0f, key(K::Coarse), U::Semitones, S::Continuous},
    {"Fine tune", -1200.0f, 1200.0f, 0.0f, 5.0f, key(K::Fine), U::Cents, S::Continuous},
    {"Level", 0.0f, 4.0f, 1.0f, 10.0f, key(K::Level), U::Linear, S::Continuous},
    {"Phase modulation index", 0.0f, 64.0f, 1.0f, 5.0f, key(K::PhaseModDepth), U::ModulationIndex,
     S::Continuous},
    {"Note start phase", 0.0f, 1.0f, 0.0f, 0.0f, key(K::Phase), U::Cycles, S::Continuous},
    {"Restart phase on note", 0.0f, 1.0f, 0.0f, 0.0f, key(K::Retrigger), U::Discrete, S::Stepped},
};
// AdditiveDefaults relies on this order: it overwrites the defaults of row 0 (ratio) and row 1
// (level) in each group and steps ahead by 14 rows at a time. Adding, removing or moving rows here
// means changing those numbers and the 14 in sized_layout as well.
constexpr ParameterSpec kAdditiveGroup[] = {
    {"Partial frequency ratio", 0.0f, 64.0f, 1.0f, 5.0f, key(K::PartialRatio), U::Linear,
     S::Continuous},
    {"Partial signed level", -4.0f, 4.0f, 1.0f, 10.0f, key(K::PartialLevel), U::Linear,
     S::Continuous},
    {"Partial phase offset", -1.0f, 1.0f, 0.0f, 5.0f, key(K::PartialPhase), U::Cycles,
     S::Continuous},
    {"Partial envelope amount", 0.0f, 1.0f, 0.0f, 5.0f, key(K::PartialEnvelopeAmount), U::Linear,
     S::Continuous},
    {"Delay", 0.0f, 20000.0f, 0.0f, 0.0f, key(K::PartialDelay), U::Milliseconds, S::Continuous},
    {"Attack", 0.0f, 20000.0f, 5.0f, 0.0f, key(K::PartialAttack), U::Milliseconds, S::Continuous},
    {"Hold", 0.0f, 20000.0f, 0.0f, 0.0f, key(K::PartialHold), U::Milliseconds, S::Continuous},
    {"Decay", 0.0f, 20000.0f, 150.0f, 0.0f, key(K::PartialDecay), U::Milliseconds, S::Continuous},
    {"Sustain", 0.0f, 1.0f, 0.7f, 0.0f, key(K::PartialSustain), U::Linear, S::Continuous},
    {"Release", 0.0f, 30000.0f, 250.0f, 0.0f, key(K::PartialRelease), U::Milliseconds,
     S::Continuous},
    {"Attack curvature", -8.0f, 8.0f, 0.0f, 5.0f, key(K::PartialAttackCurve), U::Linear,
     S::Continuous},
    {"Decay curvature", -8.0f, 8.0f, 0.0f, 5.0f, key(K::PartialDecayCurve), U::Linear,
     S::Continuous},
    {"Release curvature", -8.0f, 8.0f, 0.0f, 5.0f, key(K::PartialReleaseCurve), U::Linear,
     S::Continuous},
    {"Reset envelope level on gate", 0.0f, 1.0f, 0.0f, 0.0f, key(K::PartialEnvelopeRetrigger),
     U::Discrete, S::Stepped},
};
// Begins with the seven rows of kAdditiveHead and adds four for the morph. The scan range defaults
// to the full 0 to 1, with the position at its start.
constexpr ParameterSpec kSpectralMorphHead[] = {
    {"Frequency ratio", 0.0f, 64.0f, 1.0f, 5.0f, key(K::Ratio), U::Linear, S::Continuous},
    {"Transpose", -96.0f, 96.0f, 0.0f, 5.0f, key(K::Coarse), U::Semitones, S::Continuous},
    {"Fine tune", -1200.0f, 1200.0f, 0.0f, 5.0f, key(K::Fine), U::Cents, S::Continuous},
    {"Level", 0.0f, 4.0f, 1.0f, 10.0f, key(K::Level), U::Linear, S::Continuous},
    {"Phase modulation index", 0.0f, 64.0f, 1.0f, 5.0f, key(K::PhaseModDepth), U::ModulationIndex,
     S::Continuous},
    {"Note start phase", 0.0f, 1.0f, 0.0f, 0.0f, key(K::Phase), U::Cycles, S::Continuous},
    {"Restart phase on note", 0.0f, 1.0f, 0.0f, 0.0f, key(K::Retrigger), U::Discrete, S::Stepped},
    {"Morph position", 0.0f, 1.0f, 0.0f, 5.0f, key(K::MorphPosition), U::Linear, S::Continuous},
    {"Morph position CV amount", -4.0f, 4.0f, 1.0f, 5.0f, key(K::MorphCvAmount), U::Linear,
     S::Continuous},
    {"Scan start", 0.0f, 1.0f, 0.0f, 5.0f, key(K::MorphStart), U::Linear, S::Continuous},
    {"Scan end", 0.0f, 1.0f, 1.0f, 5.0f, key(K::MorphEnd), U::Linear, S::Continuous},
};
// Uses the same keys as kAdditiveGroup, but ratio and level are multipliers here. No fix is passed
// when the rows are built, so the defaults of 1 written in this table stand for each partial, and
// no harmonic series is filled in.
constexpr ParameterSpec kSpectralMorphGroup[] = {
    {"Partial frequency multiplier", 0.0f, 64.0f, 1.0f, 5.0f, key(K::PartialRatio), U::Linear,
     S::Continuous},
    {"Partial signed level multiplier", -4.0f, 4.0f, 1.0f, 10.0f, key(K::PartialLevel), U::Linear,
     S::Continuous},
    {"Partial phase offset", -1.0f, 1.0f, 0.0f, 5.0f, key(K::PartialPhase), U::Cycles,
     S::Continuous},
    {"Partial envelope amount", 0.0f, 1.0f, 0.0f, 5.0f, key(K::PartialEnvelopeAmount), U::Linear,
     S::Continuous},
    {"Delay", 0.0f, 20000.0f, 0.0f, 0.0f, key(K::PartialDelay), U::Milliseconds, S::Continuous},
    {"Attack", 0.0f, 20000.0f, 5.0f, 0.0f, key(K::PartialAttack), U::Milliseconds, S::Continuous},
    {"Hold", 0.0f, 20000.0f, 0.0f, 0.0f, key(K::PartialHold), U::Milliseconds, S::Continuous},
    {"Decay", 0.0f, 20000.0f, 150.0f, 0.0f, key(K::PartialDecay), U::Milliseconds, S::Continuous},
    {"Sustain", 0.0f, 1.0f, 0.7f, 0.0f, key(K::PartialSustain), U::Linear, S::Continuous},
    {"Release", 0.0f, 30000.0f, 250.0f, 0.0f, key(K::PartialRelease), U::Milliseconds,
     S::Continuous},
    {"Attack curvature", -8.0f, 8.0f, 0.0f, 5.0f, key(K::PartialAttackCurve), U::Linear,
     S::Continuous},
    {"Decay curvature", -8.0f, 8.0f, 0.0f, 5.0f, key(K::PartialDecayCurve), U::Linear,
     S::Continuous},
    {"Release curvature", -8.0f, 8.0f, 0.0f, 5.0f, key(K::PartialReleaseCurve), U::Linear,
     S::Continuous},
    {"Reset envelope level on gate", 0.0f, 1.0f, 0.0f, 0.0f, key(K::PartialEnvelopeRetrigger),
     U::Discrete, S::Stepped},
};
// A head of a single row is still an array, because grouped() and per_count() take their head by
// reference to an array and check its length.
constexpr ParameterSpec kSampleHoldBankHead[] = {
    {"Reset hold bank on note", 0.0f, 1.0f, 1.0f, 0.0f, key(K::Retrigger), U::Discrete, S::Stepped},
};
// The capture mode is a number from 0 to 4 in the order given in its label. The hysteresis may be
// as wide as 32, the whole span of the threshold range from -16 to 16, and its default of 0 means
// a single switching level.
constexpr ParameterSpec kSampleHoldBankGroup[] = {
    {"Capture (0 rising, 1 falling, 2 both, 3 track high, 4 track low)", 0.0f, 4.0f, 0.0f, 0.0f,
     key(K::CaptureMode), U::Discrete, S::Stepped},
    {"Clock threshold", -16.0f, 16.0f, 0.5f, 0.0f, key(K::CaptureThreshold), U::Linear,
     S::Continuous},
    {"Clock hysteresis width", 0.0f, 32.0f, 0.0f, 0.0f, key(K::CaptureHysteresis), U::Linear,
     S::Continuous},
    {"Live mapped gain", -16.0f, 16.0f, 1.0f, 5.0f, key(K::CaptureGain), U::Linear, S::Continuous},
    {"Live mapped offset", -1000000.0f, 1000000.0f, 0.0f, 5.0f, key(K::CaptureOffset), U::Linear,
     S::Continuous},
    {"Reset held value", -1000000.0f, 1000000.0f, 0.0f, 0.0f, key(K::CaptureResetValue), U::Linear,
     S::Continuous},
};
// Coupling belongs in the head because it describes how the channels relate, while the group rows
// that follow are repeated for each channel. It defaults to 1, parallel.
constexpr ParameterSpec kTriggerDelayHead[] = {
    {"Coupling (0 independent, 1 parallel, 2 series)", 0.0f, 2.0f, 1.0f, 0.0f, key(K::Coupling),
     U::Discrete, S::Stepped},
    {"Reset bank on note", 0.0f, 1.0f, 1.0f, 0.0f, key(K::Retrigger), U::Discrete, S::Stepped},
};
// Each channel has its own delay, width, trigger levels and busy policy. With the defaults, a
// trigger above 0.5 gives a 10 ms pulse with no delay, and a trigger that arrives while the
// channel is busy restarts it.
constexpr ParameterSpec kTriggerDelayGroup[] = {
    {"Delay (latched on arrival)", 0.0f, 60000.0f, 0.0f, 0.0f, key(K::TriggerDelayMs),
     U::Milliseconds, S::Continuous},
    {"Pulse width (latched on arrival)", 0.0f, 60000.0f, 10.0f, 0.0f, key(K::TriggerWidthMs),
     U::Milliseconds, S::Continuous},
    {"Trigger threshold", -16.0f, 16.0f, 0.5f, 0.0f, key(K::TriggerThreshold), U::Linear,
     S::Continuous},
    {"Trigger hysteresis width", 0.0f, 32.0f, 0.0f, 0.0f, key(K::TriggerHysteresis), U::Linear,
     S::Continuous},
    {"Busy retrigger (0 ignore, 1 restart, 2 extend)", 0.0f, 2.0f, 1.0f, 0.0f,
     key(K::TriggerPolicy), U::Discrete, S::Stepped},
    {"Live pulse level", -16.0f, 16.0f, 1.0f, 5.0f, key(K::TriggerLevel), U::Linear, S::Continuous},
};
// Rows 0 and 1 must stay the active count and the reset stage, because CountHead rewrites their
// limits by position. The 16 and 15 written here are replaced in each of the 16 lists; with four
// stages they become 4 and 3.
constexpr ParameterSpec kSequentialSwitchHead[] = {
    {"Active stages", 1.0f, 16.0f, 16.0f, 0.0f, key(K::Length), U::Discrete, S::Stepped},
    {"Reset stage (zero-based)", 0.0f, 15.0f, 0.0f, 0.0f, key(K::InitialStep), U::Discrete,
     S::Stepped},
    {"Direction (0 forward, 1 reverse, 2 ping-pong)", 0.0f, 2.0f, 0.0f, 0.0f, key(K::Direction),
     U::Discrete, S::Stepped},
    {"Clock/reset threshold", -16.0f, 16.0f, 0.5f, 0.0f, key(K::Threshold), U::Linear,
     S::Continuous},
    {"Clock/reset hysteresis width", 0.0f, 32.0f, 0.0f, 0.0f, key(K::Hysteresis), U::Linear,
     S::Continuous},
    {"Reset on note", 0.0f, 1.0f, 1.0f, 0.0f, key(K::Retrigger), U::Discrete, S::Stepped},
    {"Output gain", -16.0f, 16.0f, 1.0f, 5.0f, key(K::Gain), U::Linear, S::Continuous},
    {"Output offset", -1000000.0f, 1000000.0f, 0.0f, 5.0f, key(K::Offset), U::Linear,
     S::Continuous},
};
// One row per channel, so the group size is 1 and the gain of channel j lies at position 8 + j.
constexpr ParameterSpec kSequentialSwitchGroup[] = {
    {"Channel signed gain", -16.0f, 16.0f, 1.0f, 5.0f, key(K::ChannelGain), U::Linear,
     S::Continuous},
};
// The count and the reset step are rows 1 and 2 here, since the internal rate comes first; that is
// why ControlSequencerHead is used and not CountHead. LoopMode means once or loop in this table,
// while the sample player and the function generator give the same key three other choices.
constexpr ParameterSpec kControlSequencerHead[] = {
    {"Internal rate", 0.0f, 1000.0f, 4.0f, 5.0f, key(K::Rate), U::Hertz, S::Continuous},
    {"Active steps", 1.0f, 32.0f, 32.0f, 0.0f, key(K::Length), U::Discrete, S::Stepped},
    {"Reset step (zero-based)", 0.0f, 31.0f, 0.0f, 0.0f, key(K::InitialStep), U::Discrete,
     S::Stepped},
    {"Direction (0 forward, 1 reverse, 2 ping-pong)", 0.0f, 2.0f, 0.0f, 0.0f, key(K::Direction),
     U::Discrete, S::Stepped},
    {"Trigger threshold", -16.0f, 16.0f, 0.5f, 0.0f, key(K::Threshold), U::Linear, S::Continuous},
    {"Trigger hysteresis width", 0.0f, 32.0f, 0.0f, 0.0f, key(K::Hysteresis), U::Linear,
     S::Continuous},
    {"Reset on note", 0.0f, 1.0f, 1.0f, 0.0f, key(K::Retrigger), U::Discrete, S::Stepped},
    {"Traversal (0 once, 1 loop)", 0.0f, 1.0f, 1.0f, 0.0f, key(K::LoopMode), U::Discrete,
     S::Stepped},
    {"Row 1 gain", -16.0f, 16.0f, 1.0f, 5.0f, key(K::Gain1), U::Linear, S::Continuous},
    {"Row 2 gain", -16.0f, 16.0f, 1.0f, 5.0f, key(K::Gain2), U::Linear, S::Continuous},
    {"Row 3 gain", -16.0f, 16.0f, 1.0f, 5.0f, key(K::Gain3), U::Linear, S::Continuous},
    {"Row 1 offset", -1000000.0f, 1000000.0f, 0.0f, 5.0f, key(K::Offset1), U::Linear,
     S::Continuous},
    {"Row 2 offset", -1000000.0f, 1000000.0f, 0.0f, 5.0f, key(K::Offset2), U::Linear,
     S::Continuous},
    {"Row 3 offset", -1000000.0f, 1000000.0f, 0.0f, 5.0f, key(K::Offset3), U::Linear,
     S::Continuous},
};
// The three values of a step pair up with the three row gains and row offsets in the head. Key
// codes tell the rows apart and the key's index tells the steps apart, so StageValue2 with index 4
// is the second row's value at the fifth step.
constexpr ParameterSpec kControlSequencerGroup[] = {
    {"Row 1 value", -1000000.0f, 1000000.0f, 0.0f, 5.0f, key(K::StageValue1), U::Linear,
     S::Continuous},
    {"Row 2 value", -1000000.0f, 1000000.0f, 0.0f, 5.0f, key(K::StageValue2), U::Linear,
     S::Continuous},
    {"Row 3 value", -1000000.0f, 1000000.0f, 0.0f, 5.0f, key(K::StageValue3), U::Linear,
     S::Continuous},
    {"Step duration multiplier (latched on entry)", 0.125f, 128.0f, 1.0f, 0.0f,
     key(K::StageTimeScale), U::Linear, S::Continuous},
    {"Internal gate fraction", 0.0f, 1.0f, 0.5f, 0.0f, key(K::StageDuty), U::Linear, S::Continuous},
    {"Step mode (0 normal, 1 skip, 2 stop; latched on entry)", 0.0f, 2.0f, 0.0f, 0.0f,
     key(K::StageMode), U::Discrete, S::Stepped},
};
// FunctionGeneratorHead rewrites the limits of rows 3 to 6 by position, so those rows must not
// move. They count differently: the loop rows are zero-based and inclusive, the hold row uses 0
// for off and 1 for the first segment, and the release row is zero-based with the count itself
// meaning completion.
constexpr ParameterSpec kFunctionGeneratorHead[] = {
    {"Initial value", -1000000.0f, 1000000.0f, 0.0f, 0.0f, key(K::InitialValue), U::Linear,
     S::Continuous},
    {"Segment time multiplier", 0.001f, 1000.0f, 1.0f, 5.0f, key(K::TimeScale), U::Linear,
     S::Logarithmic},
    {"Loop: off / while gate / always", 0.0f, 2.0f, 0.0f, 0.0f, key(K::LoopMode), U::Discrete,
     S::Stepped},
    {"First loop segment (zero based)", 0.0f, 63.0f, 0.0f, 0.0f, key(K::LoopStart), U::Discrete,
     S::Stepped},
    {"Last loop segment (inclusive)", 0.0f, 63.0f, 63.0f, 0.0f, key(K::LoopEnd), U::Discrete,
     S::Stepped},
    {"Hold after segment: 0 off, 1..count", 0.0f, 64.0f, 0.0f, 0.0f, key(K::SustainPoint),
     U::Discrete, S::Stepped},
    {"Release segment (count completes)", 0.0f, 64.0f, 63.0f, 0.0f, key(K::ReleaseStart),
     U::Discrete, S::Stepped},
    {"Restart level: current / initial", 0.0f, 1.0f, 1.0f, 0.0f, key(K::Retrigger), U::Discrete,
     S::Stepped},
    {"Function gain", -4.0f, 4.0f, 1.0f, 10.0f, key(K::Gain), U::Linear, S::Continuous},
    {"Function offset", -1000000.0f, 1000000.0f, 0.0f, 10.0f, key(K::Offset), U::Linear,
     S::Continuous},
};
// A segment gives only its duration, its target and its curvature, so the level it starts from is
// not a parameter here; the head's initial value provides the first one. A duration of 0 is within
// range.
constexpr ParameterSpec kFunctionGeneratorGroup[] = {
    {"Segment duration", 0.0f, 60000.0f, 100.0f, 0.0f, key(K::SegmentTime), U::Milliseconds,
     S::Continuous},
    {"Segment target", -1000000.0f, 1000000.0f, 0.0f, 0.0f, key(K::SegmentValue), U::Linear,
     S::Continuous},
    {"Segment curvature", -8.0f, 8.0f, 0.0f, 5.0f, key(K::SegmentCurve), U::Linear, S::Continuous},
};

// A built-in array cannot be assigned as a whole, so the rows are copied one at a time into a
// std::array during compilation. The size follows kCombResonator, so a row appended there appears
// here too.
constexpr auto kCombResonatorDecay = [] {
  std::array<ParameterSpec, std::size(kCombResonator)> rows{};
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = kCombResonator[i];
  // The replacement changes the key as well as the range. In the decay modes ResonanceDecay is
  // therefore found at position 3, and a lookup of Feedback returns nothing. The positions of the
  // other rows are the same in all modes.
  rows[3] = kCombResonatorDecayRow3[0];
  return rows;
}();

// Built like kCombResonatorDecay: a compile-time copy of the linear table with the leading rows
// exchanged.
constexpr auto kSlewExponential = [] {
  std::array<ParameterSpec, std::size(kSlew)> rows{};
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = kSlew[i];
  // Both replacements come after the copy loop, which would otherwise overwrite them with the
  // rates. Reset value, reset switch, gain and offset keep positions 2 to 5 in either mode.
  rows[0] = kSlewExponentialRows01[0];
  rows[1] = kSlewExponentialRows01[1];
  return rows;
}();

// Three clock rows, then 32 alike step rows keyed Step01..Step32.
constexpr auto kStepSequencerRows = [] {
  // 3 clock rows plus 32 step rows. The full list is returned whatever the Steps parameter is set
  // to, since that is a live value and not part of the node kind.
  std::array<ParameterSpec, 35> rows{};
  // Stops before row 3 of the source, which is the step pattern and is copied by the next loop.
  for (std::size_t i = 0; i < 3; ++i) rows[i] = kStepSequencer[i];
  for (std::size_t j = 0; j < 32; ++j) {
    // The whole pattern row is copied first and its key replaced afterwards; in the other order
    // the copy would restore Step01 in each row.
    rows[3 + j] = kStepSequencer[3];
    // Steps are told apart by their code and not by an index, and the code is found by counting up
    // from Step01. This needs Step01 to Step32 to be consecutive enumerators. For j = 4 the row at
    // position 7 gets Step05.
    rows[3 + j].key = key(static_cast<K>(static_cast<std::size_t>(K::Step01) + j));
  }
  return rows;
}();

// The default fix, which changes nothing. It lets grouped() call its fix without a condition when
// a kind has no defaults that vary from group to group.
struct NoFix {
  template <typename Rows>
  constexpr void operator()(Rows&, std::size_t) const {}
};

// Head rows, then `Groups` copies of the group rows, group j carrying index j.
template <std::size_t Head, std::size_t Group, std::size_t Groups, typename GroupFix = NoFix>
constexpr std::array<ParameterSpec, Head + Group * Groups> grouped(
    const ParameterSpec (&head)[Head], const ParameterSpec (&group)[Group], GroupFix fix = {}) {
  // Sized for the largest count. For Unison that is 11 + 6 * 16 = 107 rows, of which cut() later
  // exposes a prefix.
  std::array<ParameterSpec, Head + Group * Groups> rows{};
  // The head goes first so that its positions do not depend on the count, and so that a shorter
  // list is a plain prefix of the full one.
  for (std::size_t i = 0; i < Head; ++i) rows[i] = head[i];
  for (std::size_t j = 0; j < Groups; ++j) {
    // Groups are laid out whole, one after the other, not row kind by row kind. This is what
    // allows cut() to drop the last groups by shortening the span.
    for (std::size_t r = 0; r < Group; ++r) {
      ParameterSpec spec = group[r];
      // The index is a std::uint8_t, so a group count above 256 would wrap round and give two
      // groups the same key. The largest count used below is 64, which gives indices 0 to 63.
      spec.key.index = static_cast<std::uint8_t>(j);
      // For Unison, group 2 and row 3 (the pan offset) land at 11 + 6 * 2 + 3 = 26.
      // NodeKind::parameter_spec computes the same position from the key, so the two formulas have
      // to change together.
      rows[Head + Group * j + r] = spec;
    }
  }
  // Runs once the rows are in place, because a fix edits values that the loops above would
  // overwrite. It is given Head so that it can find where the first group starts.
  fix(rows, Head);
  return rows;
}

// The harmonic series: partial j defaults to ratio j + 1; only the first partial sounds.
struct AdditiveDefaults {
  // The row type is a template parameter, so the functor accepts an array of whatever length
  // grouped() has built.
  template <typename Rows>
  constexpr void operator()(Rows& rows, std::size_t head) const {
    // The loop takes its end from the array length and not from a count. With 7 head rows and 64
    // partials there are 903 rows: j = 63 starts at 889 and is handled, and j = 64 would start at
    // 903 and ends the loop. The 14 is the number of rows in kAdditiveGroup.
    for (std::size_t j = 0; head + 14 * j < rows.size(); ++j) {
      // Row 0 of the group is the ratio. The last partial, j = 63, gets 64, which is exactly the
      // maximum of that row, so more partials would need a wider ratio range as well.
      rows[head + 14 * j].default_value = static_cast<float>(j + 1);
      // Row 1 of the group is the signed level. With the other partials at 0, a new additive node
      // starts as a single sine at the fundamental.
      rows[head + 14 * j + 1].default_value = j == 0 ? 1.0f : 0.0f;
    }
  }
};

// Sets both the length of kUnisonRows and the largest size parameter_specs accepts, through
// sized_layout, so the bound check and the storage cannot drift apart. The other maximums below
// work in the same way.
constexpr std::size_t kMaxUnison = 16;
// Shared by Additive and SpectralMorph. Raising it above 64 would also push the additive ratio
// defaults past their maximum of 64.
constexpr std::size_t kMaxPartials = 64;
// Shared by SampleHoldBank and TriggerDelay, so a change alters the limit of both kinds and the
// length of both arrays.
constexpr std::size_t kMaxChannels = 32;
// This is both the number of lists and the number of groups in each list: 16 lists of 8 + 16 = 24
// rows. The maximum and default of 16 in kSequentialSwitchHead are rewritten for each list and
// need not follow a change here.
constexpr std::size_t kMaxSwitch = 16;
// Storage grows with the square of this value, because there is one full-length list per count: 32
// lists of 14 + 6 * 32 = 206 rows, 6592 rows in all.
constexpr std::size_t kMaxSteps = 32;
// The largest of the per-count tables: 64 lists of 10 + 3 * 64 = 202 rows, 12928 rows in all,
// built during compilation. Raising it costs compile time as well as constant data.
constexpr std::size_t kMaxSegments = 64;

// The 11 and 6 are given explicitly, so the arrays passed in must have exactly these lengths or
// the call does not compile. Kinds built this way need one array for all counts, because none of
// their head rows depends on the count.
constexpr auto kUnisonRows = grouped<11, 6, kMaxUnison>(kUnisonHead, kUnisonGroup);
// 7 + 14 * 64 = 903 rows. The fix gives partials different defaults, but these depend on the
// partial's number and not on the count, so cutting the list short leaves the remaining defaults
// correct.
constexpr auto kAdditiveRows =
    grouped<7, 14, kMaxPartials>(kAdditiveHead, kAdditiveGroup, AdditiveDefaults{});
// 11 + 14 * 64 = 907 rows. The group has the same 14 rows and keys as the additive one, yet
// partial j starts at 11 + 14 * j here and at 7 + 14 * j there.
constexpr auto kSpectralMorphRows =
    grouped<11, 14, kMaxPartials>(kSpectralMorphHead, kSpectralMorphGroup);
// 1 + 6 * 32 = 193 rows, with channel j starting at position 1 + 6 * j.
constexpr auto kSampleHoldBankRows =
    grouped<1, 6, kMaxChannels>(kSampleHoldBankHead, kSampleHoldBankGroup);
// 2 + 6 * 32 = 194 rows. The group size equals that of the hold bank, but the longer head moves
// each channel one position further on.
constexpr auto kTriggerDelayRows =
    grouped<2, 6, kMaxChannels>(kTriggerDelayHead, kTriggerDelayGroup);

// One list per count where head ranges or defaults follow the count.
template <std::size_t Head, std::size_t Group, std::size_t MaxN, typename HeadFix>
constexpr std::array<std::array<ParameterSpec, Head + Group * MaxN>, MaxN> per_count(
    const ParameterSpec (&head)[Head], const ParameterSpec (&group)[Group], HeadFix fix) {
  // Each inner array has room for MaxN groups, even the one for n = 1, because the elements of an
  // array must share one type. cut() leaves out the groups that lie beyond the count.
  std::array<std::array<ParameterSpec, Head + Group * MaxN>, MaxN> lists{};
  // A count of 0 has no list. The list for n is stored at n - 1, and parameter_specs subtracts 1
  // in the same way when it picks one.
  for (std::size_t n = 1; n <= MaxN; ++n) {
    lists[n - 1] = grouped<Head, Group, MaxN>(head, group);
    // The count is passed as a float because the limits and defaults it replaces are floats. The
    // fix runs on rows that grouped() has already finished, and the fixes used here touch head
    // rows only.
    fix(lists[n - 1], static_cast<float>(n));
  }
  return lists;
}

// Rows 0 and 1: the active count (max and default n) and the reset position (max n - 1).
struct CountHead {
  // The limits depend on the count so that the range of a row cannot name a stage the node does
  // not have.
  template <typename Rows>
  constexpr void operator()(Rows& rows, float n) const {
    // For n = 4 the active count ranges from 1 to 4 and defaults to 4, so a new node uses all its
    // stages.
    rows[0].maximum = n;
    rows[0].default_value = n;
    // The reset position is zero-based, hence one less: 3 for n = 4. For n = 1 the minimum and
    // maximum are both 0, which leaves a single legal value.
    rows[1].maximum = n - 1.0f;
  }
};
// The same rule as CountHead, applied one row further down because row 0 of this head is the
// internal rate.
struct ControlSequencerHead {
  template <typename Rows>
  constexpr void operator()(Rows& rows, float n) const {
    // For n = 8 this gives a maximum and a default of 8 active steps, and the line for row 2 gives
    // a reset step from 0 to 7. The minimum of 1 is not touched, so at n = 1 the active count is
    // fixed at 1.
    rows[1].maximum = n;
    rows[1].default_value = n;
    rows[2].maximum = n - 1.0f;
  }
};
// Loop range within the segments; hold and release up to the count.
struct FunctionGeneratorHead {
  // The positions 3 to 6 follow the order of kFunctionGeneratorHead. With n = 8 the rows come out
  // as loop start 0 to 7, loop end 0 to 7 with default 7, hold 0 to 8, and release 0 to 8 with
  // default 7.
  template <typename Rows>
  constexpr void operator()(Rows& rows, float n) const {
    rows[3].maximum = n - 1.0f;
    rows[4].maximum = n - 1.0f;
    // The default loop covers every segment: the start keeps its default of 0 and the end is the
    // last segment. The default must be lowered together with the maximum, since the 63 in the
    // head would otherwise lie outside the range for smaller counts.
    rows[4].default_value = n - 1.0f;
    // The hold row counts from 1, with 0 for off, so its top value is n and not n - 1. Its default
    // stays 0.
    rows[5].maximum = n;
    // One more than the last segment is allowed here, because a release value equal to the count
    // means that the function completes on release.
    rows[6].maximum = n;
    // Release begins at the last segment by default. With n = 1 that is segment 0, the first and
    // last at once.
    rows[6].default_value = n - 1.0f;
  }
};

// The template arguments 8 and 1 repeat the lengths of the head and group arrays, and sized_layout
// states them again for use at run time.
constexpr auto kSequentialSwitchLists =
    per_count<8, 1, kMaxSwitch>(kSequentialSwitchHead, kSequentialSwitchGroup, CountHead{});
// Each step adds six rows after a head of 14, so step j starts at 14 + 6 * j in each of the lists.
constexpr auto kControlSequencerLists = per_count<14, 6, kMaxSteps>(
    kControlSequencerHead, kControlSequencerGroup, ControlSequencerHead{});
// Each segment adds three rows after a head of ten, so the target of segment j is at 10 + 3 * j +
// 1.
constexpr auto kFunctionGeneratorLists = per_count<10, 3, kMaxSegments>(
    kFunctionGeneratorHead, kFunctionGeneratorGroup, FunctionGeneratorHead{});

// Layout of a sized kind's list.
struct SizedLayout {
  // Rows that occur once and come first, whatever the count.
  std::size_t head = 0;
  // Rows repeated for each oscillator, partial, channel, step or segment.
  std::size_t group = 0;
  // The largest count that has storage. A larger size is turned away in parameter_specs before a
  // span is made.
  std::size_t max = 0;
};

// Tells the sized kinds from the fixed ones: a value here sends parameter_specs and parameter_spec
// down their sized branch, and nullopt sends them to the fixed tables. The head and group numbers
// repeat the template arguments used above; if they drifted apart, spans would end in the wrong
// place and keys would resolve to the wrong rows.
std::optional<SizedLayout> sized_layout(NodeKindCode code) noexcept {
  switch (code) {
    case NodeKindCode::Unison:
      return SizedLayout{11, 6, kMaxUnison};
    case NodeKindCode::Additive:
      return SizedLayout{7, 14, kMaxPartials};
    case NodeKindCode::SpectralMorph:
      return SizedLayout{11, 14, kMaxPartials};
    case NodeKindCode::SampleHoldBank:
      return SizedLayout{1, 6, kMaxChannels};
    case NodeKindCode::TriggerDelay:
      return SizedLayout{2, 6, kMaxChannels};
    case NodeKindCode::SequentialSwitch:
      return SizedLayout{8, 1, kMaxSwitch};
    case NodeKindCode::ControlSequencer:
      return SizedLayout{14, 6, kMaxSteps};
    case NodeKindCode::FunctionGenerator:
      return SizedLayout{10, 3, kMaxSegments};
    // Includes kinds with a fixed table, kinds with no parameters, and codes outside the
    // enumeration.
    default:
      return std::nullopt;
  }
}

// Returns a view of the first rows and copies nothing. The arrays passed in are namespace-scope
// constants that live as long as the program, so the span stays valid after the call.
template <std::size_t N>
std::span<const ParameterSpec> cut(const std::array<ParameterSpec, N>& rows,
                                   const SizedLayout& layout, std::size_t n) noexcept {
  // A Unison of 4 gives 11 + 6 * 4 = 35 rows out of the 107 stored. The count is not checked here:
  // the caller must already have confirmed that it is no larger than layout.max, or the span would
  // run past the array.
  return std::span<const ParameterSpec>(rows.data(), layout.head + layout.group * n);
}

// Indexed directly by the numeric value of ParameterKeyCode, so the order must match the
// enumeration exactly. Too many names fail to compile, but too few leave empty names at the end,
// and a swapped pair gives wrong text without an error.
constexpr std::string_view kKeyNames[kParameterKeyCount] = {
    "Ratio",
    "Coarse",
    "Fine",
    "Level",
    "PulseWidth",
    "Position",
    "PhaseModDepth",
    "Phase",
    "Retrigger",
    "Rate",
    "Offset",
    "Attack",
    "Decay",
    "Sustain",
    "Release",
    "Cutoff",
    "Resonance",
    "Feedback",
    "Damping",
    "ResonanceDecay",
    "KeyTracking",
    "Drive",
    "Saturation",
    "PassbandCompensation",
    "Slope",
    "OutputGain",
    "InputGain",
    "LowpassGain",
    "BandpassGain",
    "HighpassGain",
    "Quality",
    "Spacing",
    "Mix",
    "LowCutoff",
    "HighCutoff",
    "Band01",
    "Band02",
    "Band03",
    "Band04",
    "Band05",
    "Band06",
    "Band07",
    "Band08",
    "Band09",
    "Band10",
    "Band11",
    "Band12",
    "Band13",
    "Band14",
    "Center01",
    "Center02",
    "Center03",
    "Center04",
    "Center05",
    "Center06",
    "Center07",
    "Center08",
    "Center09",
    "Center10",
    "Center11",
    "Center12",
    "Gain1",
    "Gain2",
    "Gain3",
    "Gain4",
    "Gain",
    "Bias",
    "Curve",
    "Scale",
    "Value",
    "Pan",
    "Length",
    "Duty",
    "Step01",
    "Step02",
    "Step03",
    "Step04",
    "Step05",
    "Step06",
    "Step07",
    "Step08",
    "Step09",
    "Step10",
    "Step11",
    "Step12",
    "Step13",
    "Step14",
    "Step15",
    "Step16",
    "Step17",
    "Step18",
    "Step19",
    "Step20",
    "Step21",
    "Step22",
    "Step23",
    "Step24",
    "Step25",
    "Step26",
    "Step27",
    "Step28",
    "Step29",
    "Step30",
    "Step31",
    "Step32",
    "Delay",
    "Hold",
    "AttackCurve",
    "DecayCurve",
    "ReleaseCurve",
    "MorphPosition",
    "MorphCvAmount",
    "MorphStart",
    "MorphEnd",
    "Speed",
    "SampleStart",
    "SampleEnd",
    "SampleOffset",
    "LoopMode",
    "Crossfade",
    "CrossfadeCurve",
    "Freeze",
    "PositionCvAmount",
    "GrainSize",
    "GrainPositionSpread",
    "GrainPitchSpread",
    "GrainPanSpread",
    "GrainGainSpread",
    "GrainSizeSpread",
    "GrainTimingSpread",
    "GrainReverseChance",
    "GrainWindowShape",
    "GrainWindowWidth",
    "GrainWindowSkew",
    "GrainBoundaryMode",
    "RandomSeed",
    "ScanRate",
    "UnisonDetune",
    "UnisonSpread",
    "UnisonPhaseSpread",
    "UnisonNormalization",
    "RiseTime",
    "FallTime",
    "RiseRate",
    "FallRate",
    "InitialValue",
    "ReferenceFrequency",
    "TimeScale",
    "LoopStart",
    "LoopEnd",
    "SustainPoint",
    "ReleaseStart",
    "InitialStep",
    "Direction",
    "Threshold",
    "Hysteresis",
    "Offset1",
    "Offset2",
    "Offset3",
    "Coupling",
    "FollowerRatio",
    "FollowerCoarse",
    "FollowerFine",
    "FollowerPhase",
    "SyncClockRatio",
    "SyncClockCoarse",
    "SyncClockFine",
    "SyncClockPhase",
    "SyncMode",
    "SyncPhase",
    "SyncStrength",
    "PartialRatio",
    "PartialLevel",
    "PartialPhase",
    "PartialEnvelopeAmount",
    "PartialDelay",
    "PartialAttack",
    "PartialHold",
    "PartialDecay",
    "PartialSustain",
    "PartialRelease",
    "PartialAttackCurve",
    "PartialDecayCurve",
    "PartialReleaseCurve",
    "PartialEnvelopeRetrigger",
    "UnisonRatio",
    "UnisonFine",
    "UnisonLevel",
    "UnisonPan",
    "UnisonPhase",
    "UnisonPulseWidth",
    "SegmentTime",
    "SegmentValue",
    "SegmentCurve",
    "ChannelGain",
    "StageValue1",
    "StageValue2",
    "StageValue3",
    "StageTimeScale",
    "StageDuty",
    "StageMode",
    "TriggerDelayMs",
    "TriggerWidthMs",
    "TriggerThreshold",
    "TriggerHysteresis",
    "TriggerPolicy",
    "TriggerLevel",
    "CaptureMode",
    "CaptureThreshold",
    "CaptureHysteresis",
    "CaptureGain",
    "CaptureOffset",
    "CaptureResetValue",
};

// Indexed by the numeric value of NodeKindCode, under the same rule as kKeyNames: a new kind needs
// its name at the same place as its enumerator. These names also begin the text that
// to_string(NodeKind) produces.
constexpr std::string_view kKindNames[kNodeKindCount] = {
    "Performance",
    "Oscillator",
    "SyncOscillator",
    "MultiWaveOscillator",
    "Wavefolder",
    "CombResonator",
    "Unison",
    "FmOperator",
    "Additive",
    "Wavetable",
    "Lfo",
    "Envelope",
    "Filter",
    "StateVariableFilter",
    "LadderFilter",
    "FilterBank",
    "Mixer",
    "Vca",
    "Math",
    "Noise",
    "ColoredNoise",
    "PhysicalNoise",
    "SampleHold",
    "SampleHoldBank",
    "TriggerDelay",
    "Slew",
    "StepSequencer",
    "MusicalClock",
    "SequentialSwitch",
    "ControlSequencer",
    "UnitDelay",
    "Constant",
    "Output",
    "ContourEnvelope",
    "FunctionGenerator",
    "SpectralMorph",
    "SamplePlayer",
    "Granular",
};

// Turns a numeric variant into its name, with the names listed in the order of their values. A
// value past the end still gives readable text: 5 with the four waveforms becomes "Invalid(5)",
// which keeps the number visible.
std::string variant_name(std::uint32_t value, std::initializer_list<std::string_view> names) {
  // An initializer_list has no subscript operator, so the element is reached through its begin
  // pointer. The comparison before it keeps that access inside the list.
  if (value < names.size()) return std::string(names.begin()[value]);
  return "Invalid(" + std::to_string(value) + ")";
}

}  // namespace

// The view refers to a string literal, so it remains valid for the life of the program and the
// caller has nothing to free.
std::string_view name_of(ParameterKeyCode code) noexcept {
  const auto c = static_cast<std::size_t>(code);
  // The code is converted to an unsigned size first, so one comparison rejects every value outside
  // the table. Without it, a code made by casting an arbitrary number would read past the array.
  return c < kParameterKeyCount ? kKeyNames[c] : std::string_view("Invalid");
}

// Adds the index in brackets only when the key says that it is indexed, so an indexed key for the
// third oscillator's pan reads "UnisonPan(2)". The index is an 8-bit integer, and std::to_string
// prints it as digits and not as a character.
std::string to_string(ParameterKey key) {
  std::string text(name_of(key.code));
  if (key.indexed()) text += "(" + std::to_string(key.index) + ")";
  return text;
}

// The same bounds rule as the overload for parameter keys, so an unknown kind is named "Invalid".
std::string_view name_of(NodeKindCode code) noexcept {
  const auto c = static_cast<std::size_t>(code);
  return c < kNodeKindCount ? kKindNames[c] : std::string_view("Invalid");
}

// Formats a kind as its name followed by the properties that matter for it. The meaning of size,
// extra and asset depends on the code: size is a waveform for Oscillator, a mode for Slew and a
// count for Additive. Each case must therefore read the members as that kind uses them.
std::string to_string(const NodeKind& kind) {
  const std::string name(name_of(kind.code));
  const auto field = [](std::string_view n, const std::string& v) {
    return std::string(n) + ": " + v;
  };
  // Takes a 64-bit value so that the same helper serves size, extra and asset whatever their
  // widths.
  const auto number = [](std::uint64_t v) { return std::to_string(v); };
  // Worked out before the switch but used only by the Oscillator and SyncOscillator cases. For
  // other kinds the size may be a count, and the resulting text, perhaps "Invalid(16)", is
  // dropped.
  const std::string waveform = variant_name(kind.size, {"Sine", "Saw", "Pulse", "Triangle"});
  switch (kind.code) {
    case NodeKindCode::Oscillator:
    case NodeKindCode::SyncOscillator:
      return name + "(" + waveform + ")";
    // Here extra holds a frequency and size holds the mode, the same value that parameter_specs
    // compares with CombMode::Feedback. A kind with extra 20 and size 0 reads "CombResonator {
    // minimum_frequency_hz: 20, mode: Feedback }".
    case NodeKindCode::CombResonator:
      return name + " { " + field("minimum_frequency_hz", number(kind.extra)) + ", " +
             field("mode",
                   variant_name(kind.size, {"Feedback", "DecayPositive", "DecayNegative"})) +
             " }";
    // Size is the oscillator count for this kind, so the waveform is kept in extra and the string
    // prepared above cannot be used. With extra 1 and size 7 the text is "Unison { waveform: Saw,
    // oscillators: 7 }".
    case NodeKindCode::Unison:
      return name + " { " +
             field("waveform", variant_name(kind.extra, {"Sine", "Saw", "Pulse", "Triangle"})) +
             ", " + field("oscillators", number(kind.size)) + " }";
    // For these kinds size is printed as a bare number, for example "Additive(16)". It is not
    // checked against the maximum, so a size that parameter_specs rejects is still shown as it is.
    case NodeKindCode::Additive:
    case NodeKindCode::SampleHoldBank:
    case NodeKindCode::TriggerDelay:
    case NodeKindCode::SequentialSwitch:
    case NodeKindCode::ControlSequencer:
    case NodeKindCode::ColoredNoise:
    case NodeKindCode::PhysicalNoise:
      return name + "(" + number(kind.size) + ")";
    // Names the asset by its identifier, giving text such as "Wavetable(WavetableId(3))"; the
    // asset itself is not looked up.
    case NodeKindCode::Wavetable:
      return name + "(WavetableId(" + number(kind.asset) + "))";
    // The list of shapes is shorter than for the oscillators and in a different order: 1 is
    // Triangle here and Saw there, so the shared waveform text would be wrong.
    case NodeKindCode::Lfo:
      return name + "(" + variant_name(kind.size, {"Sine", "Triangle"}) + ")";
    case NodeKindCode::Filter:
      return name + "(" + variant_name(kind.size, {"Lowpass", "Bandpass", "Highpass"}) + ")";
    case NodeKindCode::LadderFilter:
      return name + "(" + variant_name(kind.size, {"Lowpass", "Highpass"}) + ")";
    case NodeKindCode::Math:
      return name + "(" +
             variant_name(kind.size, {"Add", "Subtract", "Multiply", "Minimum", "Maximum",
                                      "Absolute", "Clamp"}) +
             ")";
    // The order Linear, Exponential agrees with parameter_specs, which returns the rate rows for
    // size 0 and the time constant rows otherwise.
    case NodeKindCode::Slew:
      return name + "(" + variant_name(kind.size, {"Linear", "Exponential"}) + ")";
    // With size 4 and extra 1 the text is "FunctionGenerator { segments: 4, mode: Gated }". The
    // mode affects this text but not the parameter rows, which depend on the segment count alone.
    case NodeKindCode::FunctionGenerator:
      return name + " { " + field("segments", number(kind.size)) + ", " +
             field("mode", variant_name(kind.extra, {"OneShot", "Gated"})) + " }";
    // The one case that prints all three members: the count from size, the spectrum from asset and
    // the interpolation from extra.
    case NodeKindCode::SpectralMorph:
      return name + " { " + field("partials", number(kind.size)) + ", " +
             field("bank", "SpectrumId(" + number(kind.asset) + ")") + ", " +
             field("interpolation", variant_name(kind.extra, {"Polar", "Cartesian"})) + " }";
    case NodeKindCode::SamplePlayer:
      return name + "(SampleId(" + number(kind.asset) + "))";
    case NodeKindCode::Granular:
      return name + " { " + field("sample", "SampleId(" + number(kind.asset) + ")") + ", " +
             field("grains", number(kind.size)) + " }";
    // Kinds without a case of their own, such as Mixer or Output, are described by the name alone.
    // A code outside the enumeration also ends here and reads "Invalid".
    default:
      return name;
  }
}

// Returns the rows for this kind as a view of constant data, without allocating. An empty span has
// two meanings: the kind has no parameters, or it is a sized kind whose size is out of range. A
// caller that must tell these apart has to look at the kind itself.
std::span<const ParameterSpec> NodeKind::parameter_specs() const noexcept {
  if (const auto layout = sized_layout(code)) {
    // Guards everything in this branch: size 0 would make the size - 1 subscripts below wrong, and
    // a size above the maximum would let cut() reach past its array. A Unison of 17, for example,
    // yields no rows.
    if (size < 1 || size > layout->max) return {};
    switch (code) {
      case NodeKindCode::Unison:
        return cut(kUnisonRows, *layout, size);
      case NodeKindCode::Additive:
        return cut(kAdditiveRows, *layout, size);
      case NodeKindCode::SpectralMorph:
        return cut(kSpectralMorphRows, *layout, size);
      case NodeKindCode::SampleHoldBank:
        return cut(kSampleHoldBankRows, *layout, size);
      case NodeKindCode::TriggerDelay:
        return cut(kTriggerDelayRows, *layout, size);
      // The list for this exact count is chosen first, because its head limits were set for it,
      // and is then cut to the same count.
      case NodeKindCode::SequentialSwitch:
        return cut(kSequentialSwitchLists[size - 1], *layout, size);
      case NodeKindCode::ControlSequencer:
        return cut(kControlSequencerLists[size - 1], *layout, size);
      // FunctionGenerator is the one code in sized_layout without a case above. A kind added to
      // sized_layout needs its own case here, or it would be given function generator rows.
      default:
        return cut(kFunctionGeneratorLists[size - 1], *layout, size);
    }
  }
  // Reached by kinds without a layout. The built-in arrays and std::arrays returned below convert
  // to spans over the complete table.
  switch (code) {
    case NodeKindCode::Oscillator:
      return kOscillator;
    case NodeKindCode::SyncOscillator:
      return kSyncOscillator;
    case NodeKindCode::MultiWaveOscillator:
      return kMultiWaveOscillator;
    case NodeKindCode::Wavefolder:
      return kWavefolder;
    // Any mode other than Feedback gets the decay rows, so DecayPositive and DecayNegative share
    // one table. Both branches are converted to a span explicitly because a built-in array and a
    // std::array have no common type for the conditional operator.
    case NodeKindCode::CombResonator:
      return size == static_cast<std::uint8_t>(CombMode::Feedback)
                 ? std::span<const ParameterSpec>(kCombResonator)
                 : std::span<const ParameterSpec>(kCombResonatorDecay);
    case NodeKindCode::FmOperator:
      return kFmOperator;
    case NodeKindCode::Wavetable:
      return kWavetable;
    case NodeKindCode::Lfo:
      return kLfo;
    case NodeKindCode::Envelope:
      return kEnvelope;
    case NodeKindCode::Filter:
      return kFilter;
    case NodeKindCode::StateVariableFilter:
      return kStateVariableFilter;
    case NodeKindCode::LadderFilter:
      return kLadderFilter;
    case NodeKindCode::FilterBank:
      return kFilterBank;
    case NodeKindCode::Mixer:
      return kMixer;
    case NodeKindCode::Vca:
      return kVca;
    case NodeKindCode::Math:
      return kMath;
    case NodeKindCode::Noise:
      return kNoise;
    case NodeKindCode::ColoredNoise:
      return kColoredNoise;
    case NodeKindCode::PhysicalNoise:
      return kPhysicalNoise;
    // Size selects the mode here and is not a count: 0 is linear and any other value is treated as
    // exponential. The explicit spans are needed for the same reason as in the comb resonator
    // case.
    case NodeKindCode::Slew:
      return size == 0 ? std::span<const ParameterSpec>(kSlew)
                       : std::span<const ParameterSpec>(kSlewExponential);
    // Returns the expanded 35 rows and not the four-row source table, whose last row serves only
    // as a pattern.
    case NodeKindCode::StepSequencer:
      return kStepSequencerRows;
    case NodeKindCode::MusicalClock:
      return kMusicalClock;
    case NodeKindCode::Constant:
      return kConstant;
    case NodeKindCode::Output:
      return kOutput;
    case NodeKindCode::ContourEnvelope:
      return kContourEnvelope;
    case NodeKindCode::SamplePlayer:
      return kSamplePlayer;
    case NodeKindCode::Granular:
      return kGranular;
    // Performance, SampleHold and UnitDelay have no rows and end here, as does a code outside the
    // enumeration.
    default:
      return {};
  }
}

// Finds the position of a key within the span that parameter_specs returns for the same kind, or
// nullopt when the kind has no such parameter. A position holds for this kind and size only and
// should not be carried over to another kind.
std::optional<std::size_t> NodeKind::parameter_spec(ParameterKey key) const noexcept {
  const std::span<const ParameterSpec> rows = parameter_specs();
  if (const auto layout = sized_layout(code)) {
    // A sized kind with an invalid size has no rows, although its layout still reports a head.
    // Without this check the head loop would read from an empty span.
    if (rows.empty()) return std::nullopt;
    // The head is searched by the whole key, index included, so a head code with an index other
    // than 0 is not matched here.
    for (std::size_t i = 0; i < layout->head; ++i) {
      if (rows[i].key == key) return i;
    }
    // Past the head, only indexed keys can match, because the remaining rows belong to a
    // particular group.
    if (!key.indexed()) return std::nullopt;
    // Each group repeats the same codes in the same order, so the first group is enough to find
    // the row offset. For 64 partials this takes at most 7 + 14 = 21 comparisons, against 903 for
    // a search of the full list.
    for (std::size_t r = 0; r < layout->group; ++r) {
      if (rows[layout->head + r].key.code == key.code) {
        // The code is known but the index names a group this node does not have. In a Unison of 4,
        // index 5 would give a position of 41 or more in a list of 35 rows.
        if (key.index >= size) return std::nullopt;
        // The inverse of the layout written by grouped(): in a Unison of 4, UnisonPan with index 2
        // gives 11 + 6 * 2 + 3 = 26.
        return layout->head + layout->group * key.index + r;
      }
    }
    return std::nullopt;
  }
  // Fixed tables follow no pattern that could be computed from the key, so they are searched in
  // order. The longest, for the step sequencer, has 35 rows. An empty table skips the loop and
  // gives nullopt.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].key == key) return i;
  }
  return std::nullopt;
}

}  // namespace synth
