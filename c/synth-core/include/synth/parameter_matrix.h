#pragma once
// The parameter matrices of an instrument built from a compiled program: one row per
// node in its parameter precision, holding the built values (authored values resolved
// into their catalog domains at the internal rate) or the effective values (built values
// through the macro control law). A cold twin copies its owner's matrices. Every failure
// is a layout that disagrees with its program and aborts. [worker]

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "synth/control_law.h"
#include "synth/program.h"

namespace synth {

struct MatrixRowDescriptor {
  bool binary64 = false;
  std::uint64_t parameters = 0;
  friend bool operator==(const MatrixRowDescriptor&, const MatrixRowDescriptor&) = default;
};

// At most 128 descriptors, one per node position.
using MatrixLayout = std::vector<std::optional<MatrixRowDescriptor>>;

using MatrixRow = std::variant<std::vector<float>, std::vector<double>>;
using ParameterMatrix = std::vector<MatrixRow>;

// One present descriptor per node: its parameter precision and catalog length.
MatrixLayout matrix_layout(const Program& program);

ParameterMatrix build_matrix(const Program& program, const MatrixLayout& layout, float sample_rate);
// The eight slots; a later macro on the same slot wins.
MacroValues macro_values(const Program& program);
ParameterMatrix effective_matrix(const Program& program, const MatrixLayout& layout,
                                 const ParameterMatrix& built, const MacroValues& macros,
                                 float sample_rate);
ParameterMatrix copy_matrix(const ParameterMatrix& owner, const MatrixLayout& layout);

}  // namespace synth
