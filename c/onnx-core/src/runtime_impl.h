#pragma once

#include <string>

#include "onnx/session.h"
#include "ort_api.h"

namespace onnx {

struct Runtime::Impl {
  void* library = nullptr;  // dlopen handle, never closed
  ort::Functions api{};
  ort::OrtEnv* env = nullptr;
  ort::OrtMemoryInfo* cpu_memory = nullptr;  // describes caller-owned input buffers
  std::string version;

  // The message of a failed status, releasing it; empty for success (null).
  std::string take_error(ort::OrtStatus* status) const;
};

}  // namespace onnx
