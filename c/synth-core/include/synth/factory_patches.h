#pragma once
// The factory patches: 28 complete modular patches assembled in code, node by node, never
// read from files. Every builder starts from the base patch "Modular warm poly" and
// changes it; every call builds afresh, so two calls give equal, independent patches.
// The builders check nothing: the patch compiler validates a factory patch like any
// other. [worker]

#include <cstdint>

#include "synth/modular_patch.h"
#include "synth/node_kind.h"
#include "synth/slew_law.h"

namespace synth {

// The identity of a factory patch; exactly these 28 values exist.
enum class FactoryPatch : std::uint8_t {
  WarmPoly = 0,
  PhaseBell = 1,
  SpectrumPad = 2,
  DrivenLadder = 3,
  SpectralVoice = 4,
  StateVariableVoice = 5,
  AdditiveGlass = 6,
  EvolvingAdditiveContours = 7,
  SpectralMorphPolar = 8,
  SpectralMorphCartesian = 9,
  StereoSampleLoop = 10,
  StereoGrainCloud = 11,
  IndependentUnison = 12,
  MonophonicStackedLead = 13,
  GatedMultiSegmentMotion = 14,
  OneShotMultiSegmentMotion = 15,
  ColoredNoise = 16,
  PhysicalNoise = 17,
  ExponentialSlewSequence = 18,
  SequentialPitchRouting = 19,
  ThreeRowControlSequence = 20,
  DelayedPulseContours = 21,
  ClockedControlBank = 22,
  FractionalSyncLead = 23,
  SharedPhaseWaveBlend = 24,
  FoldedSineContours = 25,
  ModulatedPartialContours = 26,
  ProjectSyncedSequence = 27,
};
inline constexpr std::size_t kFactoryPatchCount = 28;

// The patch of an identity, owned by the caller.
ModularPatch build_factory_patch(FactoryPatch identity);

// The base patch: two detuned saws into a mixer, a lowpass opened by an envelope, one
// "Brightness" macro.
ModularPatch warm_poly_patch();

// The builders.
ModularPatch phase_bell_patch();
ModularPatch spectrum_pad_patch();
ModularPatch driven_ladder_patch();
ModularPatch spectral_voice_patch();
ModularPatch state_variable_voice_patch();
ModularPatch additive_glass_patch();
ModularPatch evolving_additive_contours_patch();
ModularPatch spectral_morph_patch(MorphInterpolation interpolation);
ModularPatch stereo_sample_loop_patch();
ModularPatch stereo_grain_cloud_patch();
ModularPatch independent_unison_patch();
ModularPatch monophonic_stacked_lead_patch();
ModularPatch multi_segment_motion_patch(FunctionMode mode);
ModularPatch colored_noise_patch();
ModularPatch physical_noise_patch();
// Only the exponential law has an identity; the linear one is the same patch on rates.
ModularPatch slew_sequence_patch(SlewMode law);
ModularPatch sequential_pitch_routing_patch();
ModularPatch three_row_control_sequence_patch();
ModularPatch delayed_pulse_contours_patch();
ModularPatch clocked_control_bank_patch();
ModularPatch fractional_sync_lead_patch();
ModularPatch shared_phase_wave_blend_patch();
ModularPatch folded_sine_contours_patch();
ModularPatch modulated_partial_contours_patch();
ModularPatch project_synced_sequence_patch();

// The base patch playing the generated stereo sample through `kind` (a sample player or
// granular node, id 1, reading sample 1) into an Output node (id 2).
ModularPatch factory_sample_patch(NodeKind kind);

}  // namespace synth
