/*
 * Plays a bank of voices built from one program and handles its notes, clock, host controls and
 * probes. The two factories plan the storage, and assemble then creates matrices, resources and
 * voices. Parameter and macro writes change the base values, from which effective_values_ is
 * recomputed, and changed results are sent to the voices. Rendering takes the plain path until
 * staged_ exists, then the staged one, which works with a twin bank and a record made from clock_.
 * Many calls split on whether the bank is monophonic.
 */
#include "synth/modular_instrument.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "synth/host_plan.h"
#include "synth/modular_host.h"
#include "synth/numeric.h"
#include "synth/velocity.h"

namespace synth {
namespace {

TransportRecord record_of(const TransportClock& c) noexcept {
  TransportRecord t;
  t.frame_position = c.frames;
  t.beats = c.beats;
  t.tempo = c.tempo_bpm;
  t.sample_rate = c.sample_rate;
  t.playing = c.running ? 1 : 0;
  return t;
}

TransportClock clock_of(const TransportRecord& t) noexcept {
  return TransportClock{t.frame_position, t.beats, t.tempo, t.sample_rate, t.playing != 0};
}

// Moves the counted frames into beats without changing the musical position. At 120 beats per
// minute and a rate of 48000, 48000 frames add 2 beats. It has to run before tempo or rate
// changes, since frames are worth beats only at the old values.
void fold(TransportClock& c) noexcept {
  c.beats += static_cast<double>(c.frames) * c.tempo_bpm / (60.0 * c.sample_rate);
  c.frames = 0;
}

bool is_binary64(const ParameterValue& v) noexcept {
  return std::holds_alternative<double>(v.value);
}

double widened(const ParameterValue& v) noexcept {
  return std::visit([](auto x) { return static_cast<double>(x); }, v.value);
}

// The program's macro rows are sorted by id.
const ExecutableMacro* find_macro(const Program& program, std::uint32_t id) noexcept {
  const auto& macros = program.layout.macros;
  const auto it = std::ranges::lower_bound(macros, id, {}, &ExecutableMacro::id);
  // The search gives the place where a missing id would be inserted, so the id found there must
  // still be compared.
  if (it == macros.end() || it->id != id) return nullptr;
  return &*it;
}

// The node row of `id`, by binary search over the id-sorted rows.
std::optional<std::size_t> find_node(const Program& program, NodeId id) noexcept {
  const auto& nodes = program.layout.nodes;
  const auto it = std::ranges::lower_bound(nodes, id.value, {},
                                           [](const ExecutableNode& n) { return n.id.value; });
  if (it == nodes.end() || !(it->id == id)) return std::nullopt;
  return static_cast<std::size_t>(it - nodes.begin());
}

// Returns the value in the row's own precision, so callers can tell from the result whether the
// row is binary32 or binary64.
ParameterValue row_value(const MatrixRow& row, std::size_t index) noexcept {
  if (const auto* f = std::get_if<std::vector<float>>(&row)) {
    if (index >= f->size()) invariant_failure("index out of bounds: parameter row");
    return ParameterValue{(*f)[index]};
  }
  const auto& d = std::get<std::vector<double>>(row);
  if (index >= d.size()) invariant_failure("index out of bounds: parameter row");
  return ParameterValue{d[index]};
}

}  // namespace

ModularInstrument::~ModularInstrument() = default;

// The clock starts out running at 120 beats per minute, so musical time moves even if no transport
// is ever set. It reads clamped_rate_, which must therefore be assigned first.
TransportClock ModularInstrument::initial_clock() const noexcept {
  return TransportClock{0, 0.0, 120.0, clamped_rate_, true};
}

// Builds without a resource limit and has no way to report an error, so the program must already
// be validated: a failed selection or plan is treated as a broken invariant.
std::unique_ptr<ModularInstrument> ModularInstrument::build(SharedProgram program,
                                                            float sample_rate,
                                                            std::uint64_t polyphony) {
  auto selection = select_host(*program, sample_rate, static_cast<std::uint32_t>(polyphony));
  if (!selection) invariant_failure("validated modular graph has an addressable storage recipe");
  auto plan = plan_host(*program, sample_rate, selection->plan.total);
  if (!plan) invariant_failure("validated modular graph has an addressable storage recipe");
  return assemble(std::move(program), sample_rate, polyphony, *selection, std::move(*plan),
                  dsp::ResourceCredit::unlimited(), false);
}

// Does the same planning as build, but returns failures to the caller and charges the storage to
// the pool.
std::expected<std::unique_ptr<ModularInstrument>, InstrumentBuildError>
ModularInstrument::build_within(SharedProgram program, float sample_rate, std::uint64_t polyphony,
                                const dsp::ResourcePool& pool, bool prepare_staged) {
  // A compile error that does not concern the layout is reported as InvalidShape, because the
  // result can carry only resource errors.
  auto layout_error = [](const CompileError& e) {
    const auto* layout = std::get_if<CompileError::Layout>(&e.value);
    const dsp::StorageLayoutError code =
        layout ? layout->error : dsp::StorageLayoutError::InvalidShape;
    return InstrumentBuildError::of(dsp::ResourceError::of_layout(code));
  };
  auto selection = select_host(*program, sample_rate, static_cast<std::uint32_t>(polyphony));
  if (!selection) return std::unexpected(layout_error(selection.error()));
  auto plan = plan_host(*program, sample_rate, selection->plan.total);
  if (!plan) return std::unexpected(layout_error(plan.error()));
  // The pool pays for the whole plan before anything is built.
  auto claim = pool.reserve(plan->total.bytes, plan->total.allocations);
  if (!claim) return std::unexpected(InstrumentBuildError::of(claim.error()));
  const dsp::StorageSize resources = plan->resources.total;
  dsp::ResourceCredit credit(std::move(*claim));
  // Splits the claim in two. With a total of 100 bytes of which 30 are for prepared resources, 70
  // are taken out here for the instrument itself and 30 stay in the credit. This must happen
  // before the credit is moved into assemble.
  std::optional<dsp::SynthesisReservation> own =
      credit.take(credit.remaining().bytes - resources.bytes,
                  credit.remaining().allocations - resources.allocations);
  if (!own) invariant_failure("planned mutable instrument split");
  auto built = assemble(std::move(program), sample_rate, polyphony, *selection, std::move(*plan),
                        std::move(credit), prepare_staged);
  // Besides holding the storage share, claim_ marks an instrument that was charged to a pool.
  // try_enable_staged_rendering later uses this to decide whether the twin is charged too.
  built->claim_ = std::move(*own);
  return built;
}

// The order of the steps matters: the rates come first, the matrices need the layout and the
// internal rate, the voices need the resources, and the twin needs a finished bank. The number of
// voices comes from the selection, not from polyphony.
std::unique_ptr<ModularInstrument> ModularInstrument::assemble(
    SharedProgram program, float sample_rate, std::uint64_t polyphony,
    const HostSelection& selection, HostPlan plan, dsp::ResourceCredit credit,
    bool prepare_staged) {
  (void)polyphony;
  std::unique_ptr<ModularInstrument> host(new ModularInstrument(program));
  const Program& p = *program;
  host->sample_rate_ = sample_rate;
  // Parameters are resolved at the internal rate, while the voices are created with the host's
  // sample_rate; the two must not be exchanged. The clock uses a third, clamped form.
  host->internal_rate_ = plan.resources.internal_rate;
  host->clamped_rate_ = clamped_clock_rate(sample_rate);
  host->layout_ = matrix_layout(p);
  host->parameter_values_ = build_matrix(p, host->layout_, host->internal_rate_);
  host->macros_ = plan.macros;
  // Needs both the base matrix and the macros above. The base rows are kept as well, so that a
  // later macro change can start from them again.
  host->effective_values_ = effective_matrix(p, host->layout_, host->parameter_values_,
                                             host->macros_, host->internal_rate_);
  const std::uint64_t n = p.layout.nodes.size();
  host->resources_ = std::make_unique<PreparedResources>(PreparedResources::build(
      plan.resources, ConsumedLayout{n, n, p.wavetables.size()}, std::move(credit)));
  const BankSpec spec = selection.monophonic ? BankSpec::monophonic(p.document.mono)
                                             : BankSpec::poly(selection.plan.voices);
  // The voices receive this plain pointer. The resources sit in their own heap object, so their
  // address does not change when the host pointer is returned.
  const PreparedResources* resources = host->resources_.get();
  host->bank_ = std::make_unique<VoiceBank<ModularVoice>>(
      VoiceBank<ModularVoice>::create(spec, [&](std::size_t i) {
        return ModularVoice(program, sample_rate, i, resources, selection.plan);
      }));
  host->clock_ = host->initial_clock();
  // Found once here, so that plain rendering hands the transport to the bank only for programs
  // with a musical clock node.
  host->follows_clock_ = std::any_of(
      p.layout.nodes.begin(), p.layout.nodes.end(),
      [](const ExecutableNode& node) { return node.kind.code == NodeKindCode::MusicalClock; });
  const PatchVoiceSettings& v = p.document.voice;
  host->envelope_ = v;
  const MasterControls& m = p.document.master;
  // Without an authored reference the 440 is only a placeholder: the flag is false, and
  // apply_tuning then uses the program's own reference.
  host->tuning_ = {m.reference_hz.has_value(), m.reference_hz.value_or(440.0), m.transpose, m.fine};
  host->play_mode_ =
      PerformanceControls::from_settings(v, p.document.mono, {}, p.document.global_control_memory,
                                         p.record.tuning.reference_frequency);
  // A program that can fail mid-frame renders only through staged blocks; its plan
  // already paid for the storage.
  if (prepare_staged || selection.staged) {
    host->staged_ = StagedBlockState<ModularVoice>::create(host->build_twin(spec, selection.plan),
                                                           record_of(host->clock_));
    // The twin gets its own clone of the program handle, which mapping_twin offers for exchange
    // separately from the instrument's.
    host->twin_program_ = program.clone();
  }
  return host;
}

// Makes a second bank of the same shape on the same prepared resources and copies the present
// state into it, so both start equal. The spec and plan must describe the existing bank, because
// the state copy expects matching shapes.
VoiceBank<ModularVoice> ModularInstrument::build_twin(const BankSpec& spec,
                                                      const VoiceStoragePlan& plan) const {
  const PreparedResources* resources = resources_.get();
  auto twin = VoiceBank<ModularVoice>::create(spec, [&](std::size_t i) {
    return ModularVoice(program_, sample_rate_, i, resources, plan);
  });
  twin.copy_state_from(*bank_);
  return twin;
}

// --- notes -----------------------------------------------------------------------------

void ModularInstrument::note_on(std::uint8_t note, float detune_cents, float velocity) {
  // Notes above 127 are played as key 127. note_off and is_note_active clamp in the same way, so a
  // release finds the key that was started.
  const std::uint8_t key = std::min<std::uint8_t>(note, 127);
  // A velocity that converts to 0 releases the key, as MIDI does with a note-on of velocity 0.
  if (midi_velocity(velocity) == 0) {
    note_off(key);
    return;
  }
  // A key without a positive frequency in the tuning stays silent. The negated comparison refuses
  // NaN as well.
  if (!(program_->record.tuning.frequencies[key] > 0.0)) return;
  if (bank_->is_mono()) {
    bank_->mono().note_on(key, detune_cents, velocity);
    return;
  }
  // The pool chooses the voice and calls back to start it; no expression lanes are given on this
  // path.
  bank_->pool().note_on(
      key, [&](ModularVoice& v) { v.start_note(key, detune_cents, velocity, std::nullopt); });
}

void ModularInstrument::note_off(std::uint8_t note) {
  const std::uint8_t key = std::min<std::uint8_t>(note, 127);
  if (bank_->is_mono()) {
    bank_->mono().release(NoteIdentity::by_note(key), false, 0);
  } else {
    bank_->pool().note_off(key);
  }
}

void ModularInstrument::set_sustain(bool down) {
  if (bank_->is_mono()) {
    bank_->mono().set_sustain(down);
  } else {
    bank_->pool().set_sustain(down);
  }
}

namespace {

// Identified events on the one monophonic voice's held-note state.
class MonoEvents final : public HostEventTarget {
 public:
  explicit MonoEvents(VoiceBank<ModularVoice>& bank) : bank_(bank) {}
  bool start(const HostEvent& e, std::uint8_t note, float velocity) override {
    return bank_.mono().start_identified({{}, e.identity, e.detune_cents, velocity, note}, {});
  }
  // The record makes no difference here, so both ways of starting do the same; PoolEvents does
  // likewise.
  bool start_with_record(const HostEvent& e, std::uint8_t note, float velocity) override {
    return start(e, note, velocity);
  }
  bool release(const HostEvent& e) override {
    return bank_.mono().release(NoteIdentity::identified(e.identity), false, 0);
  }
  bool update(const HostEvent& e) override {
    return bank_.mono().set_voice_values(e.identity, e.values);
  }
  // Any value other than 0 counts as pedal down.
  void hold(std::uint8_t value) override { bank_.mono().set_sustain(value != 0); }

