/*
 * Keeps one hosted plug-in slot per stem, with its editor, file hand-off and bypass flag, and
 * makes the inserts that use the slot's plug-in. Discovery fills discovered_ either through a
 * background scan that tick() collects or through a search on the calling thread in open_for_stem;
 * load_slot builds a slot from the descriptor found, and open_editor gives it an editor. The
 * inserts share the slot's bypass flag and the one transport record that update_transport writes.
 * Slots leave through unload_stem or clear_all, which destroy them on a background thread, or
 * through shutdown, which destroys them on the caller's.
 */
#include "tamblin/companion_host.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <utility>

#include "base/thread_name.h"
#include "companions/transport_rules.h"
#include "vst3host/host_error.h"
#include "vst3host/hosted_plugin.h"

namespace tamblin {
namespace {

// How long shutting down waits for a release or scan thread before leaving it behind.
constexpr std::chrono::milliseconds kThreadBound{2000};

std::size_t index_of(StemKind stem) noexcept {
  return stem_index(stem);
}

std::string not_found_text(CompanionProduct product) {
  const std::string name(companion_name(product));
  return name + " plugin (" + name + ".vst3) not found alongside Tamblin or in system VST3 paths";
}

// Waits up to `bound` for `done`, then joins, or leaves the thread running on its own.
void finish_thread(std::thread& thread, const std::atomic<bool>& done,
                   std::chrono::milliseconds bound) {
  // join() and detach() both throw on a thread that is not joinable.
  if (!thread.joinable()) return;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  // std::thread has no timed join, so the flag is polled every millisecond; with a bound of 0 the
  // loop is skipped and the flag alone decides.
  while (!done.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (done.load(std::memory_order_acquire)) {
    thread.join();
  } else {
    // The detached thread must not need the host any more: the release and scan threads capture
    // their own copies and shared handles, never `this`.
    thread.detach();
  }
}

}  // namespace

CompanionHost::CompanionHost(vst3host::RepaintCallback repaint) : repaint_(std::move(repaint)) {}

CompanionHost::~CompanionHost() {
  shutdown();
}

// Without a discovery neither start_scan nor open_for_stem searches. A scan already running keeps
// the copy it started with.
void CompanionHost::set_discovery(CompanionDiscovery discovery) {
  discovery_ = std::move(discovery);
}

// An empty pointer counts as closed, just like an entry that holds no editor.
bool CompanionHost::editor_open(const Editor& editor) noexcept {
  if (const auto* embedded = std::get_if<std::shared_ptr<vst3host::EmbeddedEditor>>(&editor))
    return *embedded && (*embedded)->is_open();
  if (const auto* window = std::get_if<std::unique_ptr<vst3host::EditorThread>>(&editor))
    return *window && (*window)->running();
  return false;
}

// Shuts the editor down explicitly before letting go of it: embedded_editors() hands out shared
// handles, so clearing the entry alone could leave the editor open with another holder. An entry
// without an editor is accepted.
void CompanionHost::drop_editor(std::size_t stem) noexcept {
  Editor& editor = editors_[stem];
  if (auto* embedded = std::get_if<std::shared_ptr<vst3host::EmbeddedEditor>>(&editor)) {
    if (*embedded) (*embedded)->shutdown();
  } else if (auto* window = std::get_if<std::unique_ptr<vst3host::EditorThread>>(&editor)) {
    if (*window) (*window)->close();
  }
  editor = std::monostate{};
  std::erase(editor_order_, static_cast<StemKind>(stem));
}

// The last entry is the topmost editor. Erasing first keeps each stem in the list at most once.
void CompanionHost::raise(StemKind stem) {
  std::erase(editor_order_, stem);
  editor_order_.push_back(stem);
}

void CompanionHost::tick() {
  if (scan_) {
    auto result = scan_->result.try_recv();
    if (result) discovered_ = std::move(*result);
    // Closed without a result means the scan thread ended and delivered nothing; the scan is then
    // finished too. While the channel is merely empty, scan_ stays set and the next tick asks
    // again.
    if (result || result.error() == base::TryRecvError::Closed) {
      scan_->result.reset();
      // The result can arrive before the thread has called repaint and set its flag, hence a
      // bounded wait even here.
      finish_thread(scan_->thread, *scan_->done, kThreadBound);
      scan_.reset();
    }
  }
  // An editor can close by itself, so its entry is removed here rather than by the close itself.
  for (std::size_t stem = 0; stem < editors_.size(); ++stem) {
    if (std::holds_alternative<std::monostate>(editors_[stem])) continue;
    if (!editor_open(editors_[stem])) drop_editor(stem);
  }
  reap_releases(std::chrono::milliseconds(0));
}

// Requires discovered_ to hold the product, which open_for_stem checks. The slot is stored only
// after module and instance both succeeded, so a failure leaves it empty. The rate is configured
// once: reopening a loaded slot at another rate passes the new rate to the insert only.
std::expected<void, std::string> CompanionHost::load_slot(StemKind stem, CompanionProduct product,
                                                          std::uint32_t rate) {
  const vst3host::PluginDescriptor& descriptor = *discovered_[static_cast<std::size_t>(product)];
  const std::string name(companion_name(product));
  auto module = modules_.get_or_open(descriptor.bundle_path);
  if (!module) return std::unexpected("Failed to load " + name + ": " + to_string(module.error()));
  vst3host::ProcessConfig config;
  config.sample_rate = static_cast<double>(rate);
  config.max_block = kCompanionChunkFrames;
  auto instance = vst3host::HostedPlugin::create((*module)->shared(), descriptor,
                                                 std::string(kHostName), config);
  if (!instance)
    return std::unexpected("Failed to start " + name + ": " + to_string(instance.error()));
  slots_[index_of(stem)] =
      std::unique_ptr<Slot>(new Slot{descriptor,
                                     vst3host::SharedPlugin(std::move(*instance)),
                                     {},
                                     std::make_shared<CompanionBypass>(false),
                                     product});
  return {};
}

// Requires a loaded slot; returns the error text, or nothing on success. Tries an embedded editor
// first and falls back to a window on its own thread.
std::optional<std::string> CompanionHost::open_editor(StemKind stem, float ui_scale) {
  Slot& slot = *slots_[index_of(stem)];
  // A scale of 0.5 becomes 0.75, and 4 becomes 3.
  const float scale = std::clamp(ui_scale, 0.75f, 3.0f);
  Editor editor;
  vst3host::SharedPlugin copy = slot.plugin;
  if (auto embedded = vst3host::attach_embedded_editor(copy, scale, repaint_)) {
    editor = std::move(*embedded);
  } else {
    vst3host::NativeEditorOptions options;
    options.title = slot.descriptor.name + " \xC2\xB7 Tamblin";
    options.scale = scale;
    auto window = vst3host::spawn_editor_thread(slot.plugin, std::move(options));
    if (!window)
      return "Could not open " + slot.descriptor.name + " editor: " + to_string(window.error());
    editor = std::make_unique<vst3host::EditorThread>(std::move(*window));
  }
  // The old entry goes only once the new editor exists, so a failed attempt changes nothing.
  // drop_editor also takes the stem out of the order, so raise must come after it.
  drop_editor(index_of(stem));
  editors_[index_of(stem)] = std::move(editor);
  raise(stem);
  return std::nullopt;
}

std::expected<std::unique_ptr<CompanionInsert>, std::string> CompanionHost::open_for_stem(
    StemKind stem, const std::optional<std::filesystem::path>& stem_path,
    std::optional<float> tempo_bpm, std::uint32_t sample_rate, float ui_scale) {
  tick();
  const CompanionProduct product = companion_for_stem(stem);
  const auto c = static_cast<std::size_t>(product);
  if (!discovered_[c] && discovery_) {
    DiscoveredCompanions found = find_companions(*discovery_);
    // Fills only the gaps; descriptors found earlier stay as they are.
    for (std::size_t k = 0; k < kCompanionCount; ++k)
      if (!discovered_[k]) discovered_[k] = std::move(found[k]);
  }
  const std::size_t s = index_of(stem);
  if (!discovered_[c]) {
    // Kept as well as returned, so that slot_state can go on showing it after this call.
    stem_status_[s] = not_found_text(product);
    return std::unexpected(*stem_status_[s]);
  }
  const std::uint32_t rate = companion::clamp_rate(sample_rate);
  if (!slots_[s]) {
    if (auto loaded = load_slot(stem, product, rate); !loaded)
      return std::unexpected(std::move(loaded.error()));
  }
  stem_status_[s].reset();
  Slot& slot = *slots_[s];
  // The hand-off clears the last failure first, also when no file is given.
  slot.handoff.update(slot.plugin, stem_path.value_or(std::filesystem::path()), tempo_bpm,
                      stem_kind_name(stem));
  if (editor_open(editors_[s])) {
    raise(stem);
  } else if (auto failed = open_editor(stem, ui_scale)) {
    // The slot stays loaded without an editor, so insert_for_stem still works for this stem and a
    // later call retries only the editor.
    return std::unexpected(std::move(*failed));
  }
  return make_insert(slot, rate);
}

bool CompanionHost::focus_if_current(StemKind stem,
                                     const std::optional<std::filesystem::path>& stem_path) {
  tick();
  const std::size_t s = index_of(stem);
  if (!slots_[s] || !editor_open(editors_[s])) return false;
  // Without a path any delivered file will do; with one, the slot must have received exactly that
  // file.
  if (stem_path && slots_[s]->handoff.delivered() != *stem_path) return false;
  raise(stem);
  return true;
}

std::unique_ptr<CompanionInsert> CompanionHost::make_insert(Slot& slot,
                                                            std::uint32_t sample_rate) const {
  // The flag is shared, not copied: one change to it reaches every insert made from this slot.
  return std::make_unique<CompanionInsert>(slot.plugin, sample_rate, slot.bypassed, transport_);
}

std::unique_ptr<CompanionInsert> CompanionHost::insert_for_stem(StemKind stem,
                                                                std::uint32_t sample_rate) {
  tick();
  Slot* slot = slots_[index_of(stem)].get();
  if (!slot) return nullptr;
  return make_insert(*slot, sample_rate);
}

std::expected<void, std::string> CompanionHost::hand_stem(StemKind stem,
                                                          const std::filesystem::path& stem_path,
                                                          std::optional<float> tempo_bpm) {
  tick();
  Slot* slot = slots_[index_of(stem)].get();
  if (!slot) return std::unexpected(std::string(kNotLoadedForStem));
  auto handed = vst3host::hand_stem_to_companion(
      slot->plugin, vst3host::stem_import_record(stem_path, tempo_bpm, stem_kind_name(stem)));
  if (!handed) return handed;
  // Recorded only after success, so after a failure delivered() still names the earlier file.
  slot->handoff.handed_over(stem_path);
  return {};
}

void CompanionHost::close_editor(StemKind stem) {
  tick();
  drop_editor(index_of(stem));
}

// `name` is kept as a bare pointer and must outlive the thread; the callers pass string literals.
void CompanionHost::release_in_background(std::vector<std::unique_ptr<Slot>> slots,
                                          const char* name) {
  if (slots.empty()) return;
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([slots = std::move(slots), done, name]() mutable {
      base::set_current_thread_name(name);
      // Cleared by hand because the captured slots would otherwise be destroyed after the flag had
      // already reported the end.
      slots.clear();  // the last handles: instances torn down, modules released
      done->store(true, std::memory_order_release);
    });
    releases_.push_back({std::move(thread), std::move(done)});
  } catch (const std::system_error&) {
    // No thread: the slots went with the callable, here and now.
  }
}

// With a bound of 0 only finished threads are joined. A positive bound applies to each thread in
// turn: three stuck ones at 2000 ms take up to 6 s.
void CompanionHost::reap_releases(std::chrono::milliseconds bound) {
  for (Release& r : releases_) {
    if (bound.count() > 0 || r.done->load(std::memory_order_acquire))
      finish_thread(r.thread, *r.done, bound);
  }
  // Joined and detached threads are both no longer joinable; erasing one that still is would end
  // the program.
  std::erase_if(releases_, [](const Release& r) { return !r.thread.joinable(); });
}

void CompanionHost::unload_stem(StemKind stem) {
  tick();
  const std::size_t s = index_of(stem);
  drop_editor(s);
  stem_status_[s].reset();
  std::vector<std::unique_ptr<Slot>> slots;
  // The move empties the slot at once, so the stem can be loaded again while the old instance is
  // still being torn down.
  if (slots_[s]) slots.push_back(std::move(slots_[s]));
  release_in_background(std::move(slots), "tamblin-unload");
}

void CompanionHost::clear_all() {
  tick();
  for (std::size_t s = 0; s < editors_.size(); ++s) drop_editor(s);
  editor_order_.clear();
  std::vector<std::unique_ptr<Slot>> slots;
  for (auto& slot : slots_)
    if (slot) slots.push_back(std::move(slot));
  for (auto& status : stem_status_) status.reset();
  release_in_background(std::move(slots), "tamblin-clear");
}

// Also run by the destructor; a repeated call finds nothing left to do. Editors close before the
// slots whose plug-ins they show.
void CompanionHost::shutdown() {
  for (std::size_t s = 0; s < editors_.size(); ++s) drop_editor(s);
  editor_order_.clear();
  for (auto& slot : slots_) slot.reset();
  for (auto& status : stem_status_) status.reset();
  reap_releases(kThreadBound);
  if (scan_) {
    scan_->result.reset();  // a scan still running finds nobody to report to
    finish_thread(scan_->thread, *scan_->done, kThreadBound);
    scan_.reset();
  }
}

// Lists editors from the one raised longest ago to the topmost, leaving out those in their own
// window.
std::vector<EmbeddedCompanionEditor> CompanionHost::embedded_editors() const {
  std::vector<EmbeddedCompanionEditor> out;
  for (StemKind stem : editor_order_) {
    const std::size_t s = index_of(stem);
    const auto* embedded = std::get_if<std::shared_ptr<vst3host::EmbeddedEditor>>(&editors_[s]);
    if (!embedded || !*embedded || !(*embedded)->is_open() || !slots_[s]) continue;
    out.push_back({stem, slots_[s]->product, slots_[s]->bypassed, *embedded});
  }
  return out;
}

std::optional<EmbeddedCompanionEditor> CompanionHost::top_embedded_editor() const {
  auto all = embedded_editors();
  if (all.empty()) return std::nullopt;
  return std::move(all.back());
}

void CompanionHost::update_transport(bool playing, double position_ms, double tempo, double speed,
                                     std::uint32_t sample_rate) {
  const double t = companion::capped_base_tempo(tempo);
  const double f = companion::speed_factor(speed);
  transport_->tempo.store(t, std::memory_order_relaxed);
  transport_->speed.store(f, std::memory_order_relaxed);
  // Position in beats at the base tempo, without the speed factor: with t = 120 and 30000 ms it is
  // 120 / 60 * 30 = 60. Relaxed stores set no order between the fields, so a reader may see values
  // of two updates together.
  transport_->position.store(t / 60.0 * (position_ms / 1000.0), std::memory_order_relaxed);
  transport_->sample_rate.store(companion::clamp_rate(sample_rate), std::memory_order_relaxed);
  transport_->playing.store(playing, std::memory_order_relaxed);
}

void CompanionHost::start_scan() {
  if (scan_ || !discovery_) return;
  // Room for one result lets the thread deliver and finish without waiting for a tick.
  auto [sender, receiver] = base::make_bounded_channel<DiscoveredCompanions>(1);
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread(
        [discovery = *discovery_, repaint = repaint_, sender = std::move(sender), done]() mutable {
          base::set_current_thread_name("tamblin-companion-scan");
          // Repaint comes after the send, so a tick it brings about finds the result waiting.
          if (sender.send(find_companions(discovery)) && repaint) repaint();
          sender.reset();
          done->store(true, std::memory_order_release);
        });
    scan_ = Scan{std::move(receiver), std::move(thread), std::move(done)};
  } catch (const std::system_error&) {
    // No thread: the channel goes with it and nothing is pending.
  }
}

