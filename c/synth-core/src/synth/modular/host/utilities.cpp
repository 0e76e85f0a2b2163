#include <algorithm>

#include "synth/instrument.h"
#include "synth/modular_host.h"

namespace synth {

DispatchResult ModularHost::dispatch_event(const HostEvent& event, std::uint32_t /*frame_offset*/,
                                           bool monophonic, std::span<const double, 128> key_table,
                                           HostEventTarget& mono, HostEventTarget& pool) {
  HostEventTarget& target = monophonic ? mono : pool;
  switch (event.kind) {
    case HostEventKind::NoteStart:
    case HostEventKind::NoteStartWithRecord: {
      const bool record = event.kind == HostEventKind::NoteStartWithRecord;
      if (midi_velocity(event.velocity) == 0) {
        // The mono state's start treats velocity 0 as a release; the pool releases.
        if (monophonic)
          return {mono.start(event, std::min<std::uint8_t>(event.note, 127), 0.0f), 0};
        return {pool.release(event), 0};
      }
      const std::uint8_t note = std::min<std::uint8_t>(event.note, 127);
      if (!(key_table[note] > 0.0)) return {false, note};
      const bool ok = record ? target.start_with_record(event, note, event.velocity)
                             : target.start(event, note, event.velocity);
      return {ok, 0};
    }
    case HostEventKind::Release:
    case HostEventKind::ReleaseWithFlags:
      return {target.release(event), 0};
    case HostEventKind::Update:
    case HostEventKind::ExpressionUpdate:
      return {target.update(event), 0};
    case HostEventKind::HoldChange:
      target.hold(event.hold);
      return {true, 0};
  }
  return {false, 0};
}

void ProgramTally::add_node(const NodeDescriptor& node) noexcept {
  const std::uint64_t n = node.count;
  switch (node.kind) {
    case NodeKindCode::Oscillator:
      work += (node.features[0] ? 1 : 0) + (node.features[1] ? 1 : 0);
      break;
    case NodeKindCode::SyncOscillator:
      work += node.mode == 1 ? 34 : 18;
      break;
    case NodeKindCode::MultiWaveOscillator:
      work += node.mode == 1 ? 121 : 57;
      break;
    case NodeKindCode::Wavefolder:
      work += 16;
      break;
    case NodeKindCode::CombResonator:
      work += 32;
      break;
    case NodeKindCode::Unison:
      counter(14) += n;
      break;
    case NodeKindCode::FmOperator:
      if (node.law != PhaseSourceLaw::LegacyPoint) {
        counter(4) += 32;
        work += 3878;
      } else {
        counter(4) += 1;
      }
      break;
    case NodeKindCode::Additive:
      counter(9) += n;
      counter(10) += n;
      break;
    case NodeKindCode::Wavetable:
      if (node.law == PhaseSourceLaw::Moment20) {
        counter(6) += 1;
        counter(7) += 16385;
        counter(8) += 81921;
      } else {
        counter(5) += 1;
      }
      break;
    case NodeKindCode::Lfo:
      work += node.features[0] ? 1 : 0;
      break;
    case NodeKindCode::Envelope:
      counter(10) += 1;
      work += node.features[0] ? 1 : 0;
      break;
    case NodeKindCode::Filter:
      counter(2) += 1;
      break;
    case NodeKindCode::StateVariableFilter:
      counter(2) += 1;
      work += 8;
      break;
    case NodeKindCode::LadderFilter:
      counter(3) += 1;
      break;
    case NodeKindCode::FilterBank:
      counter(2) += 28;
      break;
    case NodeKindCode::Noise:
      counter(16) += 1;
      break;
    case NodeKindCode::ColoredNoise:
      counter(16) += n + 1;
      break;
    case NodeKindCode::PhysicalNoise:
      counter(16) += 2 * n + 1;
      break;
    case NodeKindCode::SampleHoldBank:
      work += 7 * n + 1;
      break;
    case NodeKindCode::TriggerDelay:
      work += 5 * n + 32;
      break;
    case NodeKindCode::Slew:
      counter(15) += 1;
      break;
    case NodeKindCode::MusicalClock:
      work += 8;
      break;
    case NodeKindCode::SequentialSwitch:
      work += n;
      break;
    case NodeKindCode::ControlSequencer:
      work += 4 * n + 32;
      break;
    case NodeKindCode::UnitDelay:
      work += 1;
      break;
    case NodeKindCode::ContourEnvelope:
      counter(10) += 1;
      break;
    case NodeKindCode::FunctionGenerator:
      counter(10) += n;
      break;
    case NodeKindCode::SpectralMorph:
      counter(9) += n;
      counter(10) += n;
      counter(11) += n;
      break;
    case NodeKindCode::SamplePlayer:
      counter(12) += 2;
      break;
    case NodeKindCode::Granular:
      counter(12) += n;
      counter(13) += n;
      counter(10) += n;
      break;
    default:
      break;  // Performance, Mixer, Vca, Math, SampleHold, StepSequencer, Constant, Output
  }
}

std::vector<SpectralFrame> SpectralFrames::transform(std::span<const std::vector<float>> frames,
                                                     const fft::PreparedFft& plan) {
  std::vector<SpectralFrame> out;
  out.reserve(frames.size());
  for (const std::vector<float>& frame : frames) {
    SpectralFrame f;
    f.re = frame;
    f.im.assign(plan.size(), 0.0f);
    plan.forward(f.re, f.im);
    out.push_back(std::move(f));
  }
  return out;
}

BuildError BuildError::message(std::string_view text) {
  return {BuildError::Kind::Message, std::string(text)};
}

}  // namespace synth
