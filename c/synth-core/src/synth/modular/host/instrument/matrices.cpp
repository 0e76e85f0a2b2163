/*
 * Builds the table of parameter values for a program, with one row per node in binary32 or
 * binary64. matrix_layout fixes the shape, build_matrix resolves the authored values for a sample
 * rate, and effective_matrix applies the macros to such a table. Both fill their rows through
 * walk, while copy_matrix repeats an existing table for a given layout. Disagreements about shape
 * that are checked go to invariant_failure and are not returned as errors.
 */
#include <string>

#include "synth/host_plan.h"
#include "synth/numeric.h"
#include "synth/parameter_matrix.h"

namespace synth {
namespace {

// Layout rows are optional; an absent one is a broken invariant here, not a row to pass over.
const MatrixRowDescriptor& descriptor(const MatrixLayout& layout, std::size_t i) {
  if (!layout[i]) invariant_failure("compiled matrix row: absent descriptor");
  return *layout[i];
}

ParameterValue authored(const ParameterValueList& list, std::size_t j) {
  if (const auto* wide = std::get_if<std::vector<double>>(&list.values)) {
    if (j >= wide->size()) invariant_failure("compiled matrix row: missing authored value");
    return {(*wide)[j]};
  }
  const auto& narrow = std::get<std::vector<float>>(list.values);
  if (j >= narrow.size()) invariant_failure("compiled matrix row: missing authored value");
  return {narrow[j]};
}

// Does not check j, so the row must be at least as long as the layout says. Rows built from the
// same layout are.
ParameterValue row_value(const MatrixRow& row, std::size_t j) {
  if (const auto* wide = std::get_if<std::vector<double>>(&row)) return {(*wide)[j]};
  return {std::get<std::vector<float>>(row)[j]};
}

// Stores `value` into a row of the descriptor's precision: binary32 rows take only
// binary32 values, binary64 rows widen.
void store(MatrixRow& row, const ParameterValue& value) {
  if (auto* wide = std::get_if<std::vector<double>>(&row)) {
    const double* d = std::get_if<double>(&value.value);
    wide->push_back(d ? *d : static_cast<double>(std::get<float>(value.value)));
    return;
  }
  const float* f = std::get_if<float>(&value.value);
  if (f == nullptr) invariant_failure("compiled matrix row: the value is not binary32");
  std::get<std::vector<float>>(row).push_back(*f);
}

// A new MatrixRow starts as its first alternative, the float vector, so only the binary64 case has
// to replace it.
MatrixRow empty_row(const MatrixRowDescriptor& d) {
  MatrixRow row;
  if (d.binary64) {
    row = std::vector<double>{};
    std::get<1>(row).reserve(d.parameters);
  } else {
    std::get<0>(row).reserve(d.parameters);
  }
  return row;
}

// Calls fill(i, j) row by row for each parameter the layout names and stores the result in the
// row's precision. The layout may cover fewer nodes than the program has, but not more.
template <class Fill>
ParameterMatrix walk(const Program& program, const MatrixLayout& layout, Fill fill) {
  if (layout.size() > kHostNodeSlots || layout.size() > program.layout.nodes.size())
    invariant_failure("compiled matrix row: more rows than nodes");
  ParameterMatrix matrix;
  matrix.reserve(layout.size());
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const MatrixRowDescriptor& d = descriptor(layout, i);
    const std::size_t catalog = program.layout.nodes[i].kind.parameter_specs().size();
    // Checked because fill uses j as an index into the node's parameter catalog.
    if (d.parameters > catalog) invariant_failure("compiled matrix row: beyond the catalog");
    MatrixRow row = empty_row(d);
    for (std::size_t j = 0; j < d.parameters; ++j) store(row, fill(i, j));
    matrix.push_back(std::move(row));
  }
  return matrix;
}

}  // namespace

MatrixLayout matrix_layout(const Program& program) {
  MatrixLayout layout;
  layout.reserve(program.layout.nodes.size());
  for (const ExecutableNode& node : program.layout.nodes)
    layout.push_back(
        MatrixRowDescriptor{node.binary64_parameters, node.kind.parameter_specs().size()});
  return layout;
}

ParameterMatrix build_matrix(const Program& program, const MatrixLayout& layout,
                             float sample_rate) {
  // The authored value is turned into the stored one by the parameter's own spec, which also
  // receives the sample rate.
  return walk(program, layout, [&](std::size_t i, std::size_t j) {
    const ExecutableNode& node = program.layout.nodes[i];
    return node.kind.parameter_specs()[j].resolve_value(authored(node.parameters, j), sample_rate);
  });
}

MacroValues macro_values(const Program& program) {
  return initial_macro_values(program);
}

ParameterMatrix effective_matrix(const Program& program, const MatrixLayout& layout,
                                 const ParameterMatrix& built, const MacroValues& macros,
                                 float sample_rate) {
  // Only the number of rows is compared; the row lengths are taken to follow the same layout.
  if (built.size() != layout.size()) invariant_failure("compiled matrix row: built rows");
  return walk(program, layout, [&](std::size_t i, std::size_t j) {
    return ControlLaw::effective_value(program, row_value(built[i], j), macros, sample_rate, i, j);
  });
}

// Row lengths must match the layout exactly, but precision may differ in one direction: a float
// row can be copied into a binary64 row, while the reverse ends in invariant_failure through
// store.
ParameterMatrix copy_matrix(const ParameterMatrix& owner, const MatrixLayout& layout) {
  if (owner.size() != layout.size())
    invariant_failure("twin matrix: owner has " + std::to_string(owner.size()) +
                      " rows, the layout " + std::to_string(layout.size()));
  ParameterMatrix matrix;
  matrix.reserve(layout.size());
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const MatrixRowDescriptor& d = descriptor(layout, i);
    const std::size_t length = std::visit([](const auto& v) { return v.size(); }, owner[i]);
    if (d.parameters != length)
      invariant_failure("twin matrix row: " + std::to_string(d.parameters) + " parameters, owner " +
                        std::to_string(length));
    MatrixRow row = empty_row(d);
    for (std::size_t j = 0; j < length; ++j) store(row, row_value(owner[i], j));
    matrix.push_back(std::move(row));
  }
  return matrix;
}

}  // namespace synth
