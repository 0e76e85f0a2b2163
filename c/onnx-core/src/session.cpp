/*
 * Wraps the C function table of ONNX Runtime in builder and session objects that own one raw
 * handle each. Control runs from SessionBuilder::create through the setters to one of the two
 * commits, which use up the builder and yield a Session. Session::run then wraps the inputs, runs
 * the model and copies the outputs out. Runtime failures arrive as an OrtStatus and are turned
 * into text by take_error, where an empty string means success. Builders and sessions keep a plain
 * pointer to the Runtime, so it must outlive them.
 */
#include "onnx/session.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <limits>
#include <mutex>
#include <utility>

#include "runtime_impl.h"

namespace onnx {

std::string Runtime::Impl::take_error(ort::OrtStatus* status) const {
  if (!status) return {};
  const char* message = api.GetErrorMessage(status);
  // Callers read an empty string as success, so a failed status with a null or empty message must
  // still yield some text. The copy is made before ReleaseStatus because the message belongs to
  // the status.
  std::string text = message && *message ? message : "unknown ONNX Runtime error";
  api.ReleaseStatus(status);
  return text;
}

Runtime::Runtime(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where runtime_impl.h makes Impl a complete type; unique_ptr cannot delete an
// incomplete one.
Runtime::~Runtime() = default;
std::string_view Runtime::version() const noexcept {
  return impl_->version;
}

// ---------------------------------------------------------------------------

std::expected<SessionBuilder, std::string> SessionBuilder::create(const Runtime& runtime) {
  const auto& rt = runtime.impl();
  ort::OrtSessionOptions* options = nullptr;
  if (auto error = rt.take_error(rt.api.CreateSessionOptions(&options)); !error.empty()) {
    return std::unexpected(std::move(error));
  }
  return SessionBuilder(&runtime, options);
}

// A null options_ marks the source as used up: its destructor then releases nothing and its
// setters report an error. Its runtime_ stays set.
SessionBuilder::SessionBuilder(SessionBuilder&& other) noexcept
    : runtime_(other.runtime_),
      options_(std::exchange(other.options_, nullptr)),
      settings_(other.settings_) {}

SessionBuilder& SessionBuilder::operator=(SessionBuilder&& other) noexcept {
  if (this != &other) {
    // Must come before runtime_ is overwritten, because the old options have to be released
    // through the function table of the runtime that made them.
    release();
    runtime_ = other.runtime_;
    options_ = std::exchange(other.options_, nullptr);
    settings_ = other.settings_;
  }
  return *this;
}

SessionBuilder::~SessionBuilder() {
  release();
}

void SessionBuilder::release() noexcept {
  if (options_) runtime_->impl().api.ReleaseSessionOptions(options_);
  options_ = nullptr;
}

namespace {
// Reported whenever options_ is null, so a builder that was moved from gives the same text as a
// committed one.
const char* kConsumed = "session builder was already committed";
}

std::expected<void, std::string> SessionBuilder::set_intra_op_threads(int threads) {
  if (!options_) return std::unexpected(kConsumed);
  const auto& rt = runtime_->impl();
  if (auto error = rt.take_error(rt.api.SetIntraOpNumThreads(options_, threads)); !error.empty()) {
    return std::unexpected(std::move(error));
  }
  // settings_ mirrors what the runtime has accepted, so it is updated after the call succeeded. A
  // refused value leaves the earlier record in place.
  settings_.intra_op_threads = threads;
  return {};
}

std::expected<void, std::string> SessionBuilder::set_config_entry(const std::string& key,
                                                                  const std::string& value) {
  if (!options_) return std::unexpected(kConsumed);
  const auto& rt = runtime_->impl();
  if (auto error =
          rt.take_error(rt.api.AddSessionConfigEntry(options_, key.c_str(), value.c_str()));
      !error.empty()) {
    return std::unexpected(std::move(error));
  }
  return {};
}

std::expected<void, std::string> SessionBuilder::disable_intra_op_spinning() {
  // The runtime takes config entries as text, hence "0" instead of a boolean.
  auto r = set_config_entry("session.intra_op.allow_spinning", "0");
  if (r) settings_.intra_op_spinning = false;
  return r;
}

namespace {
// Shared path of the simple setters: checks that the builder still has its options, makes the one
// API call and converts its status. The caller updates settings_ itself, once this has returned
// success.
template <class Call>
std::expected<void, std::string> apply_option(const Runtime* runtime,
                                              ort::OrtSessionOptions* options, Call call) {
  if (!options) return std::unexpected(kConsumed);
  const auto& rt = runtime->impl();
  if (auto error = rt.take_error(call(rt.api, options)); !error.empty()) {
    return std::unexpected(std::move(error));
  }
  return {};
}
}  // namespace

std::expected<void, std::string> SessionBuilder::set_inter_op_threads(int threads) {
  auto r = apply_option(runtime_, options_, [threads](const ort::Functions& api, auto* o) {
    return api.SetInterOpNumThreads(o, threads);
  });
  if (r) settings_.inter_op_threads = threads;
  return r;
}

std::expected<void, std::string> SessionBuilder::disable_memory_pattern() {
  auto r = apply_option(runtime_, options_, [](const ort::Functions& api, auto* o) {
    return api.DisableMemPattern(o);
  });
  if (r) settings_.memory_pattern = false;
  return r;
}

std::expected<void, std::string> SessionBuilder::disable_cpu_arena() {
  auto r = apply_option(runtime_, options_, [](const ort::Functions& api, auto* o) {
    return api.DisableCpuMemArena(o);
  });
  if (r) settings_.cpu_arena = false;
  return r;
}

std::expected<void, std::string> SessionBuilder::set_graph_optimization_level(int level) {
  auto r = apply_option(runtime_, options_, [level](const ort::Functions& api, auto* o) {
    return api.SetSessionGraphOptimizationLevel(o, level);
  });
  if (r) settings_.graph_optimization_level = level;
  return r;
}

std::expected<Session, std::string> SessionBuilder::commit_from_file(
    const std::filesystem::path& path) && {
  // The local takes over the options, so its destructor releases them on each return path, success
  // included. ONNX Runtime allows options to be released once the session has been created.
  SessionBuilder self = std::move(*this);  // consumed whatever happens
  if (!self.options_) return std::unexpected(kConsumed);
  const auto& rt = self.runtime_->impl();
  ort::OrtSession* session = nullptr;
  if (auto error =
          rt.take_error(rt.api.CreateSession(rt.env, path.c_str(), self.options_, &session));
      !error.empty()) {
    return std::unexpected(std::move(error));
  }
  return Session(self.runtime_, session);
}

std::expected<Session, std::string> SessionBuilder::commit_from_memory(
    std::span<const std::byte> model) && {
  // As in commit_from_file, the builder is spent even when the runtime rejects the model; a retry
  // needs a new builder.
  SessionBuilder self = std::move(*this);
  if (!self.options_) return std::unexpected(kConsumed);
  const auto& rt = self.runtime_->impl();
  ort::OrtSession* session = nullptr;
  if (auto error = rt.take_error(rt.api.CreateSessionFromArray(rt.env, model.data(), model.size(),
                                                               self.options_, &session));
      !error.empty()) {
    return std::unexpected(std::move(error));
  }
  return Session(self.runtime_, session);
}

// ---------------------------------------------------------------------------

Session::Session(Session&& other) noexcept
    : runtime_(other.runtime_), session_(std::exchange(other.session_, nullptr)) {}

Session& Session::operator=(Session&& other) noexcept {
  if (this != &other) {
    // The old session is released while runtime_ still points to the runtime that created it. The
    // self-assignment test above keeps this from destroying the session being assigned.
    if (session_) runtime_->impl().api.ReleaseSession(session_);
    runtime_ = other.runtime_;
    session_ = std::exchange(other.session_, nullptr);
  }
  return *this;
}

Session::~Session() {
  if (session_) runtime_->impl().api.ReleaseSession(session_);
}

namespace {

std::string shape_text(std::span<const std::int64_t> shape) {
  return fmt::format("[{}]", fmt::join(shape, ", "));
}

// Owns the runtime values of one run.
struct Values {
  // Entries start as null and are skipped by the destructor while they stay so. If creating the
  // third of five inputs fails, the two already made are released and the rest are left alone.
  const Runtime::Impl* rt;
  std::vector<ort::OrtValue*> items;
  explicit Values(const Runtime::Impl* r, std::size_t n) : rt(r), items(n, nullptr) {}
  ~Values() {
    for (auto* v : items) {
      if (v) rt->api.ReleaseValue(v);
    }
  }
};

// Run options shared between the run and a cancel listener that may fire on
// another thread, possibly after the run is over: the last holder releases them.
struct SharedRunOptions {
  const Runtime::Impl* rt;
  ort::OrtRunOptions* options = nullptr;
  ~SharedRunOptions() {
    if (options) rt->api.ReleaseRunOptions(options);
  }
};

// Copies one output into memory owned by the result, so the runtime's value can be released
// afterwards. Tensors of other element types than float and double are refused before their data
// is touched.
std::expected<OutputTensor, std::string> copy_output(const Runtime::Impl& rt, ort::OrtValue* value,
                                                     const std::string& name) {
  ort::OrtTensorTypeAndShapeInfo* info = nullptr;
  if (auto e = rt.take_error(rt.api.GetTensorTypeAndShape(value, &info)); !e.empty()) {
    return std::unexpected(std::move(e));
  }
  // Set up after the info call has succeeded, so that the many early returns below release the
  // info.
  struct InfoGuard {
    const Runtime::Impl& rt;
    ort::OrtTensorTypeAndShapeInfo* info;
    ~InfoGuard() { rt.api.ReleaseTensorTypeAndShapeInfo(info); }
  } guard{rt, info};

  OutputTensor out;
  out.name = name;
  int element = 0;
  std::size_t rank = 0;
  std::size_t count = 0;
  if (auto e = rt.take_error(rt.api.GetTensorElementType(info, &element)); !e.empty()) {
    return std::unexpected(std::move(e));
  }
  if (element != ort::kElementFloat && element != ort::kElementDouble) {
    return std::unexpected(fmt::format("output {} is not a float tensor", name));
  }
  if (auto e = rt.take_error(rt.api.GetDimensionsCount(info, &rank)); !e.empty()) {
    return std::unexpected(std::move(e));
  }
  // GetDimensions writes rank entries into this buffer, so it must have its full size first. A
  // scalar has rank 0 and leaves the shape empty.
  out.shape.resize(rank);
  if (auto e = rt.take_error(rt.api.GetDimensions(info, out.shape.data(), rank)); !e.empty()) {
    return std::unexpected(std::move(e));
  }
  if (auto e = rt.take_error(rt.api.GetTensorShapeElementCount(info, &count)); !e.empty()) {
    return std::unexpected(std::move(e));
  }
  void* data = nullptr;
  // For a tensor with a zero dimension, such as [0, 5], data stays null and the assign below
  // copies an empty range.
  if (count > 0) {
    if (auto e = rt.take_error(rt.api.GetTensorMutableData(value, &data)); !e.empty()) {
      return std::unexpected(std::move(e));
    }
  }
  if (element == ort::kElementFloat) {
    out.element_type = ElementType::Float32;
    const float* p = static_cast<const float*>(data);
    out.f32.assign(p, p + count);
  } else {
    out.element_type = ElementType::Float64;
    const double* p = static_cast<const double*>(data);
    out.f64.assign(p, p + count);
  }
  return out;
}

}  // namespace

// Works in three stages, named in RunError: wrapping the inputs, the run itself and copying the
// outputs. The input tensors refer to the caller's buffers instead of copying them, so those must
// stay valid and unchanged until this returns.
std::expected<std::vector<OutputTensor>, RunError> Session::run(
    std::span<const InputTensor> inputs, std::span<const std::string> output_names,
    const pcm::CancelToken* cancel) const {
  const auto& rt = runtime_->impl();
  // The cancelled flag is read at the moment of failure, so an error in any stage also tells
  // whether a cancel had been requested by then.
  const auto fail = [&](RunError::Stage stage, std::string message) {
    return std::unexpected(RunError{cancel && cancel->is_cancelled(), stage, std::move(message)});
  };
  if (!session_) return fail(RunError::Stage::Inputs, "session was moved from");

  // Declared ahead of the run so that the wrapped inputs outlive it; the destructor releases them
  // on early returns too.
  Values input_values(&rt, inputs.size());
  std::vector<const char*> input_names(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const InputTensor& input = inputs[i];
    // Starting from one gives an empty shape a single element, as a scalar needs. Shape [2, 3]
    // goes 1, 2, 6 and so needs six values.
    std::size_t elements = 1;
    bool valid = true;
    for (std::int64_t d : input.shape) {
      // Dividing the limit first finds an overflow before the multiplication could wrap around.
      // The d > 0 test avoids dividing by zero; a zero dimension is valid and makes the element
      // count 0.
      if (d < 0 || (d > 0 && elements > std::numeric_limits<std::size_t>::max() / sizeof(float) /
                                            static_cast<std::size_t>(d))) {
        valid = false;
        break;
      }
      elements *= static_cast<std::size_t>(d);
    }
    // Non-empty i64_values select the integer type, and values is then ignored. An input with both
    // empty is passed as a float tensor, which fits a shape with a zero dimension.
    const bool integer = !input.i64_values.empty();
    const std::size_t provided = integer ? input.i64_values.size() : input.values.size();
    // The runtime trusts the shape it is given, so a count that differs from the buffer's would
    // let it read past the end.
    if (!valid || elements != provided) {
      return fail(RunError::Stage::Inputs,
                  fmt::format("input {} has {} values for shape {}", input.name, provided,
                              shape_text(input.shape)));
    }
    // The runtime only reads inputs; the API merely lacks a const overload.
    void* data = integer ? static_cast<void*>(const_cast<std::int64_t*>(input.i64_values.data()))
                         : static_cast<void*>(const_cast<float*>(input.values.data()));
    const std::size_t bytes = elements * (integer ? sizeof(std::int64_t) : sizeof(float));
    if (auto e = rt.take_error(rt.api.CreateTensorWithDataAsOrtValue(
            rt.cpu_memory, data, bytes, input.shape.data(), input.shape.size(),
            integer ? ort::kElementInt64 : ort::kElementFloat, &input_values.items[i]));
        !e.empty()) {
      return fail(RunError::Stage::Inputs, std::move(e));
    }
    // Borrowed pointer: the name strings of the inputs, like those in output_names below, must
    // stay in place until Run returns.
    input_names[i] = input.name.c_str();
  }
  std::vector<const char*> names(output_names.size());
  for (std::size_t i = 0; i < output_names.size(); ++i) names[i] = output_names[i].c_str();

  // Created before the listener is registered, because the listener uses the options and may fire
  // during registration. Its lambda holds a shared_ptr copy, which keeps them alive if it fires
  // late.
  auto run_options = std::make_shared<SharedRunOptions>(&rt);
  if (auto e = rt.take_error(rt.api.CreateRunOptions(&run_options->options)); !e.empty()) {
    return fail(RunError::Stage::Inputs, std::move(e));
  }
  pcm::CancelRegistration registration;
  if (cancel) {
    pcm::CancelToken token = *cancel;
    // Fires at once when already cancelled, so the run below stops at its start.
    registration = token.on_cancel([run_options] {
      // A failure here has nobody to report to, but its status still has to be released.
      auto* status = run_options->rt->api.RunOptionsSetTerminate(run_options->options);
      if (status) run_options->rt->api.ReleaseStatus(status);
    });
  }

  // The null entries ask Run to allocate the outputs itself; the destructor releases them after
  // they have been copied.
  Values output_values(&rt, output_names.size());
  ort::OrtStatus* status =
      rt.api.Run(session_, run_options->options, input_names.data(),
                 const_cast<const ort::OrtValue* const*>(input_values.items.data()), inputs.size(),
                 names.data(), names.size(), output_values.items.data());
  registration.drop_listener();
  std::string run_error = rt.take_error(status);
  // Tested before the run's own error, since a terminated run normally comes back as a failure. A
  // run that finished although a cancel had been requested also counts as cancelled, and its
  // outputs are dropped.
  if (cancel && cancel->is_cancelled()) {
    return std::unexpected(
        RunError{true, RunError::Stage::Run, run_error.empty() ? "run was cancelled" : run_error});
  }
  if (!run_error.empty()) return fail(RunError::Stage::Run, std::move(run_error));

  std::vector<OutputTensor> outputs;
  outputs.reserve(output_names.size());
  // One output that cannot be copied fails the whole call; the copies made before it are
  // discarded.
  for (std::size_t i = 0; i < output_names.size(); ++i) {
    auto copied = copy_output(rt, output_values.items[i], output_names[i]);
    if (!copied) {
      return std::unexpected(RunError{cancel && cancel->is_cancelled(), RunError::Stage::Outputs,
                                      std::move(copied.error())});
    }
    outputs.push_back(std::move(*copied));
  }
  return outputs;
}

namespace {

using CountFunction = ort::OrtStatus* (*)(const ort::OrtSession*, std::size_t*);
using NameFunction = ort::OrtStatus* (*)(const ort::OrtSession*, std::size_t, ort::OrtAllocator*,
                                         char**);

// Serves inputs and outputs alike: the caller passes the matching pair of count and name
// functions. Each name is allocated by the runtime, copied into a string and handed back to the
// same allocator.
std::expected<std::vector<std::string>, std::string> list_names(const Runtime::Impl& rt,
                                                                const ort::OrtSession* session,
                                                                CountFunction count_of,
                                                                NameFunction name_of) {
  if (!session) return std::unexpected("session was moved from");
  ort::OrtAllocator* allocator = nullptr;
  if (auto e = rt.take_error(rt.api.GetAllocatorWithDefaultOptions(&allocator)); !e.empty()) {
    return std::unexpected(std::move(e));
  }
  std::size_t count = 0;
  if (auto e = rt.take_error(count_of(session, &count)); !e.empty()) {
    return std::unexpected(std::move(e));
  }
  std::vector<std::string> names;
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    char* name = nullptr;
    if (auto e = rt.take_error(name_of(session, i, allocator, &name)); !e.empty()) {
      return std::unexpected(std::move(e));
    }
    // A null name becomes an empty string, so positions in the result still match the runtime's
    // indices.
    names.emplace_back(name ? name : "");
    if (name) {
      // The name has been copied by now, so a failed free is not treated as an error; its status
      // is merely released.
      if (auto* status = rt.api.AllocatorFree(allocator, name)) rt.api.ReleaseStatus(status);
    }
  }
  return names;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> Session::input_names() const {
  // A session that was moved from keeps its runtime_, so the function table can be read here;
  // list_names then rejects the null session_.
  const auto& rt = runtime_->impl();
  return list_names(rt, session_, rt.api.SessionGetInputCount, rt.api.SessionGetInputName);
}

std::expected<std::vector<std::string>, std::string> Session::output_names() const {
  const auto& rt = runtime_->impl();
  return list_names(rt, session_, rt.api.SessionGetOutputCount, rt.api.SessionGetOutputName);
}

}  // namespace onnx