 private:
  VoiceBank<ModularVoice>& bank_;
};

// Identified events on the voice pool.
class PoolEvents final : public HostEventTarget {
 public:
  explicit PoolEvents(VoiceBank<ModularVoice>& bank) : bank_(bank) {}
  bool start(const HostEvent& e, std::uint8_t note, float velocity) override {
    // The pool picks the voice for this identity and hands it to the first callback together with
    // the note and the lanes to start with. The second callback has nothing to do here.
    return bank_.pool().start_identified_with_expression(
        e.identity, note, velocity, {}, {}, 0,
        [&](ModularVoice& v, std::uint8_t n, const std::array<float, 4>& lanes) {
          v.start_note(n, e.detune_cents, velocity, lanes);
        },
        [](ModularVoice&, const std::array<float, 4>&) {});
  }
  bool start_with_record(const HostEvent& e, std::uint8_t note, float velocity) override {
    return start(e, note, velocity);
  }
  bool release(const HostEvent& e) override {
    return bank_.pool().release_identified(e.identity, false, 0);
  }
  bool update(const HostEvent& e) override {
    return bank_.pool().set_voice_values(e.identity, e.values,
                                         [](ModularVoice& v, const std::array<float, 4>& lanes) {
                                           // Only the targets are written, so the current smoother
                                           // values are left to move there instead of being
                                           // overwritten.
                                           for (std::size_t i = 0; i < 4; ++i)
                                             v.smoothers().first[i].target = lanes[i];
                                         });
  }
  void hold(std::uint8_t value) override { bank_.pool().set_sustain(value != 0); }

