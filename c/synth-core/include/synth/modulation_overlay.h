#pragma once
// The per-voice modulation overlay of one node: between an apply and the next restore the
// node's parameter values hold base + modulation clamped to each parameter's range, with
// the authored bases saved so that restore puts them back bit for bit. Built once from the
// compiled binding (node_plan.h's PlannedModulation) and the node's storage plan; apply and
// restore allocate nothing. Used only by the thread that renders the voice.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/cpu_features.h"
#include "synth/node_plan.h"
#include "synth/parameter_spec.h"

namespace synth {

// How expression values are cached and added: Native (double-double pairs) belongs to
// the binary64 parameter domain only.
enum class OffsetLaw : std::uint8_t { Legacy = 0, Native = 1 };

// The kernel used for cached dense application, chosen from the longest run.
enum class DenseKernel : std::uint8_t { Scalar = 0, Avx2 = 1, Avx512 = 2 };

enum class ModulationDomain : std::uint8_t { None = 0, Binary32 = 1, Binary64 = 2 };

// What program storage reserved for one node's overlay.
struct OverlayStoragePlan {
  ModulationDomain domain = ModulationDomain::None;
  OffsetLaw law = OffsetLaw::Legacy;
  std::uint64_t cache_length = 0;
  std::uint64_t binary32_count = 0;
  std::uint64_t binary64_count = 0;
  std::uint64_t bound_count = 0;
};

struct ModulationBound {
  float minimum = 0.0f;
  float maximum = 0.0f;
};

// An unevaluated double-double: value = high + low.
struct DoubleDoubleValue {
  double high = 0.0;
  double low = 0.0;
};

// Number of targets: sparse pairs plus the total length of the dense runs.
std::uint64_t modulation_target_count(const PlannedModulation& binding) noexcept;
// The expression count when it is below the target count (shared expressions are then
// evaluated once per apply), else 0.
std::uint64_t modulation_cache_length(const PlannedModulation& binding) noexcept;

// offset + scale x signal[source] per term in binary64, binary64 scales and offsets first
// rounded to binary32; a sum starts from -0.0 and adds in list order. [audio thread]
double evaluate_expression(const ModulationExpression& expression, std::span<const double> signals);
double evaluate_expression(const ModulationExpression& expression, std::span<const float> signals);
// The same terms summed with error-free transformations (an empty sum is +0.0). [audio thread]
double evaluate_compensated(const ModulationExpression& expression,
                            std::span<const double> signals);
// The expression as a double-double: binary64 scales and offsets kept unrounded, exact
// products, double-double sums. [audio thread]
DoubleDoubleValue evaluate_native(const ModulationExpression& expression,
                                  std::span<const double> signals);

class ModulationOverlay {
 public:
  // Absent when the plan's domain is None. A plan that disagrees with the binding aborts.
  // `cpu_features` picks the dense kernel (tests pass a word to force one). [any thread]
  static std::optional<ModulationOverlay> create(const PlannedModulation& binding,
                                                 std::span<const ParameterSpec> catalog,
                                                 float sample_rate, const OverlayStoragePlan& plan,
                                                 std::uint32_t cpu_features = base::cpu_features());

  // Whether `overlay` can serve `binding` unchanged (program replacement). [any thread]
  static bool matches(const std::optional<ModulationOverlay>& overlay,
                      const PlannedModulation& binding) noexcept;

  // Binary32 parameter domain, binary32 or binary64 signals. [audio thread]
  void apply(std::span<float> values, const PlannedModulation& binding,
             std::span<const float> signals);
  void apply_wide_sources(std::span<float> values, const PlannedModulation& binding,
                          std::span<const double> signals);
  // A no-op unless applied. [audio thread]
  void restore(std::span<float> values, const PlannedModulation& binding);

  // Binary64 parameter domain (legacy or native law). [audio thread]
  void apply_binary64(std::span<double> values, const PlannedModulation& binding,
                      std::span<const double> signals);
  void restore_binary64(std::span<double> values, const PlannedModulation& binding);

  // Staged renders restore voice state from a checkpoint twin. [audio thread]
  void copy_from_checkpoint(const ModulationOverlay& checkpoint);

  // A host or program change that rewrites the parameter values without restoring.
  void clear_applied() noexcept { applied_ = false; }

  OffsetLaw law() const noexcept { return law_; }
  DenseKernel dense_kernel() const noexcept { return kernel_; }
  bool applied() const noexcept { return applied_; }
  bool has_cache() const noexcept { return has_cache_; }
  std::size_t cache_length() const noexcept {
    return law_ == OffsetLaw::Native ? native_cache_.size() : cache_.size();
  }
  std::span<const ModulationBound> bounds() const noexcept { return bounds_; }
  std::span<const float> bases() const noexcept { return bases_; }
  bool has_wide_bases() const noexcept { return has_wide_; }

 private:
  ModulationOverlay() = default;
  template <typename Signal>
  void apply_narrow(std::span<float> values, const PlannedModulation& binding,
                    std::span<const Signal> signals, const char* cache_message);
  // The two laws of apply_binary64.
  void apply_native_binary64(std::span<double> values, const PlannedModulation& binding,
                             std::span<const double> signals);
  void apply_legacy_binary64(std::span<double> values, const PlannedModulation& binding,
                             std::span<const double> signals);

  std::vector<float> bases_;
  std::vector<double> wide_bases_;
  std::vector<ModulationBound> bounds_;
  std::vector<double> cache_;
  std::vector<DoubleDoubleValue> native_cache_;
  OffsetLaw law_ = OffsetLaw::Legacy;
  DenseKernel kernel_ = DenseKernel::Scalar;
  bool has_cache_ = false;
  bool has_wide_ = false;
  bool applied_ = false;
};

// Cached application of dense runs and sparse pairs in the binary32 domain; every kernel
// gives the scalar kernel's bits. The wide ones exist only on x86-64 and must be called
// only when the processor has the features. [audio thread]
void apply_dense_scalar(std::span<float> bases, std::span<const ModulationBound> bounds,
                        const PlannedModulation& binding, std::span<float> values,
                        std::span<const double> cache);
void apply_dense_avx2(std::span<float> bases, std::span<const ModulationBound> bounds,
                      const PlannedModulation& binding, std::span<float> values,
                      std::span<const double> cache);
void apply_dense_avx512(std::span<float> bases, std::span<const ModulationBound> bounds,
                        const PlannedModulation& binding, std::span<float> values,
                        std::span<const double> cache);
void apply_sparse_cached(std::span<float> bases, std::span<const ModulationBound> bounds,
                         const PlannedModulation& binding, std::span<float> values,
                         std::span<const double> cache);

}  // namespace synth
