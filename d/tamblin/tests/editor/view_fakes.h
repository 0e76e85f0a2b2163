#pragma once
// Fakes for the editor view: the host's side (testing/plug_view_fakes.h: a plug frame
// with a run loop, a frame-surface descriptor) and an editor app that counts its calls.

#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "state/editor/editor_app.h"
#include "testing/plug_view_fakes.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace tamblin::editor::testing {

using namespace vst3::abi;

using testing_support::FakeFrame;
using testing_support::FakeSurface;

// An editor that draws a filled panel with a given cursor, records the toolkit events
// it saw and counts its calls. [editor thread, except the counters]
struct AppRecord {
  std::atomic<int> frames{0};
  std::atomic<int> gestures_ended{0};
  std::atomic<bool> repaint{false};
  std::atomic<int> cursor{0};  // a ui::CursorIcon
  std::mutex mutex;
  std::vector<ui::Event> events;
  std::string thread_name;
};

class RecordingApp final : public EditorApp {
 public:
  explicit RecordingApp(std::shared_ptr<AppRecord> record) : record_(std::move(record)) {}
  void sync_context(ui::Context&) override {}
  void update(ui::Ui& ui) override {
    ++record_->frames;
    ui.ctx().set_cursor_icon(static_cast<ui::CursorIcon>(record_->cursor.load()));
    std::lock_guard lock(record_->mutex);
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    record_->thread_name = name;
    const auto& events = ui.ctx().input().events;
    record_->events.insert(record_->events.end(), events.begin(), events.end());
  }
  void end_open_gesture() override { ++record_->gestures_ended; }
  bool needs_repaint() override { return record_->repaint.load(); }

 private:
  std::shared_ptr<AppRecord> record_;
};

}  // namespace tamblin::editor::testing