 private:
  VoiceBank<ModularVoice>& bank_;
};

}  // namespace

// Translates the contract's event into a HostEvent and lets the shared dispatcher validate and
// route it. The result says whether the event was accepted.
bool ModularInstrument::handle_voice_event(const VoiceEvent& event, std::uint32_t frame_offset,
                                           std::uint32_t) {
  // The contract's event names no key: an identified start sounds the routing record's
  // default note (middle C), and a value event sets the voice's first lane.
  HostEvent e;
  e.identity = event.voice_id;
  e.velocity = event.velocity;
  switch (event.kind) {
    // Both kinds of start are handled alike, and a pitch carried by the event is not used.
    case VoiceEvent::Kind::Start:
    case VoiceEvent::Kind::StartAtPitch:
      e.kind = HostEventKind::NoteStart;
      break;
    case VoiceEvent::Kind::Release:
      e.kind = HostEventKind::Release;
      break;
    case VoiceEvent::Kind::Value:
      e.kind = HostEventKind::Update;
      // The event holds a single value, so the other three lanes are set to 0 and do not keep
      // their earlier values.
      e.values = {event.value, 0.0f, 0.0f, 0.0f};
      break;
    case VoiceEvent::Kind::Global:
      // Global events do not address a voice and are refused before any dispatch.
      return false;
  }
  // The dispatcher takes both targets and is told which arrangement applies. The adapters only
  // hold a reference to the bank, so making both costs little.
  MonoEvents mono(*bank_);
  PoolEvents pool(*bank_);
  return ModularHost::dispatch_event(e, frame_offset, bank_->is_mono(),
                                     program_->record.tuning.frequencies, mono, pool)
      .accepted;
}

bool ModularInstrument::is_voice_active(std::uint64_t id) const {
  return bank_->is_identity_active(id);
}

bool ModularInstrument::mono_voice_sounding() const {
  return bank_->is_mono() && bank_->mono().voice().sounding();
}

// First lets the bank drop its held notes, then releases voices whose key is still gated. Voices
// that are already fading are left out, so their fade goes on undisturbed.
void ModularInstrument::release_all() {
  bank_->release_all();
  for (std::size_t i = 0; i < bank_->voice_count(); ++i) {
    ModularVoice& v = bank_->voice(i);
    if (v.sounding() && v.key_gated() && !v.fading()) v.release();
  }
}

// Held notes and sustain are cleared first, then every voice is told to fade. reset differs in
// that it resets the voices directly and also restarts the clock.
void ModularInstrument::stop_all() {
  if (bank_->is_mono()) {
    bank_->mono().release_all();
  } else {
    bank_->pool().clear_holds();
  }
  for (std::size_t i = 0; i < bank_->voice_count(); ++i) bank_->voice(i).begin_fade();
}

void ModularInstrument::reset() {
  clock_ = initial_clock();
  if (bank_->is_mono()) {
    bank_->mono().release_all();
  } else {
    bank_->pool().clear();
  }
  for (std::size_t i = 0; i < bank_->voice_count(); ++i) bank_->voice(i).reset();
}

// --- render and clock ------------------------------------------------------------------

void ModularInstrument::render(std::span<float> left, std::span<float> right) {
  if (!staged_) {
    render_plain(left, right);
    return;
  }
  // The outcome stays readable in the staged storage; a faulting frame leaves the
  // instrument in the state of its last good frame.
  TransportRecord rec = record_of(clock_);
  render_staged(StagedHost<ModularVoice>{bank_.get(), &rec, follows_clock_, sample_rate_},
                staged_.get(), left, right, [](std::size_t) {});
  // The render works on a local record, so the clock movement it made has to be copied back here.
  clock_ = clock_of(rec);
}

// Creates a short-lived view for a single operation. The progress of the block lives in staged_,
// which is why one block can be spread over several calls. staged_ must exist; staged_renderer
// returns null when it does not.
StagedBlockRender<ModularVoice> ModularInstrument::staged_render(TransportRecord& clock) noexcept {
  return StagedBlockRender<ModularVoice>(
      StagedHost<ModularVoice>{bank_.get(), &clock, follows_clock_, sample_rate_}, staged_.get());
}

// The face's operations see the host clock as the staged code's record; the two forms
// convert both ways without loss.
bool ModularInstrument::begin_block(const TransportRecord& clock, std::size_t frames) noexcept {
  TransportRecord rec = record_of(clock_);
  return staged_render(rec).begin_block(clock, frames);
}

StagedOutcome ModularInstrument::attempt_frame() noexcept {
  TransportRecord rec = record_of(clock_);
  StagedOutcome outcome = staged_render(rec).attempt_frame();
  // The attempt works on a local record, so any change it makes to the clock lasts only through
  // this write-back.
  clock_ = clock_of(rec);
  return outcome;
}

StagedBlockFrames& ModularInstrument::commit_frame() noexcept {
  TransportRecord rec = record_of(clock_);
  return staged_render(rec).commit_frame();
}

void ModularInstrument::discard_frame() noexcept {
  TransportRecord rec = record_of(clock_);
  staged_render(rec).discard_frame();
  // Copied back so that clock_ takes whatever position the record has after the frame is
  // discarded.
  clock_ = clock_of(rec);
}

FinishedBlock ModularInstrument::finish_block() noexcept {
  TransportRecord rec = record_of(clock_);
  return staged_render(rec).finish_block();
}

void ModularInstrument::render_plain(std::span<float> left, std::span<float> right) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  // The transport is set before rendering and clock_ moves on afterwards, so the voices see the
  // position at the start of the block.
  if (follows_clock_) bank_->set_transport(record_of(clock_));
  auto render_voice = [](ModularVoice& v, std::span<float> l, std::span<float> r) {
    // Silent voices are skipped here, as they add nothing to the output.
    if (!v.sounding()) return;
    v.render(l, r);
  };
  if (bank_->is_mono()) {
    render_voice(bank_->mono().voice(), left, right);
  } else {
    ModularVoice::render_voices(bank_->pool().voices(), left.first(n), right.first(n));
  }
  if (clock_.running) {
    const unsigned __int128 add = n;
    unsigned __int128 sum = 0;
    // If the frame counter would overflow, the frames so far are folded into beats and the count
    // restarts with this block's n frames, so the musical position carries on.
    if (__builtin_add_overflow(clock_.frames, add, &sum)) {
      fold(clock_);
      clock_.frames = add;
    } else {
      clock_.frames = sum;
    }
  }
}

