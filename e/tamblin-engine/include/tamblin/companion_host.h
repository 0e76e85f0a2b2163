#pragma once
// The standalone program's companions: one of the suite's own plug-ins on each
// separated stem, processing it during playback, importing the stem's file through its
// state, and showing its editor inside the program's window (else in a window of its
// own). CompanionHost owns which plug-in serves which stem, the bundles found, one
// instance per stem, the open editors and their stacking order, the transport every
// insert reads and the per-stem status texts. It is used from the user-interface
// thread only; the inserts it hands out run on the audio thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "base/bounded_channel.h"
#include "tamblin/companion_insert.h"
#include "tamblin/stem_kind.h"
#include "vst3host/editor.h"
#include "vst3host/embedded_editor.h"
#include "vst3host/module_registry.h"
#include "vst3host/plugin_descriptor.h"
#include "vst3host/probe.h"
#include "vst3host/stem_handoff.h"

namespace tamblin {

// The five companions in their fixed order; a companion's display name is also its
// bundle's name ("<name>.vst3") and, in lower case, its product id.
enum class CompanionProduct : std::uint8_t { Ludmark, Zephyne, Grumbolt, Dovrel, Brisquel };
inline constexpr std::size_t kCompanionCount = 5;

std::string_view companion_name(CompanionProduct product) noexcept;
// Guitar and other share Brisquel (each stem gets its own instance).
CompanionProduct companion_for_stem(StemKind stem) noexcept;
// The companion a probed class belongs to: its product id, else its trimmed class name,
// compared with the names in ASCII case-insensitively; nothing when none matches.
std::optional<CompanionProduct> match_companion(const vst3host::PluginDescriptor& cls);

inline constexpr std::string_view kHostName = "Tamblin";
inline constexpr std::string_view kNotLoadedForStem =
    "Companion plugin is not loaded for this stem";

// What discovery needs: how bundles are probed and where they are looked for.
struct CompanionDiscovery {
  vst3host::ProbeConfig probe;
  // Searched first: "plugins" beside the program unless another folder is given.
  std::optional<std::filesystem::path> plugins_folder;
  std::vector<std::filesystem::path> system_roots;  // searched unless all five were found
  // This program probing itself (/proc/self/exe, 8 s per bundle), "plugins" beside it,
  // then the system's VST3 folders.
  static CompanionDiscovery for_program();
};

// The companions found, by product.
using DiscoveredCompanions = std::array<std::optional<vst3host::PluginDescriptor>, kCompanionCount>;

// The bundle search: the five bundles in the plugins folder, probed and matched; when
// not all five were found, every bundle under the system roots too (earlier finds win).
// [any thread, blocking while probe children run]
DiscoveredCompanions find_companions(const CompanionDiscovery& discovery);

// What the user interface draws for one stem.
struct CompanionSlotState {
  std::optional<std::filesystem::path> handed_path;  // none unless loaded
  std::optional<std::string> status_text;            // the slot's hand-off error, else the stem's
  bool available = false;
  bool scan_pending = false;
  bool loaded = false;
  bool editor_open = false;
  bool bypassed = false;
  std::uint8_t product = 0;
  std::uint8_t stem = 0;
  friend bool operator==(const CompanionSlotState&, const CompanionSlotState&) = default;
};

// An embedded editor still open, for the user interface to draw.
struct EmbeddedCompanionEditor {
  StemKind stem;
  CompanionProduct product;
  std::shared_ptr<CompanionBypass> bypassed;
  std::shared_ptr<vst3host::EmbeddedEditor> editor;
};

class CompanionHost {
 public:
  // No discovery request: bundles are found only through set_discovery. `repaint` is
  // the main window's repaint request, handed to embedded editors and to the scan.
  // [ui thread]
  explicit CompanionHost(vst3host::RepaintCallback repaint);
  // Shuts down. [ui thread]
  ~CompanionHost();
  CompanionHost(const CompanionHost&) = delete;
  CompanionHost& operator=(const CompanionHost&) = delete;

  // Enables on-demand discovery (and start_scan). [ui thread]
  void set_discovery(CompanionDiscovery discovery);

