/*
 * Shares the program, the monitor word and the preview patch between threads through atomics,
 * without locks. The program and the preview each carry a version that is even at rest and odd
 * during a write; readers copy the data, then check that the version has not moved. The mailbox
 * may have several writers, which compete for the odd version by compare-exchange. The preview has
 * one writer, the attached EditorLink, so plain stores are enough there. attach_editor grants one
 * link at a time, and destroying it frees the place.
 */
#include "nattle/realtime/shared_mix_state.h"

#include <bit>
#include <thread>

namespace nattle {
namespace {

using fx::mixbus::kPatchParams;
using fx::mixbus::Patch;

// Takes the place of a missing preset in its 8 bits, so presets 0 to 254 survive the round trip.
constexpr std::uint64_t kNoPreset = 255;

std::uint64_t preset_bits(const std::optional<std::uint8_t>& preset) {
  return preset ? *preset : kNoPreset;
}

// Uses the low 8 bits only, so callers can pass the shifted header without masking it.
std::optional<std::uint8_t> preset_from(std::uint64_t bits) {
  const auto v = std::uint8_t(bits & 0xFF);
  if (v == kNoPreset) return std::nullopt;
  return v;
}

bool even(std::uint64_t v) {
  return (v & 1) == 0;
}

}  // namespace

ProgramMailbox::ProgramMailbox(const Program& program) noexcept {
  version_.store(std::uint64_t(-1), std::memory_order_relaxed);  // odd while filled
  write(std::uint64_t(-2), program);                             // ends at version 0
}

// Precondition: the caller has already made version_ odd, and v is the even version before that.
// Ends at v + 2.
void ProgramMailbox::write(std::uint64_t v, const Program& program) noexcept {
  // The odd version must be visible before any slot changes.
  std::atomic_thread_fence(std::memory_order_release);
  // Bits 0-31 hold the morph, bit 32 the selection, 40-47 and 48-55 the two presets. Morph 1.0
  // with B selected, preset 3 and no preset gives 0x00FF03013F800000.
  const std::uint64_t header = std::uint64_t(std::bit_cast<std::uint32_t>(program.morph)) |
                               (program.selected == Version::B ? 1ull << 32 : 0) |
                               preset_bits(program.scenes[0].preset) << 40 |
                               preset_bits(program.scenes[1].preset) << 48;
  header_.store(header, std::memory_order_relaxed);
  for (unsigned id = 0; id < kPatchParams; ++id) {
    const std::uint64_t a = std::bit_cast<std::uint32_t>(program.scenes[0].patch.param(id));
    const std::uint64_t b = std::bit_cast<std::uint32_t>(program.scenes[1].patch.param(id));
    // The first scene's value goes in the low half and the second's in the high half; read splits
    // them the same way.
    slots_[id].store(a | b << 32, std::memory_order_relaxed);
  }
  // Release ordering: a reader that acquires the new even version also sees all slots written
  // above.
  version_.store(v + 2, std::memory_order_release);
}

// Never waits: gives nothing when a write is in progress or overlapped the copy.
std::optional<ProgramMailbox::Read> ProgramMailbox::read() const noexcept {
  const std::uint64_t v = version_.load(std::memory_order_acquire);
  if (!even(v)) return std::nullopt;
  Read r{
      Program{
          0.0f, {Scene{Patch::default_patch(), {}}, Scene{Patch::default_patch(), {}}}, Version::A},
      v};
  for (unsigned id = 0; id < kPatchParams; ++id) {
    const std::uint64_t slot = slots_[id].load(std::memory_order_relaxed);
    r.program.scenes[0].patch.set_param(id, std::bit_cast<float>(std::uint32_t(slot)));
    r.program.scenes[1].patch.set_param(id, std::bit_cast<float>(std::uint32_t(slot >> 32)));
  }
  const std::uint64_t header = header_.load(std::memory_order_relaxed);
  // Keeps the relaxed loads above from moving past the second version check. Without it a mix of
  // two programs could pass as one.
  std::atomic_thread_fence(std::memory_order_acquire);
  if (version_.load(std::memory_order_relaxed) != v) return std::nullopt;
  r.program.morph = std::bit_cast<float>(std::uint32_t(header));
  r.program.selected = (header >> 32 & 1) != 0 ? Version::B : Version::A;
  r.program.scenes[0].preset = preset_from(header >> 40);
  r.program.scenes[1].preset = preset_from(header >> 48);
  return r;
}

ProgramMailbox::Read ProgramMailbox::read_blocking() const noexcept {
  for (;;) {
    if (auto r = read()) return *r;
    std::this_thread::yield();
  }
}

// Publishes only if the mailbox is still at the version the caller's program was based on, so a
// program published in between is not overwritten. It makes one attempt and never waits.
bool ProgramMailbox::try_publish(std::uint64_t expected, const Program& program) noexcept {
  if (!program.is_valid() || !even(expected)) return false;
  std::uint64_t v = expected;
  if (!version_.compare_exchange_strong(v, expected + 1, std::memory_order_acq_rel)) return false;
  write(expected, program);
  return true;
}

// Replaces whatever program is there, waiting for other writers; false means the program is
// invalid.
bool ProgramMailbox::publish(const Program& program) noexcept {
  for (;;) {
    if (!program.is_valid()) return false;
    std::uint64_t v = version_.load(std::memory_order_acquire);
    if (even(v) && version_.compare_exchange_strong(v, v + 1, std::memory_order_acq_rel)) {
      write(v, program);
      return true;
    }
    std::this_thread::yield();
  }
}

// Changes one value on top of the current program. The exchange expects the version that was read,
// so a concurrent change leads to a fresh attempt instead of being lost. After three failed
// attempts it gives up with false.
bool ProgramMailbox::set_plain_value(unsigned id, float plain) noexcept {
  if (!std::isfinite(plain)) return false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::optional<Read> r = read();
    if (!r) continue;
    Program changed = r->program;
    changed.set_plain_value(id, plain);
    // An edit with no effect succeeds without a new version, so readers have nothing to fetch
    // again.
    if (changed == r->program) return true;
    if (!changed.is_valid()) continue;
    std::uint64_t v = r->version;
    if (version_.compare_exchange_strong(v, v + 1, std::memory_order_acq_rel)) {
      write(r->version, changed);
      return true;
    }
  }
  return false;
}