void ModularInstrument::set_transport_clock(TransportClock c) noexcept {
  // A clock given at another rate is folded at that rate before it is relabelled. For example,
  // 24000 frames at 48000 and 120 beats per minute become 1 beat, and later frames count at the
  // instrument's own rate.
  if (c.sample_rate != clamped_rate_) {
    fold(c);
    c.sample_rate = clamped_rate_;
  }
  clock_ = c;
}

void ModularInstrument::set_transport(const MusicalTransport& t) {
  set_transport_clock(
      TransportClock{t.frame, t.beat, t.tempo, static_cast<double>(t.sample_rate), t.playing});
}

float ModularInstrument::latency_samples() const {
  // The graph return of this program has no reconstructed delay line, so only the
  // oversampling filters' delay counts.
  static constexpr float kBase[] = {0.0f, 19.0f, 24.5f};
  // Qualities above 2 use the last entry, the same cap that probe_values applies to the quality it
  // reports.
  return kBase[std::min<int>(program_->document.render_quality, 2)];
}

std::uint32_t ModularInstrument::active_voice_count() const {
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < bank_->voice_count(); ++i) count += bank_->voice(i).sounding();
  return count;
}

bool ModularInstrument::is_note_active(std::uint8_t note) const {
  return bank_->is_note_active(std::min<std::uint8_t>(note, 127));
}

// --- the contract's modular operations ---------------------------------------------------

std::optional<PerformanceControls> ModularInstrument::performance_controls() const {
  return settings_snapshot();
}

bool ModularInstrument::enable_staged_rendering(const dsp::ResourcePool& pool) {
  return try_enable_staged_rendering(pool).has_value();
}

std::expected<bool, dsp::ResourceError> ModularInstrument::try_enable_staged_rendering(
    const dsp::ResourcePool& pool) {
  // Asking again is harmless: existing staged storage is kept and nothing more is charged.
  if (staged_) return true;
  // The plan follows the controls the bank has now, which apply_settings_snapshot may have changed
  // since the instrument was built.
  const MonoControls arrangement =
      bank_->is_mono() ? bank_->mono().controls() : kPolyphonicControls;
  const auto plan = VoiceStoragePlan::build(
      *program_, sample_rate_, static_cast<std::uint32_t>(bank_->voice_count()), arrangement);
  if (!plan) invariant_failure("an existing instrument retains its validated layout");
  const BankSpec spec =
      bank_->is_mono() ? BankSpec::monophonic(arrangement) : BankSpec::poly(bank_->voice_count());
  // The pool is passed only if the instrument itself was charged to one. Building the twin is
  // handed over as a callback, so it is not constructed before admission has been called.
  auto admitted =
      try_admit_staged_rendering(staged_, staged_credit_, claim_ ? &pool : nullptr, plan->total,
                                 record_of(clock_), [&] { return build_twin(spec, *plan); });
  if (!admitted) return std::unexpected(admitted.error());
  // Cloned only after admission, so a refusal leaves the instrument without a twin program.
  twin_program_ = program_.clone();
  return true;
}

