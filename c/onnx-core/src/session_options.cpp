/*
 * Chooses the thread count and prepares a SessionBuilder with the settings shared by its callers.
 * It needs a runtime that is already bound, and reports each failure as Unavailable.
 */
#include "onnx/session_options.h"

#include "onnx/runtime_binding.h"

namespace onnx {

int intra_op_threads_for(unsigned hardware_threads) noexcept {
  // Zero is what std::thread::hardware_concurrency returns when the count is unknown. So 0 gives
  // 1, 6 gives 6 and 16 gives 8.
  if (hardware_threads == 0) return 1;
  return hardware_threads > 8 ? 8 : static_cast<int>(hardware_threads);
}

std::expected<SessionBuilder, ModelRuntimeError> build_session_options(
    int intra_op_threads, std::span<const std::string> providers) {
  (void)providers;  // only the CPU provider exists in the runtime we load
  const Runtime* runtime = bound_runtime();
  if (!runtime) {
    return std::unexpected(ModelRuntimeError::unavailable("ONNX Runtime is not bound"));
  }
  auto builder = SessionBuilder::create(*runtime);
  if (!builder) return std::unexpected(ModelRuntimeError::unavailable(builder.error()));
  // Converts the builder's text errors to ModelRuntimeError, so the first refused setting ends the
  // setup.
  const auto step =
      [](std::expected<void, std::string> r) -> std::expected<void, ModelRuntimeError> {
    if (!r) return std::unexpected(ModelRuntimeError::unavailable(std::move(r.error())));
    return {};
  };
  if (auto r = step(builder->disable_memory_pattern()); !r) return std::unexpected(r.error());
  if (auto r = step(builder->disable_cpu_arena()); !r) return std::unexpected(r.error());
  // Zero and negative requests become one thread.
  if (auto r = step(builder->set_intra_op_threads(intra_op_threads > 1 ? intra_op_threads : 1)); !r)
    return std::unexpected(r.error());
  if (auto r = step(builder->set_inter_op_threads(1)); !r) return std::unexpected(r.error());
  return std::move(*builder);
}

}  // namespace onnx
