#pragma once
// The pieces the patch tests build patches from: a node of a kind and size, the
// smallest wavetable and spectral banks an asset plan accepts, and a patch compiled
// for a test that cannot go on without its program.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "synth/modular_patch.h"
#include "synth/program.h"
#include "synth/wavetable/bank.h"
#include "synth/wavetable/bank_reuse.h"

namespace synth::testing_patch {

inline ModularPatchNode node_of(std::uint32_t id, NodeKindCode code, std::uint8_t size = 0) {
  ModularPatchNode node;
  node.id = NodeId{id};
  node.kind.code = code;
  node.kind.size = size;
  return node;
}

// One frame of 256 samples, silent but for the first, which is `first`.
inline WavetableBank wavetable(std::uint32_t id, float first = 0.25f) {
  WavetableBank bank;
  bank.id = id;
  bank.frames.assign(1, std::vector<float>(256, 0.0f));
  bank.frames[0][0] = first;
  return bank;
}

// `frames` frames of `partials` equal partials (ratio 1, level 0.5, phase 0).
inline SpectralBank spectrum(std::uint32_t id, std::size_t frames, std::size_t partials) {
  SpectralBank bank;
  bank.id = id;
  bank.frames.assign(frames,
                     std::vector<SpectralPartial>(partials, SpectralPartial{1.0f, 0.5f, 0.0f}));
  return bank;
}

// The compiled program; a patch that does not compile fails the test and stops it here.
inline SharedProgram program_of(const ModularPatch& patch) {
  auto program = compile_patch(patch);
  if (!program) {
    ADD_FAILURE() << program.error().message();
    std::abort();
  }
  return *program;
}

}  // namespace synth::testing_patch
