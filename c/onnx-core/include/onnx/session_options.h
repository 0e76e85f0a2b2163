#pragma once
// The session options every model of the suite runs with: no memory-pattern
// planning, the CPU execution provider without its arena, a bounded intra-op
// pool and one inter-op thread. [worker]

#include <expected>
#include <span>
#include <string>

#include "onnx/model_runtime_error.h"
#include "onnx/session.h"

namespace onnx {

// Intra-op threads for a machine reporting `hardware_threads` (0: unknown):
// at most 8, at least 1.
int intra_op_threads_for(unsigned hardware_threads) noexcept;

// Options on the process's bound runtime. `providers` are tried before the CPU
// provider; none other is registered on this platform, and a provider that
// cannot register is no error. Every runtime failure is Unavailable carrying
// the runtime's message.
std::expected<SessionBuilder, ModelRuntimeError> build_session_options(
    int intra_op_threads, std::span<const std::string> providers);

}  // namespace onnx