CompanionSlotState CompanionHost::slot_state(StemKind stem, bool scan_pending) const {
  const std::size_t s = index_of(stem);
  const CompanionProduct product = companion_for_stem(stem);
  CompanionSlotState state;
  state.product = static_cast<std::uint8_t>(product);
  state.stem = static_cast<std::uint8_t>(s);
  state.available = discovered_[static_cast<std::size_t>(product)].has_value();
  state.scan_pending = scan_pending;
  const Slot* slot = slots_[s].get();
  state.loaded = slot != nullptr;
  if (slot) {
    state.handed_path = slot->handoff.delivered();
    // A hand-off error takes precedence over the stem's own status text.
    if (!slot->handoff.error().empty()) state.status_text = slot->handoff.error();
    state.bypassed = slot->bypassed->load(std::memory_order_relaxed);
  }
  if (!state.status_text) state.status_text = stem_status_[s];
  state.editor_open = editor_open(editors_[s]);
  return state;
}

std::array<CompanionSlotState, 6> CompanionHost::slot_states() const {
  std::array<CompanionSlotState, 6> out;
  for (StemKind stem : kAllStemKinds) out[index_of(stem)] = slot_state(stem, scan_.has_value());
  return out;
}

// Null without a slot; otherwise the same flag that the slot's inserts hold.
std::shared_ptr<CompanionBypass> CompanionHost::bypass_flag(StemKind stem) const {
  const Slot* slot = slots_[index_of(stem)].get();
  return slot ? slot->bypassed : nullptr;
}

}  // namespace tamblin