namespace {

// The bank's query of a probe's voice; a value past the named ones reads the newest.
VoiceQueryKind voice_query_kind(ProbeVoice voice) noexcept {
  switch (voice) {
    case ProbeVoice::AtIndex:
      return VoiceQueryKind::ByIndex;
    case ProbeVoice::OfNote:
      return VoiceQueryKind::ByIdentity;
    case ProbeVoice::Newest:
      break;
  }
  return VoiceQueryKind::Newest;
}

// The host's request from the contract's selector and entries.
std::expected<HostProbeRequest, HostProbeError> host_request(const ProbeRequest& voice,
                                                             ProbeSelectors entries) noexcept {
  HostProbeRequest request;
  request.voice = voice;
  // Too many entries are refused as a whole, naming the first one that does not fit: with room for
  // 8, a list of 9 fails at entry 8.
  if (entries.size() > request.entries.size())
    return std::unexpected(HostProbeError::of(HostProbeFailure::UnresolvedEntry,
                                              static_cast<std::uint8_t>(request.entries.size())));
  std::copy(entries.begin(), entries.end(), request.entries.begin());
  return request;
}

}  // namespace

// The instrument is its own staged renderer. A null result tells the caller that staged storage
// has not been set up.
StagedRenderer* ModularInstrument::staged_renderer() {
  return staged_ ? this : nullptr;
}

std::expected<ProbeObservation, ProbeError> ModularInstrument::observe(const ProbeRequest& r,
                                                                       ProbeSelectors s, double) {
  const auto request = host_request(r, s);
  if (!request) return std::unexpected(request.error());
  // Observation gives binary32 readings, while probe below keeps the full precision of the same
  // request.
  return probe_values_narrow(*request);
}

std::expected<ProbeResult, ProbeError> ModularInstrument::probe(const ProbeRequest& r,
                                                                ProbeSelectors s, double) {
  const auto request = host_request(r, s);
  if (!request) return std::unexpected(request.error());
  return probe_values(*request);
}

std::optional<ProgramSummary> ModularInstrument::program_summary() const {
  return program_->record.work;
}

MappingStatus ModularInstrument::check_mapping(const ControlMapping& m,
                                               const MappingOptions&) const {
  return MappingStatus{preflight(m)};
}

MappingStatus ModularInstrument::apply_mapping(ControlMapping& m, const MappingOptions&) {
  return MappingStatus{install(m)};
}

std::uint32_t ModularInstrument::preflight(const InstrumentMapping& m) const noexcept {
  return preflight_mapping(*this, m);
}

std::uint32_t ModularInstrument::install(InstrumentMapping& m) noexcept {
  return install_mapping(*this, m);
}

// Collects pointers into this instrument for a mapping to work on. They stay valid only as long as
// the instrument does, and the cast lets the shared mapping code, which expects a writable program
// handle, be reached from a const method.
MappingSide ModularInstrument::mapping_side() const noexcept {
  return {.program = const_cast<SharedProgram*>(&program_),
          .resources = resources_.get(),
          .sample_rate = sample_rate_,
          .bank = bank_.get(),
          .parameters = &parameter_values_,
          .effective = &effective_values_,
          .busy = false};
}

// Offers the twin only when both its bank and its program exist. busy tells the mapping code that
// a frame has been attempted or is pending.
std::optional<MappingSide> ModularInstrument::mapping_twin() const noexcept {
  if (!staged_ || !twin_program_) return std::nullopt;
  // The twin's voices read the instrument's value rows: it holds no rows of its own.
  return MappingSide{.program = const_cast<SharedProgram*>(&*twin_program_),
                     .resources = resources_.get(),
                     .sample_rate = sample_rate_,
                     .bank = &staged_->cold.twin,
                     .parameters = &parameter_values_,
                     .effective = &effective_values_,
                     .busy = staged_->attempted || staged_->pending};
}

MappingClaims ModularInstrument::mapping_claims() const noexcept {
  auto* self = const_cast<ModularInstrument*>(this);
  // A null entry means there is no such reservation; an instrument made by build has no claim.
  return {self->claim_ ? &*self->claim_ : nullptr,
          self->staged_credit_ ? &*self->staged_credit_ : nullptr};
}

// Checks a write against the program the mapping would install, not the current one, and changes
// nothing.
bool ModularInstrument::check_mapping_control(const HostControl& c,
                                              const Program& next) const noexcept {
  return std::visit(
      [&](const auto& x) -> bool {
        using C = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<C, HostControl::Parameter32> ||
                      std::is_same_v<C, HostControl::Parameter64>) {
          return mapping_parameter_acceptable(next, x.address, ParameterValue{x.value});
        } else if constexpr (std::is_same_v<C, HostControl::Macro32> ||
                             std::is_same_v<C, HostControl::Macro64>) {
          return mapping_macro_acceptable(next, x.id, ParameterValue{x.value});
        } else {
          return false;  // a mapping carries only parameter and macro writes
        }
      },
      c.control);
}

// Tries the change on a copy of the current settings. An empty result means the change was
// refused, and the live settings stay as they were in either case.
std::optional<PerformanceControls> ModularInstrument::merged_settings(
    const PerformanceChange& delta) const noexcept {
  PerformanceControls merged = settings_snapshot();
  if (!merged.apply_change(delta)) return std::nullopt;
  return merged;
}

bool ModularInstrument::check_mapping_settings(const PerformanceChange& delta) const noexcept {
  const std::optional<PerformanceControls> merged = merged_settings(delta);
  // A mapping may not alter the program's default reference or switch between monophonic and
  // polyphonic, since the bank was built for one arrangement.
  return merged && merged->validate() &&
         same_bits(merged->default_reference, program_->record.tuning.reference_frequency) &&
         merged->monophonic() == bank_->is_mono();
}

bool ModularInstrument::apply_mapping_settings(const PerformanceChange& delta) noexcept {
  const std::optional<PerformanceControls> merged = merged_settings(delta);
  return merged && apply_settings_snapshot(*merged);
}

