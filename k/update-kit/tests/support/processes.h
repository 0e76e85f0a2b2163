#pragma once
// The processes a test started, found by a mark in their environment: every program a
// child starts inherits it, also one left running in the background, so a test knows
// when all of them have ended (or seen one at a step) instead of sleeping and hoping.
// This process's own entry shows its first environment only, never a mark set later.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace update_test {

// The names (comm) of the processes whose environment holds `entry` ("NAME=value").
inline std::vector<std::string> processes_with(std::string_view entry) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream environment(process.path() / "environ", std::ios::binary);
    bool found = false;
    for (std::string item; !found && std::getline(environment, item, '\0');) found = item == entry;
    if (!found) continue;
    std::string name;
    std::getline(std::ifstream(process.path() / "comm"), name);
    names.push_back(name);
  }
  return names;
}

// Polls (up to `limit`) until `done` holds; whether it did.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace update_test
