#pragma once
// Files the tests use: the generated test models, the fake runtime libraries
// built beside the tests, and the real runtime that scripts/setup fetches.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace onnx_test {

inline std::filesystem::path model_path(const std::string& name) {
  return std::filesystem::path(ONNX_CORE_TEST_MODELS_DIR) / name;
}

inline std::filesystem::path fake_runtime_ok() {
  return ONNX_CORE_FAKE_RUNTIME_OK;
}
inline std::filesystem::path fake_runtime_env_fails() {
  return ONNX_CORE_FAKE_RUNTIME_ENV_FAILS;
}
inline std::filesystem::path fake_runtime_throws_text() {
  return ONNX_CORE_FAKE_RUNTIME_THROWS_TEXT;
}
inline std::filesystem::path fake_runtime_throws_number() {
  return ONNX_CORE_FAKE_RUNTIME_THROWS_NUMBER;
}

// ORT_DYLIB_PATH when set (scripts/test-env sets it), else the resource folder
// of this checkout.
inline std::filesystem::path real_runtime_path() {
  if (const char* env = std::getenv("ORT_DYLIB_PATH"); env && *env) return env;
  return std::filesystem::path(ONNX_CORE_SOURCE_ROOT) / "resources/linux-x64/libonnxruntime.so.1";
}

// The tests that need the real runtime fail (never skip) when it is missing.
inline ::testing::AssertionResult real_runtime_present() {
  const auto path = real_runtime_path();
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "ONNX Runtime library missing at " << path.string()
                                       << ": run scripts/setup to fetch it";
}

inline std::vector<std::byte> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) bytes[i] = std::byte(chars[i]);
  return bytes;
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<std::byte>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace onnx_test
