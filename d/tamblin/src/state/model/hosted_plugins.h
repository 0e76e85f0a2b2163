#pragma once
// The hosted plug-ins of the standalone program: the one master insert (the mix-bus
// plug-in after the stem mix) and the six stems' companion plug-ins. The operations
// keep three things in step: the plug-in instances, the processors in the playback
// renderer and the floating editor windows. Every failure ends as the status message.
// The application model owns one HostedPlugins and reaches the engine through the
// ports below (tests use fakes).
//
// [ui thread]

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel/hosted/window.h"
#include "playback/insert_processor.h"
#include "tamblin/practice_session.h"
#include "tamblin/stem_kind.h"

namespace tamblin {
class CompanionHost;
}

namespace tamblin::app {

// One loaded master insert; destroying it drops the instance (its editor closed).
class MasterInsert {
 public:
  virtual ~MasterInsert() = default;
  virtual std::uint32_t rate() const = 0;
  virtual bool bypassed() const = 0;
  virtual const std::string& state() const = 0;  // the state text the session saves
  // Takes the state again when the plug-in reports a change since the last look.
  virtual std::expected<void, std::string> poll_state() = 0;
  virtual std::expected<void, std::string> toggle_bypass() = 0;
  virtual bool editor_shown() const = 0;
  virtual std::expected<void, std::string> open_editor(float scale,
                                                       std::function<void()> repaint) = 0;
  virtual void close_editor() = 0;
  // The editor window's surface while the editor is shown, else null.
  virtual ostrel::HostedEditorSurface* surface() = 0;
  // A processor for the renderer, sharing this instance.
  virtual playback::InsertBox processor() = 0;
};

using MasterInsertLoader = std::function<std::expected<std::unique_ptr<MasterInsert>, std::string>(
    std::uint32_t rate, const std::optional<std::string>& saved_state)>;
// "Nattle.vst3" beside the program, its editor embedded in the main window.
MasterInsertLoader vst3_master_insert_loader();

// The companion host as the operations use it.
class CompanionPort {
 public:
  virtual ~CompanionPort() = default;
  // True (and the editor raised) when the stem's companion holds this file and its
  // editor is open.
  virtual bool focus_if_current(StemKind stem, const std::filesystem::path& file) = 0;
  virtual std::expected<playback::InsertBox, std::string> open_for_stem(
      StemKind stem, const std::filesystem::path& file, std::optional<float> tempo,
      std::uint32_t rate, float ui_scale) = 0;
  // A new insert for a loaded stem; null when none is loaded.
  virtual playback::InsertBox insert_for_stem(StemKind stem, std::uint32_t rate) = 0;
  virtual std::expected<void, std::string> hand_stem(StemKind stem,
                                                     const std::filesystem::path& file,
                                                     std::optional<float> tempo) = 0;
  virtual void close_editor(StemKind stem) = 0;
  virtual void unload_stem(StemKind stem) = 0;
  virtual void clear_all() = 0;
  virtual void toggle_bypass(StemKind stem) = 0;
  virtual bool bypassed(StemKind stem) = 0;
  // The stem's editor window surface while its embedded editor is open, else null.
  virtual ostrel::HostedEditorSurface* surface(StemKind stem) = 0;
  // The product name of the stem's companion.
  virtual std::string product_name(StemKind stem) = 0;
};
std::unique_ptr<CompanionPort> companion_port(CompanionHost& host);

// What the loaded playback source is after making sure of it.
struct SourceRate {
  std::uint32_t output_rate = 0;
  bool loaded_now = false;  // a fresh load (the renderer lost its inserts)
};

// What the operations reach of the rest of the model.
struct HostedPluginModel {
  // Audio or an audio path is loaded.
  std::function<bool()> audio_loaded;
  // Loads the playback source as play would, without starting; none when that failed.
  std::function<std::optional<SourceRate>()> ensure_source;
  // Makes the stems the playback source; the rate, or the failure's text.
  std::function<std::expected<SourceRate, std::string>()> ensure_stem_source;
  // Installs (null: clears) the renderer's master insert; its refusal as text.
  std::function<std::optional<std::string>(playback::InsertBox)> install_master;
  std::function<void(std::uint8_t, playback::InsertBox)> set_stem_insert;
  std::function<void(std::vector<std::pair<std::uint8_t, playback::InsertBox>>)> set_stem_inserts;
  std::function<void()> edited;
  std::function<void(std::optional<std::string>)> set_status;
  std::function<void()> repaint;
  // A catalog text in the current language.
  std::function<std::string(std::string_view)> text;
};

inline constexpr std::uint8_t kNoFocusedCompanion = 6;
// Offsets of new companion windows, taken in turn.
inline constexpr std::array<ui::Vec2, 6> kCompanionCascade{{{0.0f, 0.0f},
                                                            {48.0f, 34.0f},
                                                            {-48.0f, -28.0f},
                                                            {92.0f, 62.0f},
                                                            {-92.0f, 34.0f},
                                                            {24.0f, -48.0f}}};

class HostedPlugins {
 public:
  HostedPlugins(HostedPluginModel model, MasterInsertLoader loader,
                std::unique_ptr<CompanionPort> companions);