  // Takes a finished scan's result and forgets editors the user closed. Every other
  // operation starts with it. [ui thread]
  void tick();
  // Loads the stem's companion when needed, hands it the stem file, opens or raises its
  // editor and returns a new insert at the output rate (clamped to 8000..384000).
  // [ui thread]
  std::expected<std::unique_ptr<CompanionInsert>, std::string> open_for_stem(
      StemKind stem, const std::optional<std::filesystem::path>& stem_path,
      std::optional<float> tempo_bpm, std::uint32_t sample_rate, float ui_scale);
  // True (and the editor raised) when the stem is loaded, its editor is open and the
  // path, if given, is the one handed over. [ui thread]
  bool focus_if_current(StemKind stem, const std::optional<std::filesystem::path>& stem_path);
  // A new insert for a loaded stem, editors untouched. [ui thread]
  std::unique_ptr<CompanionInsert> insert_for_stem(StemKind stem, std::uint32_t sample_rate);
  // Hands a (new) stem file to the loaded companion. [ui thread]
  std::expected<void, std::string> hand_stem(StemKind stem, const std::filesystem::path& stem_path,
                                             std::optional<float> tempo_bpm);
  void close_editor(StemKind stem);
  // Closes the editor, clears slot and status and releases the instance on a thread of
  // its own. The caller clears the stem's insert. [ui thread]
  void unload_stem(StemKind stem);
  // Every editor closed, every slot and status cleared, the instances released on one
  // thread. [ui thread]
  void clear_all();
  // Closes every editor, releases every instance here and now and waits (bounded) for
  // the release and scan threads. Also run by the destructor. [ui thread]
  void shutdown();

  std::vector<EmbeddedCompanionEditor> embedded_editors() const;
  std::optional<EmbeddedCompanionEditor> top_embedded_editor() const;
  const std::vector<StemKind>& editor_order() const noexcept { return editor_order_; }

  // Publishes the session's transport for the inserts: tempo finite and at least 20
  // capped at 320, else 120; speed finite above 0.1 within 0.25..2.5, else 1.0;
  // position in quarter notes at that tempo; rate within 8000..384000. [ui thread]
  void update_transport(bool playing, double position_ms, double tempo, double speed,
                        std::uint32_t sample_rate);
  const std::shared_ptr<CompanionTransport>& transport() const noexcept { return transport_; }

  // Starts "tamblin-companion-scan" unless one is pending or no discovery is set.
  // [ui thread]
  void start_scan();
  bool scan_pending() const noexcept { return scan_.has_value(); }

  std::array<CompanionSlotState, 6> slot_states() const;
  CompanionSlotState slot_state(StemKind stem, bool scan_pending) const;
  // The stem's shared bypass flag; nothing when no companion is loaded. [ui thread]
  std::shared_ptr<CompanionBypass> bypass_flag(StemKind stem) const;

 private:
  struct Slot {
    vst3host::PluginDescriptor descriptor;
    vst3host::SharedPlugin plugin;
    vst3host::StemHandOff handoff;
    std::shared_ptr<CompanionBypass> bypassed = std::make_shared<CompanionBypass>(false);
    CompanionProduct product;
  };
  using Editor = std::variant<std::monostate, std::shared_ptr<vst3host::EmbeddedEditor>,
                              std::unique_ptr<vst3host::EditorThread>>;
  struct Scan {
    base::Receiver<DiscoveredCompanions> result;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;  // set as the thread's last act
  };
  // A thread releasing instances; done is set as its last act.
  struct Release {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  static bool editor_open(const Editor& editor) noexcept;
  void drop_editor(std::size_t stem) noexcept;
  void raise(StemKind stem);
  void release_in_background(std::vector<std::unique_ptr<Slot>> slots, const char* name);
  void reap_releases(std::chrono::milliseconds bound);
  std::unique_ptr<CompanionInsert> make_insert(Slot& slot, std::uint32_t sample_rate) const;
  std::expected<void, std::string> load_slot(StemKind stem, CompanionProduct product,
                                             std::uint32_t rate);
  std::optional<std::string> open_editor(StemKind stem, float ui_scale);

  vst3host::RepaintCallback repaint_;
  std::array<Editor, 6> editors_{};
  std::optional<Scan> scan_;
  std::vector<StemKind> editor_order_;
  std::optional<CompanionDiscovery> discovery_;
  std::array<std::unique_ptr<Slot>, 6> slots_{};
  std::array<std::optional<std::string>, 6> stem_status_{};
  DiscoveredCompanions discovered_{};
  std::shared_ptr<CompanionTransport> transport_ = std::make_shared<CompanionTransport>();
  vst3host::ModuleHandleCache modules_;
  std::vector<Release> releases_;
};

}  // namespace tamblin
