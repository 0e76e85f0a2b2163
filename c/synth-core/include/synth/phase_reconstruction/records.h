#pragma once
// Fixed-size records of the oscillator runtime: the packed input of a source's moment
// rebuild, column gathers of the twenty-point anchor tables, and a compiled program's
// work estimate scaled by a count.

#include <array>
#include <cstdint>
#include <expected>

#include "dsp/enclosure.h"

namespace synth {

using SourcePair = std::array<double, 2>;

struct SourceMomentError {
  std::uint64_t kind = 0;   // 0 coefficient, 1 enclosure
  std::uint64_t index = 0;  // first offending position
  friend bool operator==(const SourceMomentError&, const SourceMomentError&) = default;
};

// The inputs in the order the source-moment code reads them.
struct SourceMomentRecord {
  std::array<SourcePair, 28> pairs_head{};
  std::array<dsp::Enclosure, 4> enclosures_head{};
  std::array<SourcePair, 14> pairs_tail{};
  std::array<double, 4> coefficients_head{};
  std::array<dsp::Enclosure, 28> enclosures_tail{};
  std::array<double, 28> coefficients_tail{};

  // The first non-finite coefficient, else the first enclosure with a non-finite bound,
  // is an error; the source block is passed through unchecked. [audio thread]
  static std::expected<SourceMomentRecord, SourceMomentError> assemble(
      const std::array<SourcePair, 42>& source, const std::array<double, 32>& coefficients,
      const std::array<dsp::Enclosure, 32>& enclosures) noexcept;
};

// Entry i of a 32-entry history; an index above 31 aborts. [audio thread]
const dsp::Enclosure& history_entry(const std::array<dsp::Enclosure, 32>& history,
                                    std::size_t i) noexcept;

using QuadTable = std::array<std::array<dsp::Enclosure, 4>, 20>;

// Column q of every row, row order kept. [audio thread]
std::array<dsp::Enclosure, 20> gather_quad_column_0(const QuadTable& table) noexcept;
std::array<dsp::Enclosure, 20> gather_quad_column_1(const QuadTable& table) noexcept;
std::array<dsp::Enclosure, 20> gather_quad_column_2(const QuadTable& table) noexcept;
std::array<dsp::Enclosure, 20> gather_quad_column_3(const QuadTable& table) noexcept;

struct CostRecord {
  std::array<std::uint64_t, 19> counts{};

  // Every count times k, each saturating at 2^64 - 1 on its own. [any thread]
  static CostRecord scaled(const CostRecord& record, std::uint64_t k) noexcept;
  friend bool operator==(const CostRecord&, const CostRecord&) = default;
};

}  // namespace synth