  // ----- master insert -----
  void open_master_insert(PracticeSession& session, float ui_scale);
  void show_master_editor(float ui_scale);
  void close_master_window(PracticeSession& session);
  // Every frame: the insert's new state becomes the session's saved master state.
  void poll_master_state(PracticeSession& session);
  void toggle_master_bypass(PracticeSession& session);
  void remove_master_insert(PracticeSession& session);
  // After the output changed (or the renderer was rebuilt): the same insert when the
  // rate is its own, else a new one at the new rate from the saved state.
  void reinsert_master(const PracticeSession& session, std::uint32_t output_rate, float ui_scale);
  // On exit and before opening audio or a project.
  void drop_master_insert();
  // A project just opened with a saved master state: loads the insert from it (at the
  // song's rate, 48000 without one; playing later moves it to the output's rate) and
  // installs it, its editor closed. A failure is the master error message.
  void restore_master_insert(const PracticeSession& session);

  // ----- companions -----
  void open_companion(StemKind stem, const PracticeSession& session, float ui_scale);
  void close_companion_window(StemKind stem);
  void bypass_companion(StemKind stem);
  void unload_companion(StemKind stem);
  void resend_companion(StemKind stem, const PracticeSession& session);
  void reset_companions();

  // ----- windows -----
  // Draws the open windows: companions, then the master window. Answers whether the
  // master window's play or pause button was used.
  bool show_windows(ui::Context& ctx, PracticeSession& session);

  // ----- reading -----
  const MasterInsert* master() const noexcept { return master_.get(); }
  bool master_window_open() const noexcept { return master_window_open_; }
  bool companion_window_open(StemKind stem) const noexcept {
    return companion_open_[stem_index(stem)];
  }
  ui::Vec2 companion_offset(StemKind stem) const noexcept {
    return companion_offset_[stem_index(stem)];
  }
  std::uint8_t focused_companion() const noexcept { return focused_; }
  std::uint32_t cascade_counter() const noexcept { return cascade_; }

 private:
  std::string text(std::string_view key) const;
  void master_failed(std::string_view error);
  // A new insert at `rate` from the session's saved state; null after a failure,
  // which is reported.
  std::unique_ptr<MasterInsert> load_master(std::uint32_t rate, const PracticeSession& session);
  void take_master_state(PracticeSession& session);
  void install_master_processor();
  void drop_companion_window(std::size_t stem);

  HostedPluginModel model_;
  MasterInsertLoader loader_;
  std::unique_ptr<CompanionPort> companions_;

  std::unique_ptr<MasterInsert> master_;
  bool master_fresh_ = false;  // loaded, its state not taken yet
  bool master_window_open_ = false;
  ostrel::HostedWindowSlot master_slot_;
  bool master_slot_reset_ = false;

  std::array<bool, 6> companion_open_{};
  std::array<ui::Vec2, 6> companion_offset_{};
  std::array<ostrel::HostedWindowSlot, 6> companion_slots_{};
  std::array<bool, 6> companion_slot_reset_{};
  std::uint32_t cascade_ = 0;
  std::uint8_t focused_ = kNoFocusedCompanion;
};

}  // namespace tamblin::app
