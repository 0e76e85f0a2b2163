#pragma once
// Starting an engine worker thread whose name is set before the starter goes on,
// so that the name is visible for as long as the thread's handle lives.

#include <future>
#include <string_view>
#include <thread>
#include <utility>

#include "base/thread_name.h"

namespace nattle {

// Throws std::system_error when the thread cannot be started. [ui thread]
template <class Body>
std::thread start_named_thread(std::string_view name, Body body) {
  std::promise<void> named;
  auto named_future = named.get_future();
  std::thread thread([name, body = std::move(body), named = std::move(named)]() mutable {
    base::set_current_thread_name(name);
    named.set_value();
    body();
  });
  named_future.wait();
  return thread;
}

}  // namespace nattle
