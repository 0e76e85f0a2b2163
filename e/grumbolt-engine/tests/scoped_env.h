/*
 * Each change records the old state of the variable before touching it, and the destructor plays
 * these records back.
 */
#pragma once
// Sets or unsets environment variables for one test and restores them after.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace grumbolt::test {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    // Newest first, so that a variable changed twice ends at its oldest value: from 1, set to 2
    // and then 3, it goes back to 2 and then 1.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

  void set(const std::string& name, const std::string& value) {
    save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    save(name);
    ::unsetenv(name.c_str());
  }

 private:
  void save(const std::string& name) {
    const char* old = std::getenv(name.c_str());
    // Copied at once, since the change that follows may invalidate the pointer; nullopt keeps
    // unset apart from empty.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace grumbolt::test
