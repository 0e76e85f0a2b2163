#pragma once
// Sets or unsets environment variables for one test and restores them after.

#include <cstdlib>
#include <filesystem>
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
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Points every folder the model lookup searches into `dir` and drops the
// explicit model paths; the runtime variable is left alone.
inline void isolate_model_lookup(ScopedEnv& env, const std::filesystem::path& dir) {
  env.set("GRUMBOLT_RESOURCES", (dir / "resources").string());
  env.set("XDG_DATA_HOME", (dir / "data-home").string());
  env.set("XDG_DATA_DIRS", (dir / "data-dirs").string());
  env.unset("GRUMBOLT_BASIC_PITCH_ONNX");
  env.unset("ORVATH_SOFTWARE_CREPE_ONNX");
}

}  // namespace grumbolt::test
