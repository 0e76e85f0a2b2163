#pragma once
// The six-stem model opened on the bound ONNX Runtime and run on one segment:
// input [1, 2, T] (left plane, then right), output [1, S, 2, P].

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "demix/overlap_add.h"
#include "demix/separation_error.h"
#include "demix/separation_progress.h"
#include "onnx/packed_model.h"
#include "onnx/session.h"

namespace demix {

struct ModelSession {
  onnx::Session session;
  std::string input_name;   // "mix" when the model has it, else its first input
  std::string output_name;  // "stems" when the model has it, else its first output
};

// Options without graph optimisation, min(hardware threads, 8) intra-op
// threads; the model file may be plain or packed (unpacked under `expected`).
// Runtime must be bound. [worker]
std::expected<ModelSession, SeparationError> open_model_session(
    const std::filesystem::path& path, const SeparationRequest& request,
    const onnx::ModelExpectation& expected);

// What one chunk adds into.
struct ChunkContext {
  std::size_t stem_files = 0;          // S
  std::uint64_t segment = 0;           // T
  std::uint64_t frames_remaining = 0;  // song frames from this chunk's start
  OverlapAddState* state = nullptr;
};

// Runs the model on 2T values and accumulates its output; gives the number of
// stems accumulated. A cancellation during the call interrupts it. [worker]
std::expected<std::size_t, SeparationError> run_chunk(const ModelSession& session,
                                                      std::span<const float> values,
                                                      std::uint64_t segment,
                                                      const SeparationRequest& request,
                                                      ChunkContext& context);

// Four dimensions, batch 1, two channels; else InferenceFailed naming the shape.
std::expected<void, SeparationError> check_output_shape(std::span<const std::int64_t> shape);

}  // namespace demix
