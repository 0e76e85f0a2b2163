#pragma once
// The general method of the phase-mixture integration with its real steps: the block's
// channel controls and read phase as polynomials in the block position, the
// classification of each panel's read, the completion routes (the preflight Taylor
// attempt, zero components, the reader-polynomial route, derivative anchors, plain Taylor
// completion) and the hull read of the boundary treatment, run for the 32 intervals of a
// block with one block cache.

#include <array>
#include <cstdint>
#include <expected>

#include "dsp/enclosure.h"
#include "dsp/periodic/cell_taylor/bounds.h"
#include "dsp/periodic/taylor/preparation.h"
#include "dsp/periodic/taylor/series.h"
#include "synth/phase_reconstruction/integration/anchor_derivatives.h"
#include "synth/phase_reconstruction/integration/panel_loop.h"
#include "synth/phase_reconstruction/integration/reader_polynomial.h"
#include "synth/wavetable/classify.h"
#include "synth/wavetable/reader_completion.h"

namespace synth {

// A control of the block: its constant enclosure without samples, else a polynomial of
// degree <= 19 in u = block position - 0.5.
struct ControlCurve {
  dsp::Enclosure constant{};
  std::array<dsp::Enclosure, 20> coefficients{};
  bool has_samples = false;

  static ControlCurve constant_of(dsp::Enclosure e) noexcept { return {e, {}, false}; }
  // The curve over the block positions u (Horner's rule). [any thread]
  dsp::Enclosure over(dsp::Enclosure u) const noexcept;
  // The curve over panel [a, b] of interval i re-expanded in the panel variable t.
  // [any thread]
  dsp::TaylorFactor over_panel(std::uint64_t interval, double a, double b) const noexcept;
};

// clamp((i + [a, b]) / 32, [0, 1]) - 0.5. [any thread]
dsp::Enclosure block_position(std::uint64_t interval, double a, double b) noexcept;

// Curve 0 the anchor value, 1 the amplitude, 2 the signed fundamental (Hz), 3 the morph
// position; the read phase in turns.
struct MixtureChannelControls {
  std::array<ControlCurve, 4> curves{};
  ControlCurve phase{};
  dsp::Enclosure scale{0.0, 0.0};
  double phase_extent = 0.0;
  double position_extent = 0.0;
  double widening_radius = 0.0;
};

struct MixtureIntegrationRequest {
  const MixtureRatePlan* geometry = nullptr;
  MixtureChannelControls controls{};
  CompletionLimits limits{};
  double scale_value = 0.0;  // g of the remainder bound
  bool vector_kernels = false;
};

struct MixtureFrameItem;

struct MixtureBlockCache {
  // A component whose Taylor terms at the anchor the memo holds, keyed by its bounds here.
  struct AnchoredComponent {
    const MixtureFrameItem* item = nullptr;
    ComponentBounds bounds{};
  };

  bool valid = false;
  dsp::Enclosure anchor_range{0.0, 0.0};
  ReaderBasisCell whole_interval_basis;
  dsp::TailPowerCache tail;
  ReaderFullScratch full_tables;  // the current panel's 24 powers rows and basis
  AnchorDerivativeMemo anchors;
  std::array<AnchoredComponent, 4> anchored{};
  std::uint32_t anchored_count = 0;

  // The anchor range from curves 0 and 1 at the block centre. [audio thread]
  explicit MixtureBlockCache(const MixtureChannelControls& controls) noexcept;
};

// The steps of one interval's panel loop.
class MixtureCompletionSteps {
 public:
  MixtureCompletionSteps(const MixtureIntegrationRequest& request, MixtureBlockCache& cache,
                         std::uint64_t interval) noexcept
      : request_(request), cache_(cache), interval_(interval) {}

  bool classify(const MixturePanel& panel) noexcept;
  PanelCompletion complete(const MixturePanel& panel, const Channels& weights,
                           const std::array<double, 8>& tolerances,
                           PhaseMixtureWork& work) noexcept;
  std::optional<Channels> hull(const MixturePanel& panel, const Channels& weights) noexcept;

  // The read geometry of the panel. [audio thread]
  PanelReadGeometry geometry(const MixturePanel& panel, const Channels& weights) noexcept;

