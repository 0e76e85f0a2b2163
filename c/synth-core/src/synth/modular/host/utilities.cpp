/*
 * Holds the host's smaller helpers. Event dispatch sends each host event to either the mono voice
 * state or the voice pool and turns the outcome into a DispatchResult. The program tally adds up,
 * node by node, an evaluation work figure and a set of numbered counters. The rest converts frames
 * to spectra and wraps text as a build error.
 */
#include <algorithm>

#include "synth/instrument.h"
#include "synth/modular_host.h"

namespace synth {

// The first result field tells whether the target accepted the event. The second is zero except
// when a start is refused for its key, where it carries the clamped note.
DispatchResult ModularHost::dispatch_event(const HostEvent& event, std::uint32_t /*frame_offset*/,
                                           bool monophonic, std::span<const double, 128> key_table,
                                           HostEventTarget& mono, HostEventTarget& pool) {
  HostEventTarget& target = monophonic ? mono : pool;
  switch (event.kind) {
    case HostEventKind::NoteStart:
    case HostEventKind::NoteStartWithRecord: {
      const bool record = event.kind == HostEventKind::NoteStartWithRecord;
      // Comes before the key table test, so a velocity of zero still ends a note whose key has no
      // usable entry.
      if (midi_velocity(event.velocity) == 0) {
        // The mono state's start treats velocity 0 as a release; the pool releases.
        if (monophonic)
          return {mono.start(event, std::min<std::uint8_t>(event.note, 127), 0.0f), 0};
        return {pool.release(event), 0};
      }
      // Clamped so that it can index the 128-entry table: note 200 becomes 127.
      const std::uint8_t note = std::min<std::uint8_t>(event.note, 127);
      // Written as a negated comparison so that NaN is refused along with zero and negative
      // entries.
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
  // Reached only by a kind value that matches none of the cases.
  return {false, 0};
}

namespace {

// The evaluation work a node adds to the tally.
std::uint64_t node_work(const NodeDescriptor& node) noexcept {
  // The count matters only for kinds whose work grows with it: a SampleHoldBank of 4 costs 7 * 4 +
  // 1 = 29, a TriggerDelay of 8 costs 5 * 8 + 32 = 72. A kind without a case costs nothing here,
  // though it may still add to a counter.
  const std::uint64_t n = node.count;
  switch (node.kind) {
    case NodeKindCode::Oscillator:
      return (node.features[0] ? 1 : 0) + (node.features[1] ? 1 : 0);
    case NodeKindCode::SyncOscillator:
      return node.mode == 1 ? 34 : 18;
    case NodeKindCode::MultiWaveOscillator:
      return node.mode == 1 ? 121 : 57;
    case NodeKindCode::Wavefolder:
      return 16;
    case NodeKindCode::CombResonator:
      return 32;
    case NodeKindCode::FmOperator:
      // The legacy law adds no work but is still counted in charge_counters.
      return node.law != PhaseSourceLaw::LegacyPoint ? 3878 : 0;
    case NodeKindCode::Lfo:
    case NodeKindCode::Envelope:
      return node.features[0] ? 1 : 0;
    case NodeKindCode::StateVariableFilter:
      return 8;
    case NodeKindCode::SampleHoldBank:
      return 7 * n + 1;
    case NodeKindCode::TriggerDelay:
      return 5 * n + 32;
    case NodeKindCode::MusicalClock:
      return 8;
    case NodeKindCode::SequentialSwitch:
      return n;
    case NodeKindCode::ControlSequencer:
      return 4 * n + 32;
    case NodeKindCode::UnitDelay:
      return 1;
    default:
      return 0;
  }
}

// The numbered counters a node adds to.
void charge_counters(ProgramTally& tally, const NodeDescriptor& node) noexcept {
  // Several kinds can feed one counter, so its value is a sum over kinds: a Filter and a
  // FilterBank together put 1 + 28 = 29 in counter 2.
  const std::uint64_t n = node.count;
  switch (node.kind) {
    case NodeKindCode::Unison:
      tally.counter(14) += n;
      break;
    case NodeKindCode::FmOperator:
      tally.counter(4) += node.law != PhaseSourceLaw::LegacyPoint ? 32 : 1;
      break;
    case NodeKindCode::Additive:
      tally.counter(9) += n;
      tally.counter(10) += n;
      break;
    case NodeKindCode::Wavetable:
      // The law picks one of two separate sets: Moment20 adds to counters 6, 7 and 8, and other
      // laws add to counter 5 alone.
      if (node.law == PhaseSourceLaw::Moment20) {
        tally.counter(6) += 1;
        tally.counter(7) += 16385;
        tally.counter(8) += 81921;
      } else {
        tally.counter(5) += 1;
      }
      break;
    case NodeKindCode::Envelope:
    case NodeKindCode::ContourEnvelope:
      tally.counter(10) += 1;
      break;
    case NodeKindCode::Filter:
    case NodeKindCode::StateVariableFilter:
      tally.counter(2) += 1;
      break;
    case NodeKindCode::LadderFilter:
      tally.counter(3) += 1;
      break;
    case NodeKindCode::FilterBank:
      tally.counter(2) += 28;
      break;
    case NodeKindCode::Noise:
      tally.counter(16) += 1;
      break;
    case NodeKindCode::ColoredNoise:
      tally.counter(16) += n + 1;
      break;
    case NodeKindCode::PhysicalNoise:
      // With a count of 3 this adds 2 * 3 + 1 = 7.
      tally.counter(16) += 2 * n + 1;
      break;
    case NodeKindCode::Slew:
      tally.counter(15) += 1;
      break;
    case NodeKindCode::FunctionGenerator:
      tally.counter(10) += n;
      break;
    case NodeKindCode::SpectralMorph:
      tally.counter(9) += n;
      tally.counter(10) += n;
      tally.counter(11) += n;
      break;
    case NodeKindCode::SamplePlayer:
      tally.counter(12) += 2;
      break;
    case NodeKindCode::Granular:
      tally.counter(12) += n;
      tally.counter(13) += n;
      tally.counter(10) += n;
      break;
    default:
      break;  // the kinds that add only work, or nothing
  }
}

}  // namespace

// Only ever adds, so the tally covers every node passed in so far and does not depend on their
// order. A kind such as Envelope can add to both the work and a counter.
void ProgramTally::add_node(const NodeDescriptor& node) noexcept {
  work += node_work(node);
  charge_counters(*this, node);
}

// Gives one spectrum per frame, in input order. The real part takes the frame's own length and the
// imaginary part takes plan.size(), so the frames must fit the plan.
std::vector<SpectralFrame> SpectralFrames::transform(std::span<const std::vector<float>> frames,
                                                     const fft::PreparedFft& plan) {
  std::vector<SpectralFrame> out;
  out.reserve(frames.size());
  for (const std::vector<float>& frame : frames) {
    SpectralFrame f;
    f.re = frame;
    // The samples are real, so the imaginary part starts at zero; the transform then works on the
    // copies and leaves the input frames unchanged.
    f.im.assign(plan.size(), 0.0f);
    plan.forward(f.re, f.im);
    out.push_back(std::move(f));
  }
  return out;
}

// Copies the text, so the view need not outlive the call.
BuildError BuildError::message(std::string_view text) {
  return {BuildError::Kind::Message, std::string(text)};
}

}  // namespace synth