void ModularInstrument::refresh_mapped_values() noexcept {
  // Only values that changed reach the voices again.
  for (std::size_t row = 0; row < effective_values_.size(); ++row) {
    const std::size_t count =
        std::visit([](const auto& v) { return v.size(); }, effective_values_[row]);
    for (std::size_t index = 0; index < count; ++index) refresh_effective_value(row, index);
  }
}

bool ModularInstrument::set_expression(float a, float b, float c, float d) {
  return set_performance_controls({a, b, c, d});
}

void ModularInstrument::apply_spec(const InstrumentSpec&) {
  // A modular instrument changes while playing through its host controls; its
  // InstrumentSpec names a program, which is never replaced on an existing instrument.
}

// --- host parameters and macros ------------------------------------------------------------

bool ModularInstrument::write_parameter(const ParameterAddress& address,
                                        ParameterValue value) noexcept {
  const Program& p = *program_;
  // Binary64 values are accepted only by programs that declare binary64 parameters. Refusals
  // return false before anything has been stored.
  if (is_binary64(value) && !p.document.binary64_parameters) return false;
  const std::optional<std::size_t> row = find_node(p, address.node);
  if (!row) return false;
  const ExecutableNode& node = p.layout.nodes[*row];
  const std::optional<std::size_t> index = node.kind.parameter_spec(address.parameter);
  if (!index) return false;
  const auto specs = node.kind.parameter_specs();
  if (*index >= specs.size() || *row >= parameter_values_.size()) return false;
  MatrixRow& stored = parameter_values_[*row];
  const bool wide_row = std::holds_alternative<std::vector<double>>(stored);
  // The value is first converted to the row's precision, so the spec resolves it in the form in
  // which it will be stored. A program with binary64 parameters can still have binary32 rows.
  const ParameterValue domain =
      wide_row
          ? ParameterValue{widened(value)}
          : ParameterValue{std::visit([](auto x) { return static_cast<float>(x); }, value.value)};
  const ParameterValue resolved = specs[*index].resolve_value(domain, internal_rate_);
  if (auto* d = std::get_if<std::vector<double>>(&stored)) {
    if (*index >= d->size()) invariant_failure("index out of bounds: parameter row");
    (*d)[*index] = widened(resolved);
  } else {
    if (is_binary64(resolved)) invariant_failure("assertion failed: left == right");
    auto& f = std::get<std::vector<float>>(stored);
    if (*index >= f.size()) invariant_failure("index out of bounds: parameter row");
    f[*index] = std::get<float>(resolved.value);
  }
  // Must follow the store, because the effective value is computed from the base row just written.
  refresh_effective_value(*row, *index);
  return true;
}

// Recomputes one effective value from its base and the macros, stores it, and tells the voices
// only if it changed. Parameter writes, macro writes and mappings all end up here.
void ModularInstrument::refresh_effective_value(std::size_t row, std::size_t index) noexcept {
  if (row >= parameter_values_.size() || row >= effective_values_.size())
    invariant_failure("index out of bounds: parameter row");
  const ParameterValue base = row_value(parameter_values_[row], index);
  const ParameterValue next =
      ControlLaw::effective_value(*program_, base, macros_, internal_rate_, row, index);
  MatrixRow& effective = effective_values_[row];
  if (auto* d = std::get_if<std::vector<double>>(&effective)) {
    const double x = widened(next);
    // Only a binary64 result is compared for a binary64 row; a binary32 result is always stored
    // and passed on.
    if (is_binary64(next) && same_bits((*d)[index], x)) return;
    (*d)[index] = x;
  } else {
    if (is_binary64(next)) invariant_failure("assertion failed: left == right");
    auto& f = std::get<std::vector<float>>(effective);
    const float x = std::get<float>(next.value);
    if (f[index] == x) return;  // a NaN always counts as a change
    f[index] = x;
  }
  // All voices get the new target, including silent ones, so a voice that starts later does not
  // keep an old value.
  for (std::size_t i = 0; i < bank_->voice_count(); ++i)
    bank_->voice(i).set_parameter_target(row, index, next);
}

// Stores the value in the macro's slot and then refreshes the parameters it is routed to. The
// precision is that of macros_, and a binary64 value is refused if the slots are binary32.
bool ModularInstrument::write_macro(std::uint32_t id, ParameterValue value) noexcept {
  const Program& p = *program_;
  const bool wide_values = std::holds_alternative<std::array<double, kMacroSlots>>(macros_.values);
  if (is_binary64(value) && !wide_values) return false;
  const ExecutableMacro* macro = find_macro(p, id);
  if (macro == nullptr) return false;
  if (macro->slot >= kMacroSlots) invariant_failure("index out of bounds: macro slot");
  if (auto* d = std::get_if<std::array<double, kMacroSlots>>(&macros_.values)) {
    double x = widened(value);
    // A non-finite value falls back to the macro's own value from the program; the result is then
    // limited to 0 to 1, so 1.3 is stored as 1.
    if (!std::isfinite(x)) x = widened(macro->value);
    (*d)[macro->slot] = std::clamp(x, 0.0, 1.0);
  } else {
    // Cannot throw: in this branch the slots are binary32, and binary64 values were refused above.
    float x = std::get<float>(value.value);
    if (!std::isfinite(x))
      x = std::visit([](auto v) { return static_cast<float>(v); }, macro->value.value);
    std::get<std::array<float, kMacroSlots>>(macros_.values)[macro->slot] =
        std::clamp(x, 0.0f, 1.0f);
  }
  const PlannedMacroRoute* previous = nullptr;
  for (const PlannedMacroRoute& route : macro->routes) {
    // One refresh already takes in all macros acting on a parameter, so neighbouring routes to the
    // same one are handled once. Repeats that are not neighbours would only cost extra work.
    if (previous != nullptr && previous->node_index == route.node_index &&
        previous->parameter_index == route.parameter_index) {
      continue;
    }
    refresh_effective_value(route.node_index, route.parameter_index);
    previous = &route;
  }
  return true;
}

