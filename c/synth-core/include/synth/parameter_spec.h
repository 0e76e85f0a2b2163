#pragma once
// The parameter catalog's vocabulary: the keys that identify a parameter independently
// of its position, the catalog row of a modular node parameter, and the resolution of an
// authored value into one a node may use.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace synth {

enum class ParameterUnit : std::uint8_t {
  Hertz = 0,
  Milliseconds = 1,
  Semitones = 2,
  Cents = 3,
  Linear = 4,  // a plain number: ratio, gain, fraction
  Cycles = 5,  // phase in whole cycles
  ModulationIndex = 6,
  Discrete = 7,  // a switch, a choice or an integer
  Decibels = 8,
  DecibelsPerOctave = 9,
  Quality = 10,
  PerSecond = 11,
};

// Logarithmic rows have a strictly positive range spanning decades; stepped rows hold
// whole numbers.
enum class ParameterScale : std::uint8_t { Continuous = 0, Logarithmic = 1, Stepped = 2 };

// Key codes: 0..170 are plain keys, 171..212 indexed keys that carry the index of a
// partial, oscillator, segment, channel or step.
enum class ParameterKeyCode : std::uint8_t {
  Ratio = 0,
  Coarse = 1,
  Fine = 2,
  Level = 3,
  PulseWidth = 4,
  Position = 5,
  PhaseModDepth = 6,
  Phase = 7,
  Retrigger = 8,
  Rate = 9,
  Offset = 10,
  Attack = 11,
  Decay = 12,
  Sustain = 13,
  Release = 14,
  Cutoff = 15,
  Resonance = 16,
  Feedback = 17,
  Damping = 18,
  ResonanceDecay = 19,
  KeyTracking = 20,
  Drive = 21,
  Saturation = 22,
  PassbandCompensation = 23,
  Slope = 24,
  OutputGain = 25,
  InputGain = 26,
  LowpassGain = 27,
  BandpassGain = 28,
  HighpassGain = 29,
  Quality = 30,
  Spacing = 31,
  Mix = 32,
  LowCutoff = 33,
  HighCutoff = 34,
  Band01 = 35,
  Band02 = 36,
  Band03 = 37,
  Band04 = 38,
  Band05 = 39,
  Band06 = 40,
  Band07 = 41,
  Band08 = 42,
  Band09 = 43,
  Band10 = 44,
  Band11 = 45,
  Band12 = 46,
  Band13 = 47,
  Band14 = 48,
  Center01 = 49,
  Center02 = 50,
  Center03 = 51,
  Center04 = 52,
  Center05 = 53,
  Center06 = 54,
  Center07 = 55,
  Center08 = 56,
  Center09 = 57,
  Center10 = 58,
  Center11 = 59,
  Center12 = 60,
  Gain1 = 61,
  Gain2 = 62,
  Gain3 = 63,
  Gain4 = 64,
  Gain = 65,
  Bias = 66,
  Curve = 67,
  Scale = 68,
  Value = 69,
  Pan = 70,
  Length = 71,
  Duty = 72,
  Step01 = 73,
  Step02 = 74,
  Step03 = 75,
  Step04 = 76,
  Step05 = 77,
  Step06 = 78,
  Step07 = 79,
  Step08 = 80,
  Step09 = 81,
  Step10 = 82,
  Step11 = 83,
  Step12 = 84,
  Step13 = 85,
  Step14 = 86,
  Step15 = 87,
  Step16 = 88,
  Step17 = 89,
  Step18 = 90,
  Step19 = 91,
  Step20 = 92,
  Step21 = 93,
  Step22 = 94,
  Step23 = 95,
  Step24 = 96,
  Step25 = 97,
  Step26 = 98,
  Step27 = 99,
  Step28 = 100,
  Step29 = 101,
  Step30 = 102,
  Step31 = 103,
  Step32 = 104,
  Delay = 105,
  Hold = 106,
  AttackCurve = 107,
  DecayCurve = 108,
  ReleaseCurve = 109,
  MorphPosition = 110,
  MorphCvAmount = 111,
  MorphStart = 112,
  MorphEnd = 113,
  Speed = 114,
  SampleStart = 115,
  SampleEnd = 116,
  SampleOffset = 117,
  LoopMode = 118,
  Crossfade = 119,
  CrossfadeCurve = 120,
  Freeze = 121,
  PositionCvAmount = 122,
  GrainSize = 123,
  GrainPositionSpread = 124,
  GrainPitchSpread = 125,
  GrainPanSpread = 126,
  GrainGainSpread = 127,
  GrainSizeSpread = 128,
  GrainTimingSpread = 129,
  GrainReverseChance = 130,
  GrainWindowShape = 131,
  GrainWindowWidth = 132,
  GrainWindowSkew = 133,
  GrainBoundaryMode = 134,
  RandomSeed = 135,
  ScanRate = 136,
  UnisonDetune = 137,
  UnisonSpread = 138,
  UnisonPhaseSpread = 139,
  UnisonNormalization = 140,
  RiseTime = 141,
  FallTime = 142,
  RiseRate = 143,
  FallRate = 144,
  InitialValue = 145,
  ReferenceFrequency = 146,
  TimeScale = 147,
  LoopStart = 148,
  LoopEnd = 149,
  SustainPoint = 150,
  ReleaseStart = 151,
  InitialStep = 152,
  Direction = 153,
  Threshold = 154,
  Hysteresis = 155,
  Offset1 = 156,
  Offset2 = 157,
  Offset3 = 158,
  Coupling = 159,
  FollowerRatio = 160,
  FollowerCoarse = 161,
  FollowerFine = 162,
  FollowerPhase = 163,
  SyncClockRatio = 164,
  SyncClockCoarse = 165,
  SyncClockFine = 166,
  SyncClockPhase = 167,
  SyncMode = 168,
  SyncPhase = 169,
  SyncStrength = 170,
  PartialRatio = 171,
  PartialLevel = 172,
  PartialPhase = 173,
  PartialEnvelopeAmount = 174,
  PartialDelay = 175,
  PartialAttack = 176,
  PartialHold = 177,
  PartialDecay = 178,
  PartialSustain = 179,
  PartialRelease = 180,
  PartialAttackCurve = 181,
  PartialDecayCurve = 182,
  PartialReleaseCurve = 183,
  PartialEnvelopeRetrigger = 184,
  UnisonRatio = 185,
  UnisonFine = 186,
  UnisonLevel = 187,
  UnisonPan = 188,
  UnisonPhase = 189,
  UnisonPulseWidth = 190,
  SegmentTime = 191,
  SegmentValue = 192,
  SegmentCurve = 193,
  ChannelGain = 194,
  StageValue1 = 195,
  StageValue2 = 196,
  StageValue3 = 197,
  StageTimeScale = 198,
  StageDuty = 199,
  StageMode = 200,
  TriggerDelayMs = 201,
  TriggerWidthMs = 202,
  TriggerThreshold = 203,
  TriggerHysteresis = 204,
  TriggerPolicy = 205,
  TriggerLevel = 206,
  CaptureMode = 207,
  CaptureThreshold = 208,
  CaptureHysteresis = 209,
  CaptureGain = 210,
  CaptureOffset = 211,
  CaptureResetValue = 212,
};

