#pragma once
// Fakes of the editor's surroundings: a configuration folder of its own, a host that
// records every gesture and request, a component handler that records its calls,
// and a scripted file dialog.

#include <fmt/format.h>
#include <pthread.h>

#include <array>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "state/editor/editor_host.h"
#include "state/editor/file_pickers.h"
#include "testing/temp_dir.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/edit_controller.h"

namespace tamblin::editor::testing {

// XDG_CONFIG_HOME pointed at a fresh folder for the life of the object, so that no
// test reads or writes the user's settings, and the locale variables cleared, so that
// an editor without a stored language starts in English wherever the tests run.
class ConfigHome {
 public:
  ConfigHome() {
    for (std::size_t i = 0; i < kVariables.size(); ++i)
      if (const char* old = std::getenv(kVariables[i])) saved_[i] = old;
    ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    for (std::size_t i = 1; i < kVariables.size(); ++i) ::unsetenv(kVariables[i]);
  }
  ~ConfigHome() {
    for (std::size_t i = 0; i < kVariables.size(); ++i) {
      if (saved_[i]) {
        ::setenv(kVariables[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(kVariables[i]);
      }
    }
  }
  std::filesystem::path settings_file() const {
    return dir_.path() / "orvath-software" / "tamblin" / "settings.json";
  }
  void write_settings(const std::string& bytes) const {
    std::filesystem::create_directories(settings_file().parent_path());
    std::ofstream(settings_file(), std::ios::binary) << bytes;
  }
  std::optional<std::string> read_settings() const {
    std::ifstream in(settings_file(), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

 private:
  static constexpr std::array<const char*, 5> kVariables = {"XDG_CONFIG_HOME", "LANGUAGE", "LC_ALL",
                                                            "LC_MESSAGES", "LANG"};
  testing_support::TempDir dir_;
  std::array<std::optional<std::string>, kVariables.size()> saved_;
};

// Records the editor's calls as text: "begin 5", "perform 5 0.2", "end 5", and each
// request by its kind "send 7".
class FakeHost final : public EditorHost {
 public:
  EditorSnapshot next;  // what snapshot answers (with `generation` as revision)
  std::uint64_t generation = 1;
  bool advance_on_snapshot = false;  // every snapshot moves the generation
  std::vector<std::string> log;
  std::vector<EditorRequest> requests;

  EditorSnapshot snapshot() override {
    if (advance_on_snapshot) ++generation;
    EditorSnapshot s = next;
    s.revision = generation;
    return s;
  }
  std::uint64_t revision() override { return generation; }
  void begin_edit(std::uint16_t id) override { log.push_back(fmt::format("begin {}", id)); }
  void perform_edit(std::uint16_t id, float value) override {
    log.push_back(fmt::format("perform {} {}", id, value));
  }
  void end_edit(std::uint16_t id) override { log.push_back(fmt::format("end {}", id)); }
  void send(EditorRequest request) override {
    log.push_back(fmt::format("send {}", request.index()));
    requests.push_back(std::move(request));
  }
  std::string_view host_label() override { return "VST3"; }
};

// A host component handler that records "begin 5", "perform 5 0.2", "end 5".
class RecordingHandler final : public vst3::abi::ComObject<RecordingHandler, 1> {
  friend ComObject;

 public:
  static constexpr vst3::abi::FaceOf kInterfaceMap[] = {{vst3::abi::FUnknown::iid, 0},
                                                        {vst3::abi::IComponentHandler::iid, 0}};
  RecordingHandler() : ComObject({&kTable}) {}
  vst3::abi::tresult beginEdit(vst3::abi::ParamID id) {
    calls.push_back(fmt::format("begin {}", id));
    return vst3::abi::kResultOk;
  }
  vst3::abi::tresult performEdit(vst3::abi::ParamID id, vst3::abi::ParamValue value) {
    calls.push_back(fmt::format("perform {} {}", id, value));
    return vst3::abi::kResultOk;
  }
  vst3::abi::tresult endEdit(vst3::abi::ParamID id) {
    calls.push_back(fmt::format("end {}", id));
    return vst3::abi::kResultOk;
  }
  vst3::abi::tresult restartComponent(vst3::abi::int32) { return vst3::abi::kResultOk; }
  vst3::abi::IComponentHandler* handler() { return face_as<vst3::abi::IComponentHandler, 0>(); }

  std::vector<std::string> calls;

  static constexpr vst3::abi::IComponentHandlerVtbl kTable{
      unknown_slots<0>(), entry<0, &RecordingHandler::beginEdit>,
      entry<0, &RecordingHandler::performEdit>, entry<0, &RecordingHandler::endEdit>,
      entry<0, &RecordingHandler::restartComponent>};

 private:
  ~RecordingHandler() = default;
};

// A dialog that answers a given path (or a cancel) and records what it was shown.
// With `block` set it waits until cancel_pending before answering.
class FakeDialog final : public FileDialog {
 public:
  std::optional<std::filesystem::path> answer;
  bool block = false;

  std::optional<std::filesystem::path> open_file(std::string_view title,
                                                 std::span<const FileFilter> filters) override {
    return shown(title, filters, "");
  }
  std::optional<std::filesystem::path> save_file(std::string_view title,
                                                 std::span<const FileFilter> filters,
                                                 std::string_view suggested) override {
    return shown(title, filters, suggested);
  }
  void cancel_pending() override {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
  }

  struct Shown {
    std::string title;
    std::vector<std::string> filters;  // "name: ext ext …"
    std::string suggested;
    std::string thread_name;
  };
  std::vector<Shown> shown_dialogs() {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  bool cancelled() {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }
  // Waits until a dialog is being shown.
  void wait_until_shown() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !shown_.empty(); });
  }

 private:
  std::optional<std::filesystem::path> shown(std::string_view title,
                                             std::span<const FileFilter> filters,
                                             std::string_view suggested);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Shown> shown_;
  bool cancelled_ = false;
};

inline std::optional<std::filesystem::path> FakeDialog::shown(std::string_view title,
                                                              std::span<const FileFilter> filters,
                                                              std::string_view suggested) {
  Shown s{std::string(title), {}, std::string(suggested), {}};
  for (const FileFilter& f : filters) {
    std::string text = std::string(f.name) + ":";
    for (std::string_view e : f.extensions) text += " " + std::string(e);
    s.filters.push_back(text);
  }
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  s.thread_name = name;
  std::unique_lock lock(mutex_);
  shown_.push_back(std::move(s));
  changed_.notify_all();
  if (block) changed_.wait(lock, [&] { return cancelled_; });
  if (cancelled_) return std::nullopt;
  return answer;
}

}  // namespace tamblin::editor::testing
