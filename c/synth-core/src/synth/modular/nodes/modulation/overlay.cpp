/*
 * Adds modulation offsets to parameter slots and later puts the unmodulated values back. create
 * sizes the storage, derives a bound per target and picks a dense kernel; an apply call saves the
 * bases, evaluates the expressions over the signals and writes base plus offset, clamped; the
 * matching restore copies the bases back. Bases and bounds follow the target order of the binding,
 * so later calls must pass the binding the overlay was created from. Offsets follow either a
 * legacy law, with mapping values rounded to binary32, or a native one in double-double
 * arithmetic.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "synth/modulation_overlay.h"
#include "synth/numeric.h"

namespace synth {
namespace {

// A binary64 mapping scalar is rounded to binary32 first on the legacy paths.
double narrowed_widened(const MappingValue& v) noexcept {
  if (const float* f = std::get_if<float>(&v.value)) return static_cast<double>(*f);
  return static_cast<double>(static_cast<float>(std::get<double>(v.value)));
}
// Keeps a binary64 mapping scalar at full width. evaluate_native reads its scales and offsets
// through this, so the two laws differ for a scalar such as 0.1, which binary32 holds less
// closely.
double unrounded(const MappingValue& v) noexcept {
  if (const float* f = std::get_if<float>(&v.value)) return static_cast<double>(*f);
  return std::get<double>(v.value);
}

template <typename Signal>
double signal_at(std::span<const Signal> signals, std::uint64_t source) {
  if (source >= signals.size()) invariant_failure("modulation source index out of range");
  return static_cast<double>(signals[source]);
}

template <typename Signal>
double term_value(const ModulationTerm& t, std::span<const Signal> signals) {
  return narrowed_widened(t.offset) + narrowed_widened(t.scale) * signal_at(signals, t.source_slot);
}

template <typename Signal>
double plain_value(const ModulationExpression& e, std::span<const Signal> signals) {
  // -0.0 is the starting value that addition leaves alone: from +0.0, a sum of -0.0 terms would
  // turn into +0.0. An expression without terms yields -0.0, which the update functions treat as
  // no offset.
  double sum = -0.0;
  for (const ModulationTerm& t : e.terms) sum += term_value(t, signals);
  return sum;
}

// Exact product by Veltkamp splitting (no fused operations).
TwoSum two_product(double a, double b) noexcept {
  // Multiplying by 2^27 + 1 and subtracting cuts a 53-bit significand into two halves short enough
  // that their partial products are exact. Operands have to stay below about 2^996, past which ca
  // overflows and the error becomes NaN.
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  const double p = a * b;
  const double ca = kSplit * a;
  const double ah = ca - (ca - a);
  const double al = a - ah;
  const double cb = kSplit * b;
  const double bh = cb - (cb - b);
  const double bl = b - bh;
  // The rounding error of p, with the largest partial product taken first so that the steps cancel
  // exactly; regrouping them would lose it. For a = b = 2^27 + 1, p is 2^54 + 2^28 and the error
  // is 1.
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DoubleDoubleValue dd_add(DoubleDoubleValue a, DoubleDoubleValue b) noexcept {
  const TwoSum s = two_sum(a.high, b.high);
  // The low words are added with plain rounding, and the two_sum after it renormalises the pair so
  // that high is again the rounded total. 1 plus 1e-20 gives high 1 and low 1e-20.
  const double low = s.error + (a.low + b.low);
  const TwoSum r = two_sum(s.sum, low);
  return {r.sum, r.error};
}

double clamped(double x, const ModulationBound& b) {
  const double lo = b.minimum;
  const double hi = b.maximum;
  // The negated test also catches a NaN bound, which a plain lo > hi would let through. A NaN x is
  // kept by the clamp, so a NaN offset reaches the parameter.
  if (!(lo <= hi)) invariant_failure("modulation clamp bounds");
  return clamp_keep_nan(x, lo, hi);
}

// Saves nothing: updates one binary32 slot from its base and expression value.
inline void update_narrow(float& slot, double v, const ModulationBound& b) {
  if (v == 0.0) return;  // +0.0 and -0.0 keep the base; NaN is applied
  // Sum and clamp are in binary64, and the result is rounded to binary32 once: 0.9 plus 0.3 under
  // a maximum of 1 stores 1. A zero offset has returned above, so a base outside its bounds is
  // left there unclamped.
  slot = static_cast<float>(clamped(static_cast<double>(slot) + v, b));
}
inline void update_wide(double& slot, double v, const ModulationBound& b) {
  if (v == 0.0) return;
  slot = clamped(slot + v, b);
}

void check_run(const DenseRun& run, std::size_t base_at, std::size_t bases, std::size_t bound_at,
               std::size_t bounds, std::size_t value_count) {
  const std::size_t n = run.expressions.size();
  // Room is compared by subtraction, so a large n cannot wrap a sum. The callers raise the
  // position by n after this check has passed, which keeps it within both sizes and the
  // differences from wrapping below zero.
  if (n > bases - base_at || n > bounds - bound_at) invariant_failure("slice length mismatch");
  // first_slot is tested on its own first, since value_count - first_slot would wrap for a slot
  // past the end. With 8 values, a run of 3 from slot 6 fails because 3 > 2.
  if (run.first_slot > value_count || n > value_count - run.first_slot)
    invariant_failure("modulation parameter slot index out of range");
}

std::uint32_t longest_run(const PlannedModulation& binding) noexcept {
  std::size_t l = 0;
  for (const DenseRun& r : binding.dense) l = std::max(l, r.expressions.size());
  return static_cast<std::uint32_t>(std::min<std::size_t>(l, 0xffffffffu));
}

// Expression number e of the binding; one past its table is a broken invariant.
const ModulationExpression& expression_at(const PlannedModulation& binding, std::uint64_t e) {
  if (e >= binding.expressions.size()) invariant_failure("modulation expression number");
  return binding.expressions[e];
}

// The base d offset by the double-double v, its rounding error carried into the result;
// none when the offset is zero, which leaves the base as it is.
std::optional<double> offset_base(double d, DoubleDoubleValue v) noexcept {
  double hi = v.high, lo = v.low;
  // A non-zero low word is folded in first, so a pair whose words cancel counts as no offset at
  // all.
  if (lo != 0.0) {
    const TwoSum n = two_sum(hi, lo);
    hi = n.sum;
    lo = n.error;
    if (hi == 0.0 && lo == 0.0) return std::nullopt;
  } else if (hi == 0.0) {
    return std::nullopt;
  }
  double x, c;
  if (d == 0.0 && hi == 0.0) {
    x = hi + d;
    c = 0.0;
  } else {
    const TwoSum a = two_sum(d, hi);
    const TwoSum b = two_sum(a.sum, a.error);
    x = b.sum;
    c = b.error;
  }
  // The low word can decide the rounding. With d = 1, hi = 2^-53 and lo = 2^-80, d + hi alone is a
  // tie that rounds to 1; with lo the result is 1 + 2^-52.
  if (lo != 0.0) {
    const TwoSum t = two_sum(lo, x);
    const TwoSum r = two_sum(c, t.error);
    const TwoSum s = two_sum(t.sum, r.sum);
    x = s.sum;
    c = s.error + r.error;
  }
  return c == 0.0 ? x : x + c;
}

}  // namespace

std::uint64_t modulation_target_count(const PlannedModulation& binding) noexcept {
  std::uint64_t t = binding.sparse.size();
  for (const DenseRun& r : binding.dense) t += r.expressions.size();
  return t;
}

std::uint64_t modulation_cache_length(const PlannedModulation& binding) noexcept {
  const std::uint64_t e = binding.expressions.size();
  // A cache pays when targets share expressions. Three expressions behind eight targets give 3;
  // eight behind eight give 0, and the apply calls then evaluate an expression where it is used.
  return e < modulation_target_count(binding) ? e : 0;
}

double evaluate_expression(const ModulationExpression& expression,
                           std::span<const double> signals) {
  return plain_value(expression, signals);
}
double evaluate_expression(const ModulationExpression& expression, std::span<const float> signals) {
  return plain_value(expression, signals);
}

double evaluate_compensated(const ModulationExpression& expression,
                            std::span<const double> signals) {
  if (expression.terms.empty()) return 0.0;
  double hi = term_value(expression.terms[0], signals);
  double lo = 0.0;
  for (std::size_t i = 1; i < expression.terms.size(); ++i) {
    const double t = term_value(expression.terms[i], signals);
    // Zeros are added plainly, which keeps the sign of a sum of -0.0 terms; the error terms below
    // could turn it into +0.0.
    if (hi == 0.0 && lo == 0.0 && t == 0.0) {
      hi = hi + t;
      lo = 0.0;
      continue;
    }
    // The running error goes back into the sum with each further term. For 1e16, 1 and -1e16 the
    // pair after two terms is (1e16, 1) and the result is 1, where a plain sum gives 0.
    const TwoSum s = two_sum(hi, t);
    const TwoSum r = two_sum(lo, s.error);
    const TwoSum h = two_sum(s.sum, r.sum);
    hi = h.sum;
    lo = h.error + r.error;
  }
  return lo == 0.0 ? hi : hi + lo;
}

DoubleDoubleValue evaluate_native(const ModulationExpression& expression,
                                  std::span<const double> signals) {
  DoubleDoubleValue sum{};
  for (const ModulationTerm& t : expression.terms) {
    // The product keeps its rounding error and the offset joins at full width, so the sum stays a
    // pair until offset_base. Without terms the pair is (0, 0), which offset_base reports as no
    // offset.
    const TwoSum p = two_product(unrounded(t.scale), signal_at(signals, t.source_slot));
    sum = dd_add(sum, dd_add({p.sum, p.error}, {unrounded(t.offset), 0.0}));
  }
  return sum;
}

std::optional<ModulationOverlay> ModulationOverlay::create(const PlannedModulation& binding,
                                                           std::span<const ParameterSpec> catalog,
                                                           float sample_rate,
                                                           const OverlayStoragePlan& plan,
                                                           std::uint32_t cpu_features) {
  const std::uint64_t targets = modulation_target_count(binding);
  const bool none = plan.domain == ModulationDomain::None;
  // The domain is None exactly when the binding has no targets; that case needs no overlay, so the
  // caller gets nullopt.
  if (none != (targets == 0)) invariant_failure("modulation storage topology");
  if (none) return std::nullopt;
  const bool wide = plan.domain == ModulationDomain::Binary64;
  if (targets != (wide ? plan.binary64_count : plan.binary32_count))
    invariant_failure("modulation target count");
  if (plan.cache_length != modulation_cache_length(binding))
    invariant_failure("modulation expression count");
  const std::uint64_t expressions = binding.expressions.size();
  for (const SlotExpression& p : binding.sparse)
    if (p.expression >= expressions) invariant_failure("modulation expression number");
  for (const DenseRun& r : binding.dense)
    for (std::uint64_t e : r.expressions)
      if (e >= expressions) invariant_failure("modulation expression number");

  ModulationOverlay o;
  o.bases_.assign(plan.binary32_count, 0.0f);
  o.has_wide_ = wide;
  if (wide) o.wide_bases_.assign(plan.binary64_count, 0.0);

  // Upper limit for parameters in hertz: 48000 gives 21600 and 44100 gives 19845. A rate of 1000
  // is first raised to 8000 and gives 3600, and a non-finite rate takes the 48000 value.
  const float cap =
      std::isfinite(sample_rate) ? 0.45f * std::clamp(sample_rate, 8000.0f, 384000.0f) : 21600.0f;
  o.bounds_.reserve(plan.bound_count);
  std::size_t sparse_at = 0, run = 0, in_run = 0;
  // Bound k belongs to target k: the sparse pairs first, then the runs end to end.
  // apply_native_binary64 walks the same order, and the two have to change together.
  for (std::uint64_t k = 0; k < plan.bound_count; ++k) {
    std::uint64_t slot = 0;
    if (sparse_at < binding.sparse.size()) {
      slot = binding.sparse[sparse_at++].slot;
    } else {
      // A loop, not a single step, so that empty runs are passed over.
      while (run < binding.dense.size() && in_run >= binding.dense[run].expressions.size()) {
        ++run;
        in_run = 0;
      }
      if (run >= binding.dense.size()) invariant_failure("planned modulation target");
      slot = binding.dense[run].first_slot + in_run++;
    }
    if (slot >= catalog.size()) invariant_failure("modulation parameter slot index out of range");
    const ParameterSpec& row = catalog[slot];
    ModulationBound b{row.minimum, row.maximum};
    // The cap replaces a larger maximum and a NaN one.
    if (row.unit == ParameterUnit::Hertz && !(row.maximum <= cap)) b.maximum = cap;
    o.bounds_.push_back(b);
  }

  o.law_ = plan.law;
  if (plan.cache_length > 0) {
    o.has_cache_ = true;
    if (o.law_ == OffsetLaw::Native)
      o.native_cache_.assign(plan.cache_length, DoubleDoubleValue{});
    else
      o.cache_.assign(plan.cache_length, 0.0);
  }

  const std::uint32_t l = longest_run(binding);
  const bool avx2 = (cpu_features & base::kCpuAvx2) != 0;
  // The eight-lane kernel finishes its runs with the four-lane AVX2 group and is itself built for
  // both features, so AVX-512F alone does not select it.
  const bool avx512 = avx2 && (cpu_features & base::kCpuAvx512f) != 0;
#if !defined(__x86_64__)
  (void)avx2;
  (void)avx512;
  o.kernel_ = DenseKernel::Scalar;
#else
  // The longest run decides: below 4 no vector would be filled, and 4 to 7 cannot fill eight
  // lanes. A run of 12 with AVX-512F takes one group of eight and one of four.
  if (l < 4)
    o.kernel_ = DenseKernel::Scalar;
  else if (l <= 7)
    o.kernel_ = avx2 ? DenseKernel::Avx2 : DenseKernel::Scalar;
  else
    o.kernel_ = avx512 ? DenseKernel::Avx512 : avx2 ? DenseKernel::Avx2 : DenseKernel::Scalar;
#endif
  o.applied_ = false;
  return o;
}

bool ModulationOverlay::matches(const std::optional<ModulationOverlay>& overlay,
                                const PlannedModulation& binding) noexcept {
  const std::uint64_t targets = modulation_target_count(binding);
  if (!overlay) return targets == 0;
  if (targets == 0) return false;
  const ModulationOverlay& o = *overlay;
  const std::size_t bases = o.has_wide_ ? o.wide_bases_.size() : o.bases_.size();
  if (bases != targets || o.bounds_.size() != targets) return false;
  // The overlay's law must agree with the branch apply_binary64 will take from this flag.
  if ((o.law_ == OffsetLaw::Native) != binding.binary64_mappings) return false;
  const std::uint64_t expressions = binding.expressions.size();
  // Same condition as modulation_cache_length: a cache exists for 1 up to targets - 1 expressions.
  // The values of the bounds are not compared, just their number.
  if (!o.has_cache_) return expressions == 0 || expressions >= targets;
  return o.cache_length() == expressions && expressions > 0 && expressions < targets;
}

void apply_dense_scalar(std::span<float> bases, std::span<const ModulationBound> bounds,
                        const PlannedModulation& binding, std::span<float> values,
                        std::span<const double> cache) {
  if (binding.dense.empty()) invariant_failure("cold-selected dense targets");
  std::size_t at = 0;
  for (const DenseRun& r : binding.dense) {
    check_run(r, at, bases.size(), at, bounds.size(), values.size());
    const std::size_t n = r.expressions.size();
    // The whole run is saved before a slot in it changes. Bases lie end to end in run order, so
    // after runs of 3 and 5 the second one's bases are at 3 to 7.
    std::memcpy(bases.data() + at, values.data() + r.first_slot, n * sizeof(float));
    for (std::size_t i = 0; i < n; ++i) {
      if (r.expressions[i] >= cache.size()) invariant_failure("modulation expression number");
      update_narrow(values[r.first_slot + i], cache[r.expressions[i]], bounds[at + i]);
    }
    at += n;
  }
}

void apply_sparse_cached(std::span<float> bases, std::span<const ModulationBound> bounds,
                         const PlannedModulation& binding, std::span<float> values,
                         std::span<const double> cache) {
  const std::size_t n = std::min({binding.sparse.size(), bases.size(), bounds.size()});
  for (std::size_t i = 0; i < n; ++i) {
    const SlotExpression& p = binding.sparse[i];
    if (p.slot >= values.size()) invariant_failure("modulation parameter slot index out of range");
    if (p.expression >= cache.size()) invariant_failure("modulation expression number");
    // Base first, then the update in place. Slots have to be distinct: a repeated slot would save
    // its already offset value as the second base, and restore would write that back last.
    bases[i] = values[p.slot];
    update_narrow(values[p.slot], cache[p.expression], bounds[i]);
  }
}

template <typename Signal>
void ModulationOverlay::apply_narrow(std::span<float> values, const PlannedModulation& binding,
                                     std::span<const Signal> signals, const char* cache_message) {
  // The values must be unmodulated on entry, so a restore belongs between two applies; a second
  // apply in a row would save offset values as bases.
  if (law_ != OffsetLaw::Legacy) invariant_failure("compiled legacy offset owner");
  if (has_cache_) {
    if (cache_.size() != binding.expressions.size()) invariant_failure(cache_message);
    // The table is filled before a target is touched, so a shared expression is evaluated once per
    // call.
    for (std::size_t k = 0; k < cache_.size(); ++k)
      cache_[k] = plain_value(binding.expressions[k], signals);
    if (!binding.dense.empty()) {
      switch (kernel_) {
        case DenseKernel::Avx512:
          apply_dense_avx512(bases_, bounds_, binding, values, cache_);
          break;
        case DenseKernel::Avx2:
          apply_dense_avx2(bases_, bounds_, binding, values, cache_);
          break;
        case DenseKernel::Scalar:
          apply_dense_scalar(bases_, bounds_, binding, values, cache_);
          break;
      }
    } else {
      apply_sparse_cached(bases_, bounds_, binding, values, cache_);
    }
    applied_ = true;
    return;
  }
  const auto expression = [&](std::uint64_t e) -> const ModulationExpression& {
    return expression_at(binding, e);
  };
  // Without a cache an expression is evaluated at its target. Here, as in the cached branch, the
  // sparse pairs are read just when there are no dense runs.
  if (!binding.dense.empty()) {
    std::size_t at = 0;
    for (const DenseRun& r : binding.dense) {
      check_run(r, at, bases_.size(), at, bounds_.size(), values.size());
      const std::size_t n = r.expressions.size();
      std::memcpy(bases_.data() + at, values.data() + r.first_slot, n * sizeof(float));
      for (std::size_t i = 0; i < n; ++i)
        update_narrow(values[r.first_slot + i], plain_value(expression(r.expressions[i]), signals),
                      bounds_[at + i]);
      at += n;
    }
  } else {
    const std::size_t n = std::min({binding.sparse.size(), bases_.size(), bounds_.size()});
    for (std::size_t i = 0; i < n; ++i) {
      const SlotExpression& p = binding.sparse[i];
      if (p.slot >= values.size())
        invariant_failure("modulation parameter slot index out of range");
      bases_[i] = values[p.slot];
      update_narrow(values[p.slot], plain_value(expression(p.expression), signals), bounds_[i]);
    }
  }
  applied_ = true;
}

void ModulationOverlay::apply(std::span<float> values, const PlannedModulation& binding,
                              std::span<const float> signals) {
  apply_narrow(values, binding, signals, "voice expression table must match its plan");
}

void ModulationOverlay::apply_wide_sources(std::span<float> values,
                                           const PlannedModulation& binding,
                                           std::span<const double> signals) {
  apply_narrow(values, binding, signals, "compiled expression table");
}

void ModulationOverlay::restore(std::span<float> values, const PlannedModulation& binding) {
  // Makes a repeated restore, or one before an apply, do nothing instead of writing stale or zero
  // bases over the values.
  if (!applied_) return;
  if (!binding.dense.empty()) {
    std::size_t at = 0;
    for (const DenseRun& r : binding.dense) {
      check_run(r, at, bases_.size(), at, bounds_.size(), values.size());
      std::memcpy(values.data() + r.first_slot, bases_.data() + at,
                  r.expressions.size() * sizeof(float));
      at += r.expressions.size();
    }
  } else {
    const std::size_t n = std::min(binding.sparse.size(), bases_.size());
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t slot = binding.sparse[i].slot;
      if (slot >= values.size()) invariant_failure("modulation parameter slot index out of range");
      values[slot] = bases_[i];
    }
  }
  applied_ = false;
}

void ModulationOverlay::apply_binary64(std::span<double> values, const PlannedModulation& binding,
                                       std::span<const double> signals) {
  if (binding.binary64_mappings) {
    apply_native_binary64(values, binding, signals);
  } else {
    apply_legacy_binary64(values, binding, signals);
  }
}

// The native law: each target's offset a double-double, added to its base with the
// rounding error carried. The sparse pairs come first, then the dense runs.
void ModulationOverlay::apply_native_binary64(std::span<double> values,
                                              const PlannedModulation& binding,
                                              std::span<const double> signals) {
  if (law_ != OffsetLaw::Native) invariant_failure("compiled native mapping scratch");
  if (has_cache_) {
    const std::size_t n = std::min(binding.expressions.size(), native_cache_.size());
    for (std::size_t k = 0; k < n; ++k)
      native_cache_[k] = evaluate_native(binding.expressions[k], signals);
  }
  const std::size_t limit = std::min(bounds_.size(), wide_bases_.size());
  std::size_t sparse_at = 0, run = 0, in_run = 0;
  for (std::size_t j = 0; j < limit; ++j) {
    std::uint64_t slot = 0, number = 0;
    if (sparse_at < binding.sparse.size()) {
      slot = binding.sparse[sparse_at].slot;
      number = binding.sparse[sparse_at++].expression;
    } else {
      while (run < binding.dense.size() && in_run >= binding.dense[run].expressions.size()) {
        ++run;
        in_run = 0;
      }
      // Targets may run out before the storage does, which ends the walk here; create treats the
      // same case as a failure.
      if (run >= binding.dense.size()) break;
      slot = binding.dense[run].first_slot + in_run;
      number = binding.dense[run].expressions[in_run++];
    }
    if (slot >= values.size()) invariant_failure("modulation parameter slot index out of range");
    const double d = values[slot];
    // The base is stored even if the offset turns out to be zero, since a restore writes back its
    // targets without asking which of them changed.
    wide_bases_[j] = d;
    DoubleDoubleValue v;
    if (has_cache_) {
      if (number >= native_cache_.size()) invariant_failure("modulation expression number");
      v = native_cache_[number];
    } else {
      v = evaluate_native(expression_at(binding, number), signals);
    }
    // Without a value the slot keeps its bits and is not clamped; otherwise the rounded sum meets
    // the bound of target j.
    if (const std::optional<double> sum = offset_base(d, v))
      values[slot] = clamped(*sum, bounds_[j]);
  }
  applied_ = true;
}

// The legacy law: each target's compensated offset added to its base.
void ModulationOverlay::apply_legacy_binary64(std::span<double> values,
                                              const PlannedModulation& binding,
                                              std::span<const double> signals) {
  if (law_ != OffsetLaw::Legacy) invariant_failure("compiled legacy offset owner");
  if (has_cache_) {
    if (cache_.size() != binding.expressions.size()) invariant_failure("compiled expression table");
    for (std::size_t k = 0; k < cache_.size(); ++k)
      cache_[k] = evaluate_compensated(binding.expressions[k], signals);
  }
  // Gives a target's offset from the table when there is one, and otherwise evaluates it on the
  // spot. Both routes use evaluate_compensated, so the cache does not change the result.
  const auto value_of = [&](std::uint64_t e) {
    if (has_cache_) {
      if (e >= cache_.size()) invariant_failure("modulation expression number");
      return cache_[e];
    }
    return evaluate_compensated(expression_at(binding, e), signals);
  };
  if (!binding.dense.empty()) {
    std::size_t at = 0;
    for (const DenseRun& r : binding.dense) {
      check_run(r, at, wide_bases_.size(), at, bounds_.size(), values.size());
      const std::size_t n = r.expressions.size();
      std::memcpy(wide_bases_.data() + at, values.data() + r.first_slot, n * sizeof(double));
      for (std::size_t i = 0; i < n; ++i)
        update_wide(values[r.first_slot + i], value_of(r.expressions[i]), bounds_[at + i]);
      at += n;
    }
  } else {
    const std::size_t n = std::min({binding.sparse.size(), bounds_.size(), wide_bases_.size()});
    for (std::size_t i = 0; i < n; ++i) {
      const SlotExpression& p = binding.sparse[i];
      if (p.slot >= values.size())
        invariant_failure("modulation parameter slot index out of range");
      wide_bases_[i] = values[p.slot];
      update_wide(values[p.slot], value_of(p.expression), bounds_[i]);
    }
  }
  applied_ = true;
}

void ModulationOverlay::restore_binary64(std::span<double> values,
                                         const PlannedModulation& binding) {
  if (!applied_) return;
  // Binary64 bases exist just in an overlay created for the Binary64 domain; one without them goes
  // through restore.
  if (!has_wide_) invariant_failure("compiled wide modulation bases");
  if (!binding.dense.empty()) {
    std::size_t at = 0;
    for (const DenseRun& r : binding.dense) {
      check_run(r, at, wide_bases_.size(), at, bounds_.size(), values.size());
      std::memcpy(values.data() + r.first_slot, wide_bases_.data() + at,
                  r.expressions.size() * sizeof(double));
      at += r.expressions.size();
    }
  } else {
    const std::size_t n = std::min(binding.sparse.size(), wide_bases_.size());
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t slot = binding.sparse[i].slot;
      if (slot >= values.size()) invariant_failure("modulation parameter slot index out of range");
      values[slot] = wide_bases_[i];
    }
  }
  applied_ = false;
}

void ModulationOverlay::copy_from_checkpoint(const ModulationOverlay& checkpoint) {
  // The shape tests stand in front of the copies, because std::copy writes into the existing
  // storage and a longer checkpoint would run past its end.
  if (bases_.size() != checkpoint.bases_.size()) invariant_failure("slice length mismatch");
  if (has_wide_ != checkpoint.has_wide_)
    invariant_failure("checkpoint modulation parameter domain");
  if (wide_bases_.size() != checkpoint.wide_bases_.size() ||
      bounds_.size() != checkpoint.bounds_.size())
    invariant_failure("slice length mismatch");
  if (law_ != checkpoint.law_) invariant_failure("checkpoint offset law");
  if (has_cache_ != checkpoint.has_cache_) invariant_failure("checkpoint construction shape");
  if (cache_.size() != checkpoint.cache_.size() ||
      native_cache_.size() != checkpoint.native_cache_.size())
    invariant_failure("slice length mismatch");
  std::copy(checkpoint.bases_.begin(), checkpoint.bases_.end(), bases_.begin());
  std::copy(checkpoint.wide_bases_.begin(), checkpoint.wide_bases_.end(), wide_bases_.begin());
  std::copy(checkpoint.bounds_.begin(), checkpoint.bounds_.end(), bounds_.begin());
  // Copied along with the bases: a checkpoint taken between apply and restore then lets this
  // overlay restore the same values.
  applied_ = checkpoint.applied_;
  std::copy(checkpoint.cache_.begin(), checkpoint.cache_.end(), cache_.begin());
  std::copy(checkpoint.native_cache_.begin(), checkpoint.native_cache_.end(),
            native_cache_.begin());
  kernel_ = checkpoint.kernel_;
}

}  // namespace synth