inline constexpr std::uint8_t kFirstIndexedKey = 171;
inline constexpr std::size_t kParameterKeyCount = 213;

// A parameter's identity. Plain keys compare by code alone (whatever index byte comes
// with them); indexed keys by code and index.
struct ParameterKey {
  ParameterKeyCode code = ParameterKeyCode::Ratio;
  std::uint8_t index = 0;

  constexpr bool indexed() const noexcept {
    return static_cast<std::uint8_t>(code) >= kFirstIndexedKey;
  }
  friend constexpr bool operator==(const ParameterKey& a, const ParameterKey& b) noexcept {
    return a.code == b.code && (!a.indexed() || a.index == b.index);
  }
};

// The key's name; an indexed key with its index in parentheses ("PartialRatio(3)").
std::string to_string(ParameterKey key);
std::string_view name_of(ParameterKeyCode code) noexcept;

// A parameter value in the precision the patch gives it.
struct ParameterValue {
  std::variant<float, double> value;
};

// One catalog row.
struct ParameterSpec {
  std::string_view name;  // display text (English data, kept exactly)
  float minimum = 0.0f;
  float maximum = 1.0f;
  float default_value = 0.0f;
  float smoothing = 0.0f;  // ms; 0 takes effect without smoothing
  ParameterKey key{};
  ParameterUnit unit = ParameterUnit::Linear;
  ParameterScale scale = ParameterScale::Continuous;
  // A hertz minimum must not exceed 3600 Hz (0.45 x 8000), so that the capped range
  // is never empty; an empty range is a broken invariant and aborts.

  // [any thread] Non-finite -> default, clamped to [minimum, maximum] (hertz
  // maxima also to 0.45 x the sample rate clamped to 8000..384000 Hz; 21600 for a
  // non-finite rate), stepped values rounded half away from zero. Keeps the tag.
  ParameterValue resolve_value(ParameterValue authored, float sample_rate) const noexcept;
};

}  // namespace synth
