#pragma once
// Small operations of the modular host and of the program compiler: routing an incoming
// note or identity event to the monophonic state or to the polyphonic voice pool,
// tallying the work of a compiled node list, grouping parameter-target values,
// transforming spectral frames with a prepared FFT, and the build error's message case.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fft/prepared_fft.h"
#include "synth/node_kind.h"
#include "synth/numeric.h"
#include "synth/phase_source_law.h"

namespace synth {

// --- Event routing ---------------------------------------------------------------

enum class HostEventKind : std::uint8_t {
  NoteStart = 0,
  Release = 1,
  Update = 2,
  NoteStartWithRecord = 3,
  ExpressionUpdate = 4,
  ReleaseWithFlags = 5,
  HoldChange = 6,
};

struct HostEvent {
  HostEventKind kind = HostEventKind::NoteStart;
  float velocity = 0.0f;
  std::uint8_t note = 60;
  std::uint64_t identity = 0;
  float detune_cents = 0.0f;
  std::array<std::uint8_t, 16> note_record{};   // kind 3
  std::array<float, 4> values{};                // kinds 2 and 4
  std::array<std::uint8_t, 2> release_flags{};  // kind 5
  std::uint8_t hold = 0;                        // kind 6
};

// What the host routes to: the held monophonic state or the voice pool. Each answers
// whether it took the event.
class HostEventTarget {
 public:
  virtual ~HostEventTarget() = default;
  // A numbered start (the mono state's start; velocity 0 releases there).
  virtual bool start(const HostEvent& event, std::uint8_t note, float velocity) = 0;
  // A start carrying the event's per-note record.
  virtual bool start_with_record(const HostEvent& event, std::uint8_t note, float velocity) = 0;
  // Release of the event's identity, with the pool's hold handling.
  virtual bool release(const HostEvent& event) = 0;
  virtual bool update(const HostEvent& event) = 0;
  virtual void hold(std::uint8_t value) = 0;
};

struct DispatchResult {
  bool accepted = false;
  std::uint64_t value = 0;  // the note of a refused start
  friend bool operator==(const DispatchResult&, const DispatchResult&) = default;
};

struct ModularHost {
  // [audio thread] Routes one event: monophonic play goes to `mono`, otherwise to
  // `pool`. A start whose velocity rounds to 0 of 127 releases instead; a start whose
  // note (at most 127) has a key-table entry that is not positive is refused and
  // reports the note. Hold changes are always accepted.
  static DispatchResult dispatch_event(const HostEvent& event, std::uint32_t frame_offset,
                                       bool monophonic, std::span<const double, 128> key_table,
                                       HostEventTarget& mono, HostEventTarget& pool);
};

// --- Program tallies ---------------------------------------------------------------

// The head of a compiled node record.
struct NodeDescriptor {
  NodeKindCode kind = NodeKindCode::Performance;
  std::uint64_t count = 0;  // lanes, sections, steps, partials, oscillators, segments, grains
  std::uint32_t bank = 0;
  std::array<bool, 2> features{};  // optional-feature flags
  std::uint8_t mode = 0;
  PhaseSourceLaw law = PhaseSourceLaw::LegacyPoint;
};

// Per-kind contributions of a compiled node list; the consumer turns the counters into
// its cost figures. Sums wrap as unsigned 64-bit values.
struct ProgramTally {
  bool flag = false;
  std::uint64_t work = 0;  // starts at the program's node count
  std::uint64_t list_length = 0;
  std::array<std::uint64_t, 16> counters{};  // counters 1..16 at indices 0..15

  std::uint64_t& counter(int n) noexcept { return counters[static_cast<std::size_t>(n - 1)]; }
  std::uint64_t counter_value(int n) const noexcept {
    return counters[static_cast<std::size_t>(n - 1)];
  }
  void add_node(const NodeDescriptor& node) noexcept;
};

// --- Target grouping ---------------------------------------------------------------

template <class Data>
struct TargetValues {
  std::vector<double> values;
  std::size_t count = 0;
  Data data{};
};

struct TargetLayout {
  // Splits `pairs` into one array per target, in order: each target takes its count of
  // pairs off the front and keeps their second members. A count beyond what is left is
  // a broken invariant and aborts. Allocates. [worker]
  template <class Data, class Key>
  static std::vector<TargetValues<Data>> group_values(
      std::span<const std::pair<Data, std::size_t>> targets,
      std::span<const std::pair<Key, double>> pairs) {
    std::vector<TargetValues<Data>> out;
    out.reserve(targets.size());
    std::size_t at = 0;
    for (const auto& [data, count] : targets) {
      if (count > pairs.size() - at) invariant_failure("target layout: more values than pairs");
      TargetValues<Data> group;
      group.values.reserve(count);
      for (std::size_t i = 0; i < count; ++i) group.values.push_back(pairs[at + i].second);
      group.count = count;
      group.data = data;
      at += count;
      out.push_back(std::move(group));
    }
    return out;
  }
};

// --- Spectral frames ---------------------------------------------------------------

struct SpectralFrame {
  std::vector<float> re;
  std::vector<float> im;
};

struct SpectralFrames {
  // Each frame's transform: its values as the real part, a zero imaginary part of the
  // plan's length, the prepared forward FFT in place. A frame whose length is not the
  // plan's stops the process. Allocates. [worker]
  static std::vector<SpectralFrame> transform(std::span<const std::vector<float>> frames,
                                              const fft::PreparedFft& plan);
};

// --- Build errors ------------------------------------------------------------------

struct BuildError {
  enum class Kind : std::uint8_t { Message };
  Kind kind = Kind::Message;
  std::string text;

  // The message case, holding a copy of `text`.
  static BuildError message(std::string_view text);
  friend bool operator==(const BuildError&, const BuildError&) = default;
};

}  // namespace synth
