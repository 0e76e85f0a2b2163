#include "ostrel/hosting/picker_threads.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/program_path.h"
#include "base/thread_name.h"
#include "ostrel/hosting/file_dialog.h"

namespace ostrel {
namespace {

struct Picker {
  std::thread thread;
  std::shared_ptr<FileDialog> dialog;
  bool done = false;  // under Registry::mutex
};

struct Registry {
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<std::unique_ptr<Picker>> pickers;  // under mutex
};

// Never destroyed: a thread still registered at exit must not meet a destructor.
// It lives in static storage rather than on the heap, so that a module unloaded
// after its pickers were joined leaves nothing allocated behind.
Registry& registry() {
  alignas(Registry) static std::byte storage[sizeof(Registry)];
  static Registry* const instance = new (storage) Registry;
  return *instance;
}

// Joins the finished threads; the caller holds the lock, so no thread can finish
// into a destroyed entry.
std::vector<std::thread> take_finished(Registry& r) {
  std::vector<std::thread> finished;
  std::erase_if(r.pickers, [&](const std::unique_ptr<Picker>& p) {
    if (!p->done) return false;
    finished.push_back(std::move(p->thread));
    return true;
  });
  return finished;
}

void join_all(std::vector<std::thread>& threads) {
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
}

void end_and_join(std::chrono::milliseconds bound) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  for (const auto& p : r.pickers)
    if (!p->done && p->dialog) p->dialog->cancel_pending();
  r.finished.wait_for(lock, bound, [&] {
    return std::all_of(r.pickers.begin(), r.pickers.end(),
                       [](const std::unique_ptr<Picker>& p) { return p->done; });
  });
  std::vector<std::thread> finished = take_finished(r);
  if (r.pickers.empty()) {
    // The module may be unloaded next: give back the list's room too.
    std::vector<std::unique_ptr<Picker>>().swap(r.pickers);
  } else {
    // Still showing a dialog that ignored the cancel: its code must stay mapped.
    (void)base::keep_module_loaded(reinterpret_cast<const void*>(&end_picker_threads));
    for (auto& p : r.pickers)
      if (p->thread.joinable()) p->thread.detach();
    // The entries stay: the detached threads still write their done flags.
  }
  lock.unlock();
  join_all(finished);
}

}  // namespace

bool start_picker_thread(std::string_view name, std::shared_ptr<FileDialog> dialog,
                         std::function<void()> body) {
  Registry& r = registry();
  std::vector<std::thread> finished;
  std::unique_lock lock(r.mutex);
  finished = take_finished(r);
  auto picker = std::make_unique<Picker>();
  Picker* entry = picker.get();
  entry->dialog = std::move(dialog);
  try {
    r.pickers.reserve(r.pickers.size() + 1);
    entry->thread = std::thread([entry, name = std::string(name), body = std::move(body)] {
      base::set_current_thread_name(name);
      try {
        body();
      } catch (...) {
        // A failed pick opens nothing; the editor sees no change.
      }
      Registry& reg = registry();
      std::lock_guard done_lock(reg.mutex);
      entry->done = true;
      reg.finished.notify_all();
    });
  } catch (...) {
    lock.unlock();
    join_all(finished);
    return false;
  }
  r.pickers.push_back(std::move(picker));
  lock.unlock();
  join_all(finished);
  return true;
}

void end_picker_threads(std::chrono::milliseconds bound) noexcept {
  try {
    end_and_join(bound);
  } catch (...) {
    // Only the mutex can fail here; nothing else is left to do then.
  }
}

std::size_t picker_thread_count() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.pickers.size();
}

}  // namespace ostrel