// --- settings ----------------------------------------------------------------------------

void ModularInstrument::apply_envelope(const VoiceEnvelopeSettings& settings) noexcept {
  // The sanitized form is kept, so settings_snapshot reports what the voices were given and not
  // the raw request.
  envelope_ = PatchVoiceSettings::sanitized(settings);
  bank_->apply_voice_settings(envelope_);
}

bool ModularInstrument::set_performance_controls(const std::array<float, 4>& values) noexcept {
  // The clamped lanes are remembered and sent to the whole bank; no value is refused, so the
  // result is always true.
  performance_ = clamp_voice_lanes(values);
  bank_->apply_expression(performance_);
  return true;
}

void ModularInstrument::apply_tuning(const TuningSettings& t) noexcept {
  tuning_ = t;
  const double reference = program_->record.tuning.reference_frequency;
  const double heard = t.reference_override ? t.override_hz : reference;
  // The offset is in semitones. A transpose of 2, a fine tune of 50 cents and a reference of 442
  // against 440 give about 2 + 0.5 + 0.079 = 2.579.
  const double offset = static_cast<double>(t.master_transpose) +
                        static_cast<double>(t.master_fine_tune) / 100.0 +
                        12.0 * std::log2(heard / reference);
  const bool equal_tempered = program_->record.tuning.equal_tempered;
  for (std::size_t i = 0; i < bank_->voice_count(); ++i) {
    VoicePitch& pitch = bank_->voice(i).pitch();
    pitch.tuning_setpoint = offset;
    // A non-finite offset, such as one from an override of 0, is recorded as the setpoint but does
    // not become the target that the tuning moves toward.
    if (std::isfinite(offset)) pitch.tuning.target = offset;
    // Tuning stays active while its current value is not 0, so a return to offset 0 can still move
    // back instead of being cut off. Programs that are not equal tempered always need it.
    pitch.tuning_active = !equal_tempered || offset != 0.0 || pitch.tuning.current != 0.0;
  }
}

// Starts from play_mode_ and overwrites the fields whose live values are kept elsewhere:
// envelope_, tuning_, the bank and the program. The copies of those fields inside play_mode_ may
// be out of date, so read them through this method.
PerformanceControls ModularInstrument::settings_snapshot() const noexcept {
  PerformanceControls s = play_mode_;
  s.attack = envelope_.attack_ms;
  s.decay = envelope_.decay_ms;
  s.sustain = envelope_.sustain;
  s.release = envelope_.release_ms;
  s.velocity_amount = envelope_.velocity_amount;
  s.voice_gain = envelope_.voice_gain;
  s.active_mono = bank_->is_mono() ? bank_->mono().controls() : kPolyphonicControls;
  s.override_reference = tuning_.reference_override;
  s.override_frequency = tuning_.override_hz;
  s.master_transpose = tuning_.master_transpose;
  s.master_fine_tune = tuning_.master_fine_tune;
  s.default_reference = program_->record.tuning.reference_frequency;
  return s;
}

bool ModularInstrument::apply_settings_snapshot(const PerformanceControls& s) noexcept {
  const PerformanceControls c = settings_snapshot();
  // Checked before any change, so a refused snapshot leaves everything as it was. A snapshot
  // cannot switch the bank between monophonic and polyphonic.
  if (!s.validate() || s.monophonic() != c.monophonic()) return false;
  const std::array<float, 6> sv{s.attack,  s.decay,           s.sustain,
                                s.release, s.velocity_amount, s.voice_gain};
  const std::array<float, 6> cv{c.attack,  c.decay,           c.sustain,
                                c.release, c.velocity_amount, c.voice_gain};
  // Each group of settings is applied only if it differs, so a snapshot that changes only the
  // tuning does not send the envelope to the voices again.
  bool envelope_differs = false;
  for (std::size_t i = 0; i < 6; ++i)
    envelope_differs = envelope_differs || !same_bits(sv[i], cv[i]);
  if (envelope_differs) {
    apply_envelope({s.attack, s.decay, s.sustain, s.release, s.velocity_amount, s.voice_gain});
  }
  // The override frequency counts as a difference only while the override is on, because
  // apply_tuning ignores it otherwise.
  const bool tuning_differs =
      !same_bits(s.master_transpose, tuning_.master_transpose) ||
      !same_bits(s.master_fine_tune, tuning_.master_fine_tune) ||
      s.override_reference != tuning_.reference_override ||
      (s.override_reference && !same_bits(s.override_frequency, tuning_.override_hz));
  if (tuning_differs) {
    apply_tuning(
        {s.override_reference, s.override_frequency, s.master_transpose, s.master_fine_tune});
  }
  if (bank_->is_mono() && s.monophonic() && !same_controls(s.active_mono, c.active_mono)) {
    bank_->mono().set_controls(s.active_mono);
  }
  // These fields are not held anywhere else, so they are stored directly in play_mode_, where the
  // next snapshot finds them.
  play_mode_.stored_mono = s.stored_mono;
  play_mode_.linear_rates = s.linear_rates;
  play_mode_.exponential_rates = s.exponential_rates;
  play_mode_.stored_reference = s.stored_reference;
  play_mode_.present = s.present;
  return true;
}

