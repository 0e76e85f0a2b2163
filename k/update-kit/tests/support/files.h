#pragma once
// Small file helpers of the updater's tests.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <thread>

#include "base/sha256.h"

namespace update_test {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates missing folders on the way.
inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string sha256_hex(const std::string& bytes) {
  return base::lower_hex(base::sha256(std::as_bytes(std::span(bytes.data(), bytes.size()))));
}

// Polls until `path` exists, for at most `limit`; whether it does.
inline bool wait_for_file(const std::filesystem::path& path,
                          std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto step = std::chrono::milliseconds(20);
  for (auto waited = std::chrono::milliseconds(0); waited < limit; waited += step) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(step);
  }
  return std::filesystem::exists(path);
}

}  // namespace update_test