 private:
  // The steps of `complete`, in the order they run. [audio thread]
  struct CompletionPass;
  bool bound_remainder(const MixturePanel& panel, const Channels& weights,
                       CompletionPass& pass) noexcept;
  std::optional<PanelCompletion> preflight(const MixturePanel& panel, const Channels& weights,
                                           const std::array<double, 8>& tolerances,
                                           CompletionPass& pass, PhaseMixtureWork& work) noexcept;
  std::optional<PanelCompletion> complete_by_reader(const std::array<double, 8>& tolerances,
                                                    CompletionPass& pass,
                                                    PhaseMixtureWork& work) noexcept;
  bool refresh_anchors(CompletionPass& pass, PhaseMixtureWork& work) noexcept;
  std::optional<PanelCompletion> complete_by_anchors(const std::array<double, 8>& tolerances,
                                                     CompletionPass& pass,
                                                     PhaseMixtureWork& work) noexcept;
  PanelCompletion complete_by_taylor(CompletionPass& pass, PhaseMixtureWork& work) noexcept;

  const MixtureIntegrationRequest& request_;
  MixtureBlockCache& cache_;
  std::uint64_t interval_;
  MixtureClassification classification_{};
};

// Interval i of the block. [audio thread]
std::expected<MixtureIntervalResult, PhaseMixtureIntegrationError> integrate_mixture_interval(
    const MixtureIntegrationRequest& request, MixtureBlockCache& cache, std::uint64_t interval,
    PhaseMixtureWork& work) noexcept;

// One component's Taylor attempt over a panel: the widening its Taylor completion adds
// whatever its prepared terms (each mass's share of the order-24 remainder of the phase
// expansion times the weight's bound), with the bounds the completion reads again.
struct TaylorAttempt {
  const PanelReadGeometry* geometry = nullptr;
  std::array<double, 8> radii{};
  std::array<dsp::Enclosure, 25> phase_powers{};  // M^n for |D(t)| <= M on [0, 1]
  std::size_t phase_degree = 0;
  dsp::Enclosure weight_bound{0.0, 0.0};    // the weight's bound on [0, 1]
  dsp::Enclosure weight_dropped{0.0, 0.0};  // its part past 25 coefficients
};

// Absent when the phase, a bound or the weight is not finite. [audio thread]
std::optional<TaylorAttempt> attempt_component_taylor(const PanelReadGeometry& geometry,
                                                      const dsp::HarmonicSeries& series,
                                                      const ComponentWeight& weight) noexcept;

// One component's channels over the panel by its Taylor terms `near`, prepared over the
// panel's start phase: the truncated series through the full powers table and the basis rows,
// widened by the mass's share of a bound on everything the truncations drop. Absent when a
// preparation or bound is not finite. [audio thread]
// The component's attempt over the same geometry, when given, supplies the bounds that
// the completion would otherwise compute again.
std::optional<Channels> taylor_component_channels(const PanelReadGeometry& geometry,
                                                  const ReaderPolynomialView& full,
                                                  const dsp::HarmonicSeries& series,
                                                  const dsp::TaylorSlot& near,
                                                  const ComponentWeight& weight,
                                                  const TaylorAttempt* attempt = nullptr) noexcept;

// Lower bounds of the radii that a component whose shifted constant Taylor term is `near`
// adds to each channel however the rest of its channels come out: that term alone, times
// the weight's constant term and the basis rows' first entries, already spans twice as
// much. Zeros when the view has no basis, the weight no slices or `near` is not finite.
// [audio thread]
std::array<double, 8> taylor_radius_floor(const ReaderPolynomialView& full,
                                          const dsp::Enclosure& near,
                                          const ComponentWeight& weight) noexcept;

// The 32 intervals with one block cache; allocates nothing. [audio thread]
std::expected<MixtureBlockResult, PhaseMixtureIntegrationError> integrate_mixture_block(
    const MixtureIntegrationRequest& request, PhaseMixtureWork& work) noexcept;

// The general mixture method that the block entry falls back to when the affine carrier
// declines: the block driver with these steps, on the caller's work record. [audio thread]
inline std::expected<MixtureBlockResult, PhaseMixtureIntegrationError> run_mixture_integration(
    const MixtureIntegrationRequest& request, PhaseMixtureWork& work) noexcept {
  return integrate_mixture_block(request, work);
}

}  // namespace synth