// Parameters, macros, envelope, performance lanes and whole snapshots go straight to their own
// methods. The remaining kinds edit a copy of the current settings and send it through
// apply_settings_snapshot, so they share its checks.
bool ModularInstrument::apply_host_control(const HostControl& control) noexcept {
  return std::visit(
      [&](const auto& c) -> bool {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, HostControl::Parameter32>) {
          return write_parameter(c.address, ParameterValue{c.value});
        } else if constexpr (std::is_same_v<C, HostControl::Parameter64>) {
          return write_parameter(c.address, ParameterValue{c.value});
        } else if constexpr (std::is_same_v<C, HostControl::Macro32>) {
          return write_macro(c.id, ParameterValue{c.value});
        } else if constexpr (std::is_same_v<C, HostControl::Macro64>) {
          return write_macro(c.id, ParameterValue{c.value});
        } else if constexpr (std::is_same_v<C, HostControl::Envelope>) {
          apply_envelope(c.settings);
          return true;
        } else if constexpr (std::is_same_v<C, HostControl::Performance>) {
          return set_performance_controls(c.values);
        } else if constexpr (std::is_same_v<C, HostControl::Snapshot>) {
          return apply_settings_snapshot(c.settings);
        } else {
          PerformanceControls next = settings_snapshot();
          bool changed = false;
          if constexpr (std::is_same_v<C, HostControl::Tuning>) {
            std::optional<double> reference;
            // Only the exact flag value 1 turns the override on; with any other value the change
            // carries no reference.
            if (c.override_on == 1) reference = c.override_hz;
            changed = next.apply_change(
                PerformanceChange{PerformanceChange::Tuning{c.transpose, c.fine_tune, reference}});
            if (changed) apply_settings_snapshot(next);
            return true;
          } else if constexpr (std::is_same_v<C, HostControl::Glide>) {
            // Glide settings belong to the monophonic arrangement, so a polyphonic instrument
            // refuses them.
            if (!next.monophonic()) return false;
            changed = next.apply_change(PerformanceChange{PerformanceChange::Mono{c.controls}});
          } else {
            if (c.index == 6) return false;
            changed =
                next.apply_change(PerformanceChange{PerformanceChange::Signal{c.index, c.value}});
          }
          return changed && apply_settings_snapshot(next);
        }
      },
      control.control);
}

// --- probes ------------------------------------------------------------------------------

std::expected<HostProbeResult, HostProbeError> ModularInstrument::probe_values(
    const HostProbeRequest& request) noexcept {
  // Works in two passes: all entries are resolved to row and index first, and only then is a voice
  // looked up and read. An entry that cannot be resolved is therefore reported even when no voice
  // is playing.
  const Program& p = *program_;
  struct Resolved {
    std::size_t row = 0;
    std::size_t index = 0;
  };
  std::array<Resolved, 8> resolved{};
  bool any = false;
  for (std::size_t i = 0; i < 8; ++i) {
    const ProbeEntry& e = request.entries[i];
    // Empty entries are passed over but keep their place, so reading i always answers entry i. A
    // request with nothing but empty entries is refused below.
    if (std::holds_alternative<std::monostate>(e)) continue;
    any = true;
    const HostProbeError unresolved =
        HostProbeError::of(HostProbeFailure::UnresolvedEntry, static_cast<std::uint8_t>(i));
    if (const auto* out = std::get_if<ProbeNodeOutput>(&e)) {
      const std::optional<std::size_t> row = find_node(p, out->node);
      if (!row || out->port >= p.layout.nodes[*row].output_count)
        return std::unexpected(unresolved);
      resolved[i] = {*row, out->port};
    } else {
      const auto found = p.find_parameter(std::get<ParameterAddress>(e));
      if (!found) return std::unexpected(unresolved);
      resolved[i] = {static_cast<std::size_t>(found->first),
                     static_cast<std::size_t>(found->second)};
    }
  }
  if (!any) return std::unexpected(HostProbeError::of(HostProbeFailure::EmptyRequest));
  VoiceQuery query;
  query.kind = voice_query_kind(request.voice.kind);
  query.index = request.voice.index;
  query.identity = request.voice.note_id;
  const std::optional<VoiceView<ModularVoice>> view = bank_->find_voice(query);
  if (!view) return std::unexpected(HostProbeError::of(HostProbeFailure::NoVoice));
  const ModularVoice& voice = *view->voice;
  if (!voice.serial_valid())
    return std::unexpected(HostProbeError::of(HostProbeFailure::SerialWrapped));
  // A voice that has not rendered since its note began could still hold values from an earlier
  // note, so it is refused.
  if (!voice.rendered_since_note())
    return std::unexpected(HostProbeError::of(HostProbeFailure::NotRenderedSinceNote));
  HostProbeResult result;
  for (std::size_t i = 0; i < 8; ++i) {
    const ProbeEntry& e = request.entries[i];
    if (std::holds_alternative<std::monostate>(e)) continue;
    HostProbeReading& r = result.readings[i];
    r.present = true;
    if (std::holds_alternative<ProbeNodeOutput>(e)) {
      const auto [value, wide] = voice.node_output(resolved[i].row, resolved[i].index);
      r.value = value;
      r.wide = wide;
    } else {
      r.parameter = true;
      const NodeState& state = voice.nodes()[resolved[i].row];
      // Binary64 controls take precedence when the node has them, and wide tells the caller which
      // precision was read.
      if (state.wide_controls && resolved[i].index < state.wide_controls->size()) {
        r.value = (*state.wide_controls)[resolved[i].index];
        r.wide = true;
      } else if (resolved[i].index < state.controls.size()) {
        r.value = state.controls[resolved[i].index];
      }
      // A parameter reading has three parts: the control value held by the voice, the stored base,
      // and the effective value after macros. The first can differ from the last, since voices are
      // given the effective value as a target.
      r.base = row_value(parameter_values_[resolved[i].row], resolved[i].index);
      r.effective = row_value(effective_values_[resolved[i].row], resolved[i].index);
    }
  }
  result.note_id = view->identity;
  result.released = view->released;
  result.render_quality = static_cast<std::uint8_t>(std::min<int>(p.document.render_quality, 2));
  return result;
}

// Runs the full probe and then rounds the numbers to binary32; errors pass through unchanged.
std::expected<HostProbeResult, HostProbeError> ModularInstrument::probe_values_narrow(
    const HostProbeRequest& request) noexcept {
  auto result = probe_values(request);
  if (!result) return result;
  auto narrow = [](ParameterValue& v) {
    v = ParameterValue{std::visit([](auto x) { return static_cast<float>(x); }, v.value)};
  };
  for (HostProbeReading& r : result->readings) {
    // The field remains a double but holds only what a float can represent: 0.1 becomes about
    // 0.1000000015.
    r.value = static_cast<double>(static_cast<float>(r.value));
    narrow(r.base);
    narrow(r.effective);
  }
  return result;
}

}  // namespace synth
