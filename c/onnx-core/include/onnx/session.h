#pragma once
// Model sessions on a bound ONNX Runtime: a builder for the session options,
// sessions created from a model file or from model bytes in memory, and runs
// with named float tensors that a CancelToken can interrupt. Errors are the
// runtime's own message texts; the model loaders wrap them.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pcm/cancel_token.h"

namespace onnx {

namespace ort {
struct OrtSessionOptions;
struct OrtSession;
}  // namespace ort

// A loaded ONNX Runtime library with its process-wide environment. Obtained
// from a RuntimeBinding; lives for the rest of the process.
class Runtime {
 public:
  struct Impl;
  explicit Runtime(std::unique_ptr<Impl> impl);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The library's own version text, e.g. "1.30.0". [any thread]
  std::string_view version() const noexcept;
  const Impl& impl() const noexcept { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

class Session;

// What a builder has set on its options so far. The runtime cannot read its
// options back, so this record is how callers (and tests) see what a session
// will run with.
struct SessionSettings {
  int intra_op_threads = 0;  // 0: the runtime's default
  int inter_op_threads = 0;  // 0: the runtime's default
  bool memory_pattern = true;
  bool cpu_arena = true;
  bool intra_op_spinning = true;
  int graph_optimization_level = -1;  // -1: the runtime's default
  friend bool operator==(const SessionSettings&, const SessionSettings&) = default;
};

// Session options being prepared; committing consumes the builder.
// [worker]
class SessionBuilder {
 public:
  static std::expected<SessionBuilder, std::string> create(const Runtime& runtime);
  SessionBuilder(SessionBuilder&& other) noexcept;
  SessionBuilder& operator=(SessionBuilder&& other) noexcept;
  ~SessionBuilder();

  // Threads one operator may use (the runtime's intra-op pool size).
  std::expected<void, std::string> set_intra_op_threads(int threads);
  // A runtime configuration entry ("key" = "value").
  std::expected<void, std::string> set_config_entry(const std::string& key,
                                                    const std::string& value);
  // Idle pool threads sleep instead of spinning ("session.intra_op.allow_spinning" = "0").
  std::expected<void, std::string> disable_intra_op_spinning();
  // Threads that run independent operators side by side (the inter-op pool size).
  std::expected<void, std::string> set_inter_op_threads(int threads);
  // No pre-planned memory layout across runs.
  std::expected<void, std::string> disable_memory_pattern();
  // The CPU execution provider allocates without its arena.
  std::expected<void, std::string> disable_cpu_arena();
  // Graph optimisation level as the runtime numbers it: 0 none, 1 basic,
  // 2 extended, 99 all; other values are refused by the runtime.
  std::expected<void, std::string> set_graph_optimization_level(int level);

  // Every option set so far (a failed setter changes nothing here).
  const SessionSettings& settings() const noexcept { return settings_; }

  // The runtime reads the model file itself.
  std::expected<Session, std::string> commit_from_file(const std::filesystem::path& path) &&;
  // The runtime parses the bytes; they need not outlive the call.
  std::expected<Session, std::string> commit_from_memory(std::span<const std::byte> model) &&;

 private:
  SessionBuilder(const Runtime* runtime, ort::OrtSessionOptions* options)
      : runtime_(runtime), options_(options) {}
  void release() noexcept;

  const Runtime* runtime_ = nullptr;
  ort::OrtSessionOptions* options_ = nullptr;
  SessionSettings settings_;
};

// An input viewed in place: `values` (32-bit floats) holds the product of `shape`
// elements in row-major order; an input given `i64_values` instead is a 64-bit
// integer tensor.
struct InputTensor {
  std::string name;
  std::vector<std::int64_t> shape;
  std::span<const float> values;
  std::span<const std::int64_t> i64_values = {};
};

enum class ElementType { Float32, Float64 };

// One output, copied out of the runtime.
struct OutputTensor {
  std::string name;
  ElementType element_type = ElementType::Float32;
  std::vector<std::int64_t> shape;
  std::vector<float> f32;   // filled when element_type is Float32
  std::vector<double> f64;  // filled when element_type is Float64
};

struct RunError {
  // Where the call stopped: its input tensors or run options could not be made
  // (the model never ran), the model run failed, or the run succeeded but an
  // output could not be read back (not a float tensor, or not readable from the
  // CPU). Callers word each differently.
  enum class Stage { Inputs, Run, Outputs };

  // The token was cancelled by the time the run ended (whatever the run
  // returned); callers report their own cancelled case.
  bool cancelled = false;
  Stage stage = Stage::Run;
  std::string message;  // the runtime's or the tensor check's text
};

class Session {
 public:
  Session(Session&& other) noexcept;
  Session& operator=(Session&& other) noexcept;
  ~Session();

  // Runs the model on `inputs` and returns the outputs named in `output_names`,
  // in that order. A cancellation of `cancel` during the run asks the runtime to
  // terminate it; when the token is cancelled at any point before the run ends
  // the result is a cancelled RunError. Several threads may run one session.
  // [worker]
  std::expected<std::vector<OutputTensor>, RunError> run(
      std::span<const InputTensor> inputs, std::span<const std::string> output_names,
      const pcm::CancelToken* cancel = nullptr) const;

  // The model's input and output names, in the model's order. [worker]
  std::expected<std::vector<std::string>, std::string> input_names() const;
  std::expected<std::vector<std::string>, std::string> output_names() const;

 private:
  friend class SessionBuilder;
  Session(const Runtime* runtime, ort::OrtSession* session)
      : runtime_(runtime), session_(session) {}

  const Runtime* runtime_ = nullptr;
  ort::OrtSession* session_ = nullptr;
};

}  // namespace onnx