SharedMixState::SharedMixState(const Program& program) noexcept : mailbox_(program) {}

std::optional<EditorLink> SharedMixState::attach_editor() noexcept {
  std::uint8_t free = 0;
  if (!editor_attached_.compare_exchange_strong(free, 1, std::memory_order_acq_rel))
    return std::nullopt;
  return EditorLink(*this);
}

// The patch counts only when stable is set. A stable result without a patch means that there is no
// preview.
SharedMixState::PreviewRead SharedMixState::read_preview() const noexcept {
  PreviewRead r;
  r.version = preview_version_.load(std::memory_order_acquire);
  if (!even(r.version)) return r;
  std::optional<Patch> patch;
  if (preview_present_.load(std::memory_order_relaxed) != 0) {
    patch = Patch::default_patch();
    for (unsigned id = 0; id < kPatchParams; ++id)
      patch->set_param(id,
                       std::bit_cast<float>(preview_values_[id].load(std::memory_order_relaxed)));
  }
  std::atomic_thread_fence(std::memory_order_acquire);
  if (preview_version_.load(std::memory_order_relaxed) != r.version) return r;
  r.stable = true;
  r.patch = patch;
  return r;
}

EditorLink::EditorLink(EditorLink&& other) noexcept
    : shared_(other.shared_), last_preview_(other.last_preview_) {
  // An emptied link does nothing when destroyed, so the editor's place is freed just once.
  other.shared_ = nullptr;
}

EditorLink::~EditorLink() {
  if (shared_ == nullptr) return;
  // The preview and monitor are cleared before the place is released. In the other order a new
  // editor could attach first and have its settings wiped.
  if (last_preview_) set_preview(std::nullopt);
  shared_->monitor_.store(0, std::memory_order_release);
  shared_->editor_attached_.store(0, std::memory_order_release);
}

void EditorLink::set_monitor(bool flag, unsigned mode) noexcept {
  // Flag in bit 0, mode above it: flag on with mode 2 stores 5. MixProcessor::prepare_block
  // ignores words of 8 and above as a mode.
  shared_->monitor_.store(std::uint32_t(flag) | mode << 1, std::memory_order_release);
}

void EditorLink::set_preview(const std::optional<fx::mixbus::Patch>& patch) noexcept {
  if (patch == last_preview_) return;
  SharedMixState& s = *shared_;
  const std::uint64_t v = s.preview_version_.load(std::memory_order_relaxed);
  s.preview_version_.store(v + 1, std::memory_order_relaxed);
  // Makes the odd version visible before any changed value, so that a reader seeing new values
  // fails its version check.
  std::atomic_thread_fence(std::memory_order_release);
  if (patch) {
    for (unsigned id = 0; id < kPatchParams; ++id)
      s.preview_values_[id].store(std::bit_cast<std::uint32_t>(patch->param(id)),
                                  std::memory_order_relaxed);
  }
  // Without a patch the old values stay in place, and this 0 tells read_preview to skip them.
  s.preview_present_.store(patch ? 1 : 0, std::memory_order_relaxed);
  s.preview_version_.store(v + 2, std::memory_order_release);
  last_preview_ = patch;
}

}  // namespace nattle
