/*
 * Implements the two plug-in interfaces in memory, so operations on them run without a real
 * plug-in, window or audio processor. FakeNattle keeps its own bypass and editor flags and counts
 * lifetimes and editor openings in a FakeNattleLog it holds by reference, so the log must outlive
 * the instance. FakeCompanions remembers one file per stem: open_for_stem sets it,
 * focus_if_current compares with it, and unload_stem or clear_all empties it. Tests steer and read
 * it through its public fields.
 */
#pragma once
// Stand-ins for the hosted plug-ins: a mix-bus insert that records its loads and
// editors, and a companion host that records what it was asked to do.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "state/model/hosted_plugins.h"

namespace tamblin::app::testing {

struct FakeNattleLog {
  // Rate and saved state of each load. FakeNattle does not write this; the code that creates the
  // instance adds the entry.
  std::vector<std::pair<std::uint32_t, std::optional<std::string>>> loads;
  int editors_opened = 0;
  // Goes up in the constructor and down in the destructor, so 1 after a reload shows that the
  // earlier instance was destroyed.
  int alive = 0;
};

class FakeNattle final : public MasterInsert {
 public:
  FakeNattle(FakeNattleLog& log, std::uint32_t rate, std::string state)
      : log_(log), rate_(rate), state_(std::move(state)) {
    ++log_.alive;
  }
  ~FakeNattle() override { --log_.alive; }
  std::uint32_t rate() const override { return rate_; }
  bool bypassed() const override { return bypassed_; }
  const std::string& state() const override { return state_; }
  std::expected<void, std::string> poll_state() override { return {}; }
  // Flips the flag first and names the state from the new value. The flag starts false whatever
  // state was passed in, so the first toggle gives "bypassed".
  std::expected<void, std::string> toggle_bypass() override {
    bypassed_ = !bypassed_;
    state_ = bypassed_ ? "bypassed" : "active";
    return {};
  }
  bool editor_shown() const override { return shown_; }
  // Drops the callback without calling it, and counts each call even if the editor is already
  // shown.
  std::expected<void, std::string> open_editor(float, std::function<void()>) override {
    shown_ = true;
    ++log_.editors_opened;
    return {};
  }
  void close_editor() override { shown_ = false; }
  ostrel::HostedEditorSurface* surface() override { return nullptr; }
  playback::InsertBox processor() override { return nullptr; }

 private:
  FakeNattleLog& log_;
  std::uint32_t rate_;
  std::string state_;
  bool bypassed_ = false;
  bool shown_ = false;
};

class FakeCompanions final : public CompanionPort {
 public:
  bool focus_if_current(StemKind stem, const std::filesystem::path& file) override {
    ++focus_calls;
    // A stem that holds nothing compares unequal to any path, so it is not current.
    return held[stem_index(stem)] == file;
  }
  std::expected<playback::InsertBox, std::string> open_for_stem(StemKind stem,
                                                                const std::filesystem::path& file,
                                                                std::optional<float>, std::uint32_t,
                                                                float) override {
    ++opens;
    // Comes after the count and before the file is stored: a failed open is counted but leaves the
    // held file as it was.
    if (fail) return std::unexpected(std::string("companion failed"));
    held[stem_index(stem)] = file;
    return playback::InsertBox{};
  }
  playback::InsertBox insert_for_stem(StemKind, std::uint32_t) override { return nullptr; }
  std::expected<void, std::string> hand_stem(StemKind stem, const std::filesystem::path& file,
                                             std::optional<float>) override {
    calls.push_back("hand " + std::to_string(stem_index(stem)) + " " + file.string());
    return {};
  }
  void close_editor(StemKind) override {}
  void unload_stem(StemKind stem) override {
    calls.push_back("unload " + std::to_string(stem_index(stem)));
    held[stem_index(stem)].reset();
  }
  // Empties the files only; the counters and the call list stay, and no call is recorded.
  void clear_all() override { held = {}; }
  void toggle_bypass(StemKind stem) override {
    calls.push_back("bypass " + std::to_string(stem_index(stem)));
  }
  bool bypassed(StemKind) override { return false; }
  ostrel::HostedEditorSurface* surface(StemKind) override { return nullptr; }
  std::string product_name(StemKind) override { return "Fake"; }

  std::array<std::optional<std::filesystem::path>, 6> held{};
  std::vector<std::string> calls;  // hand, unload and bypass, in order
  int opens = 0, focus_calls = 0;
  bool fail = false;
};

}  // namespace tamblin::app::testing
