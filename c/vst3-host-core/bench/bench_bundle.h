#pragma once
// A bundle of the test plug-in in a fresh temporary folder, removed at the end.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "test_plugin/bundle.h"

struct BenchBundle {
  explicit BenchBundle(std::string_view config_json = {}) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "vst3-bench-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    bundle = test_plugin::make_bundle(folder, "Bench", config_json);
  }
  ~BenchBundle() { std::filesystem::remove_all(folder); }
  std::filesystem::path folder;
  test_plugin::TestBundle bundle;
};
