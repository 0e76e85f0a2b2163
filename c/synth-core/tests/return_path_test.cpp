/*
 * Tests the return path that turns each block of 32 inputs into one output through four halving
 * stages and a final filter. The interval version and the plain double version run side by side
 * with an exact MPFR chain, which must lie inside every interval and close to every plain value.
 * State carries over from block to block, so blocks must be fed in order. Further tests cover the
 * filter design, failure reports, single kernel outputs, and the substep kernel that spreads 20
 * frames over 32 points.
 */
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <random>
#include <vector>

#include "base/cpu_features.h"
#include "synth/phase_reconstruction/decimation/substep.h"
#include "synth/phase_reconstruction/decimator/bounds.h"
#include "synth/phase_reconstruction/decimator/kernel.h"
#include "synth/phase_reconstruction/decimator/plain.h"
#include "synth/phase_reconstruction/source/moment_source.h"

namespace synth {
namespace {

using dsp::Enclosure;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Reads the bits as integers in numeric order, so neighbouring doubles differ by 1. Negative
// values are mirrored below zero, which puts -0.0 and 0.0 both at key 0.
double ulps_apart(double a, double b) {
  const auto key = [](double x) {
    const auto bits = std::bit_cast<std::int64_t>(x);
    return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
  };
  return std::abs(static_cast<double>(key(a) - key(b)));
}

const DecimatorKernel& kernel() {
  static const DecimatorKernel k = DecimatorKernel::design();
  return k;
}

TEST(DecimatorKernel, DesignMatchesItsCheckValues) {
  const DecimatorKernel& k = kernel();
  const decimator_design::FinalTaps taps = decimator_design::final_taps();
  struct Case {
    const char* name;
    double value;
    double expected;
  };
  const Case cases[] = {
      {"c_15", k.halfband[15], 0.31683951227863461},
      {"c_14", k.halfband[14], -0.10176259773478594},
      {"c_0", k.halfband[0], -1.1818709135885498e-05},
      {"I0(10)", decimator_design::bessel_i0(25.0), 2815.716628466255},
      {"g_c", k.final_centre, 0.43500068304223777},
      {"g_63", k.final_side[63], 0.31133604690787603},
      {"g_0", k.final_side[0], -8.509556479827007e-07},
      {"r", taps.normaliser, 0.9999984297904247},
  };
  for (const Case& c : cases) EXPECT_LE(ulps_apart(c.value, c.expected), 4.0) << c.name;

  double halfband_sum = 0.0;
  double largest = 0.0;
  for (std::size_t i = 0; i < 16; ++i) {
    halfband_sum += k.halfband[i];
    largest = std::max(largest, std::abs(k.halfband[i]));
    // c_15 positive, c_14 negative, ...
    EXPECT_EQ(k.halfband[i] > 0.0, i % 2 == 1) << i;
  }
  // The side taps are used twice and the centre tap is 0.5, so a side sum of 0.25 gives a gain of
  // 2 x 0.25 + 0.5 = 1 for a constant input.
  EXPECT_NEAR(halfband_sum, 0.25, 1e-15);
  EXPECT_EQ(largest, k.halfband[15]);
  double final_sum = 0.0;
  for (double g : k.final_side) final_sum += g;
  EXPECT_NEAR(2.0 * final_sum + k.final_centre, 1.0, 1e-15);
}

TEST(DecimatorKernel, FeatureWordPicksTheVectorBytes) {
  struct Case {
    std::uint32_t features;
    std::uint8_t vector_level;
    std::uint8_t packed_avx2;
  };
  const Case cases[] = {
      {0, 0, 0},
      {base::kCpuAvx, 1, 0},
      {base::kCpuAvx | base::kCpuAvx2, 1, 1},
      {base::kCpuAvx | base::kCpuAvx2 | base::kCpuAvx512f, 2, 1},
  };
  for (const Case& c : cases) {
    // AVX2 sets only the packed byte and leaves the vector level at 1, where AVX put it. AVX-512F
    // raises the level to 2. The taps do not depend on the features.
    const DecimatorKernel k = DecimatorKernel::design_for(c.features);
    EXPECT_EQ(k.vector_level, c.vector_level) << c.features;
    EXPECT_EQ(k.packed_avx2, c.packed_avx2) << c.features;
    EXPECT_EQ(k.halfband, kernel().halfband);
  }
}

// The return path in exact arithmetic: the input sequence since the reset (zeros before)
// and each stage's outputs as sequences of 4096-bit MPFR values, far more than the
// exponent spread of these sums needs, so every value is exact.
struct Big {
  static constexpr mpfr_prec_t kBits = 4096;
  mpfr_t v;
  Big() { mpfr_init2(v, kBits); }
  ~Big() { mpfr_clear(v); }
  // An mpfr_t owns allocated memory, so a member-wise copy would free it twice.
  Big(const Big&) = delete;
  Big& operator=(const Big&) = delete;
};

// Keeps the whole history instead of rings: sequence 0 holds the inputs and sequence s + 1 the
// outputs of stage s. A block adds 32, 16, 8, 4 and 2 values to the five sequences, and the final
// filter makes one output from the last. It keeps a reference to the kernel, which must outlive
// it.
class ExactChain {
 public:
  explicit ExactChain(const DecimatorKernel& k) : k_(k) {}

  // Appends 32 inputs and computes the new output exactly.
  void push(const std::array<double, 32>& input) {
    for (double x : input) mpfr_set_d(sequences_[0].emplace_back().v, x, MPFR_RNDN);
    for (std::size_t s = 0; s < 4; ++s) {
      const long pairs = static_cast<long>(sequences_[s].size() / 2);
      // Continues after the outputs already made, up to the last complete pair. The first block
      // gives m = 1 to 16 in stage 0, the second 17 to 32.
      for (long m = static_cast<long>(sequences_[s + 1].size()) + 1; m <= pairs; ++m)
        halfband(s, m);
    }
    final_output();
  }
  bool inside(const Enclosure& e) const {
    return mpfr_cmp_d(exact_.v, e.lower) >= 0 && mpfr_cmp_d(exact_.v, e.upper) <= 0;
  }
  double rounded() const { return mpfr_get_d(exact_.v, MPFR_RNDN); }

 private:
  // Value `index` of sequence s added to acc; indices before the reset are zeros.
  void add_value(mpfr_t acc, std::size_t s, long index) {
    // Skipping a negative index is the same as adding a zero, which is the state after a reset.
    if (index >= 0) mpfr_add(acc, acc, sequences_[s][static_cast<std::size_t>(index)].v, MPFR_RNDN);
  }
  void add_pair(mpfr_t acc, double c, std::size_t s, long i, long j) {
    // The two samples are added before the multiplication, as a symmetric filter allows. t_ is
    // overwritten by every call, so nothing may be kept in it across one.
    mpfr_set_zero(t_.v, 1);
    add_value(t_.v, s, i);
    add_value(t_.v, s, j);
    mpfr_mul_d(t_.v, t_.v, c, MPFR_RNDN);
    mpfr_add(acc, acc, t_.v, MPFR_RNDN);
  }
  // Output of pair m (1-based, as the rings count): A[p] = s[2p - 2], B[p] = s[2p - 1].
  void halfband(std::size_t s, long m) {
    Big& out = sequences_[s + 1].emplace_back();
    mpfr_set_zero(out.v, 1);
    // For m = 32 the tap pairs read indices 0 and 62, then 2 and 60, and so on to 30 and 32. All
    // lie evenly around index 31, the one the centre tap reads.
    for (long k = 0; k < 16; ++k) {
      add_pair(out.v, k_.halfband[static_cast<std::size_t>(k)], s, 2 * (m - 31 + k) - 2,
               2 * (m - k) - 2);
    }
    mpfr_set_zero(t_.v, 1);
    add_value(t_.v, s, 2 * (m - 16) - 1);
    mpfr_mul_d(t_.v, t_.v, 0.5, MPFR_RNDN);
    mpfr_add(out.v, out.v, t_.v, MPFR_RNDN);
  }
  void final_output() {
    // The newest value has index n, and the 64 pairs and the centre cover the 129 values from n -
    // 128 to n. Stage 3 adds two values a block, so the filter moves by two.
    const long n = static_cast<long>(sequences_[4].size()) - 1;
    mpfr_set_zero(exact_.v, 1);
    for (long j = 0; j < 64; ++j) {
      add_pair(exact_.v, k_.final_side[static_cast<std::size_t>(j)], 4, n - 128 + j, n - j);
    }
    mpfr_set_zero(t_.v, 1);
    add_value(t_.v, 4, n - 64);
    mpfr_mul_d(t_.v, t_.v, k_.final_centre, MPFR_RNDN);
    mpfr_add(exact_.v, exact_.v, t_.v, MPFR_RNDN);
  }

  const DecimatorKernel& k_;
  // A Big can be neither copied nor moved, and a deque can append without relocating its elements,
  // which a vector could not promise.
  std::array<std::deque<Big>, 5> sequences_;
  Big t_;
  Big exact_;
};

std::array<Enclosure, 32> points(const std::array<double, 32>& x) {
  std::array<Enclosure, 32> e{};
  for (std::size_t i = 0; i < 32; ++i) e[i] = Enclosure::point(x[i]);
  return e;
}

TEST(BoundsTarget, ExactOutputLiesInsideEveryEnclosureAndPlainIsClose) {
  struct Case {
    const char* name;
    double scale;
    int silent_every;  // every n-th block is silent (0: never)
  };
  const Case cases[] = {
      {"unit noise", 1.0, 0}, {"large with silences", 1e300, 3}, {"tiny", 1e-300, 0}};
  for (const Case& c : cases) {
    // The same seed for each case makes failures repeatable and gives the unit and tiny cases the
    // same noise at different scales.
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    ExactChain exact(kernel());
    BoundsTarget bounds;
    PlainReturnState plain;
    // The final filter needs 129 values at two a block, about 65 blocks, so 160 blocks run well
    // past the filling of the history.
    for (int block = 0; block < 160; ++block) {
      std::array<double, 32> x{};
      const bool silent = c.silent_every != 0 && block % c.silent_every == 0;
      for (double& v : x) v = silent ? 0.0 : u(rng) * c.scale;
      exact.push(x);
      const auto e = BoundsTarget::return_block(bounds, kernel(), points(x));
      const auto p = PlainDecimator::return_block(plain, kernel(), x);
      ASSERT_TRUE(e.has_value()) << c.name << " block " << block;
      ASSERT_TRUE(p.has_value()) << c.name << " block " << block;
      ASSERT_TRUE(exact.inside(*e)) << c.name << " block " << block << " [" << e->lower << ", "
                                    << e->upper << "] vs " << exact.rounded();
      EXPECT_NEAR(*p, exact.rounded(), 1e-13 * c.scale) << c.name << " block " << block;
    }
  }
}

TEST(BoundsTarget, SilenceStaysExactlyZero) {
  BoundsTarget bounds;
  PlainReturnState plain;
  for (int block = 0; block < 200; ++block) {
    const auto e = BoundsTarget::return_block(bounds, kernel(), {});
    ASSERT_TRUE(e.has_value());
    // Rounding outward would leave a tiny nonzero width even around zero, so these checks show
    // that zeros pass through every stage unwidened.
    EXPECT_EQ(e->lower, 0.0);
    EXPECT_EQ(e->upper, 0.0);
    EXPECT_EQ(PlainDecimator::return_block(plain, kernel(), {}), 0.0);
  }
}

TEST(BoundsTarget, PackedKernelChoicesGiveTheSameBits) {
  // Forcing the AVX2 kernel on a processor without it would run instructions it does not have, so
  // the test is skipped there.
  if ((base::cpu_features() & base::kCpuAvx2) == 0) {
    GTEST_SKIP() << "this processor has no AVX2: only the baseline packed kernel can run";
  }
  DecimatorKernel baseline = kernel();
  baseline.packed_avx2 = 0;
  DecimatorKernel avx2 = kernel();
  avx2.packed_avx2 = 1;
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  BoundsTarget a;
  BoundsTarget b;
  for (int block = 0; block < 100; ++block) {
    std::array<Enclosure, 32> x{};
    for (Enclosure& e : x) {
      const double m = u(rng);
      // Every fourth block is exact zeros and the others are intervals up to 1e-9 wide, so both
      // kernels meet zero and nonzero data in the same history.
      e = block % 4 == 0 ? Enclosure{0.0, 0.0} : Enclosure{m, m + std::abs(u(rng)) * 1e-9};
    }
    const auto ra = BoundsTarget::return_block(a, baseline, x);
    const auto rb = BoundsTarget::return_block(b, avx2, x);
    ASSERT_TRUE(ra.has_value());
    ASSERT_TRUE(rb.has_value());
    // Comparing bits also tells -0.0 from 0.0, which an ordinary comparison takes as equal.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(ra->lower), std::bit_cast<std::uint64_t>(rb->lower));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(ra->upper), std::bit_cast<std::uint64_t>(rb->upper));
  }
  // Equal outputs could hide a difference still waiting in the history, so the whole state is
  // compared too.
  EXPECT_EQ(std::memcmp(&a, &b, sizeof(BoundsTarget)), 0);
}

// A first block of noise so the state is not trivially zero.
template <class State, class Step>
void warm(State& state, Step step) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::array<double, 32> x{};
  for (double& v : x) v = u(rng);
  step(state, x);
}

TEST(ReturnPaths, NameTheFirstFailingStageAndLane) {
  // One such value is finite, but two of them sum to 2^1024, past the largest double.
  const double big = 0x1p1023;
  struct Case {
    const char* name;
    std::vector<std::pair<int, double>> blocks_inputs[3];  // up to three blocks
    PhaseReturnFailure failure;
    bool state_unchanged;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Pair 4 of two blocks back and pair 3 of the last block meet only in Halfband1 lane 3
  // of the last block, where their sum overflows.
  const Case cases[] = {
      {"infinite input 5", {{}, {}, {{5, kInf}}}, {ReturnStage::Input, 5}, true},
      {"NaN input 7", {{}, {}, {{7, nan}}}, {ReturnStage::Input, 7}, true},
      {"overflow in lane 3", {{{8, big}}, {}, {{6, big}}}, {ReturnStage::Halfband1, 3}, false},
  };
  for (const Case& c : cases) {
    BoundsTarget bounds;
    PlainReturnState plain;
    std::expected<Enclosure, PhaseReturnFailure> eb;
    std::expected<double, PhaseReturnFailure> ep;
    BoundsTarget bounds_before;
    PlainReturnState plain_before;
    for (int b = 0; b < 3; ++b) {
      std::array<double, 32> x{};
      // Counted since the reset, input 8 of the first block has index 8 and input 6 of the third
      // has index 70. In ExactChain's terms these are A[5] and A[36], which meet only at m = 36
      // under tap 0. The third block makes outputs 33 to 48, so that is lane 3.
      for (auto [i, v] : c.blocks_inputs[b]) x[static_cast<std::size_t>(i)] = v;
      // Copied before every block, so after the loop these hold the state just before the failing
      // one.
      bounds_before = bounds;
      plain_before = plain;
      std::array<Enclosure, 32> e{};
      for (std::size_t i = 0; i < 32; ++i) {
        // Only the upper end is NaN, so a check of the lower end alone would miss it.
        e[i] = std::isnan(x[i]) ? Enclosure{0.0, nan} : Enclosure{x[i], x[i]};
      }
      eb = BoundsTarget::return_block(bounds, kernel(), e);
      ep = PlainDecimator::return_block(plain, kernel(), x);
      if (b < 2) {
        ASSERT_TRUE(eb.has_value() && ep.has_value()) << c.name << " block " << b;
      }
    }
    ASSERT_FALSE(eb.has_value()) << c.name;
    ASSERT_FALSE(ep.has_value()) << c.name;
    EXPECT_EQ(eb.error(), c.failure) << c.name;
    EXPECT_EQ(ep.error(), c.failure) << c.name;
    if (c.state_unchanged) {
      // A bad input is found before anything is stored, so the state keeps every byte. The
      // overflow case makes no such promise, as it fails inside a stage.
      EXPECT_EQ(std::memcmp(&bounds, &bounds_before, sizeof(BoundsTarget)), 0) << c.name;
      EXPECT_EQ(std::memcmp(&plain, &plain_before, sizeof(PlainReturnState)), 0) << c.name;
    }
  }
}

// Compares the kernel's output for one index with the block function on the same data, bit for
// bit. Output a reads 32 values from x[a] on, so N outputs need N + 31 of them, and x must be at
// least that long. The centres are made from x only to have distinct values.
template <std::size_t N>
void expect_kernel_matches_block(const std::array<double, 16>& h, std::span<const double> x) {
  HalfbandKernel<N> kernel;
  kernel.h = h;
  kernel.x = x.first(N + 31);
  for (std::size_t a = 0; a < N; ++a) kernel.centre[a] = x[a + 7] * 3.0 - 1.0;
  std::array<double, N> block{};
  halfband_output(h, kernel.x, kernel.centre, block);
  for (std::size_t a = 0; a < N; ++a) EXPECT_EQ(kernel.output(a), block[a]) << N << " " << a;
}

TEST(HalfbandKernel, OneOutputIsTheBlocksValue) {
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::array<double, 16> h{};
  for (double& c : h) c = u(rng);
  std::vector<double> x(64);
  for (double& v : x) v = u(rng);
  expect_kernel_matches_block<2>(h, x);
  expect_kernel_matches_block<4>(h, x);
  expect_kernel_matches_block<8>(h, x);
  expect_kernel_matches_block<16>(h, x);
}

TEST(HalfbandKernelDeathTest, IndexOrWindowPastTheEndStops) {
  // This style starts the test program anew for the child process instead of only forking it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<double> x(33);
  HalfbandKernel<4> kernel;
  kernel.x = x;
  // Output a needs a + 32 values. Output 1 just fits into 33, output 2 needs 34, and output 4 is
  // past the kernel's own count.
  EXPECT_EQ(kernel.output(1), 0.0);
  EXPECT_DEATH((void)kernel.output(2), "halfband");
  EXPECT_DEATH((void)kernel.output(4), "halfband");
}

TEST(AlignmentHistory, EntryReadsIndexPlusOffset) {
  AlignmentHistory history;
  for (std::size_t k = 0; k < 32; ++k) history.entries[k] = {static_cast<double>(k), -1.0};
  EXPECT_EQ(history.entry(3, 4), (std::complex<double>{7.0, -1.0}));
  // 0 + 31 is the last entry, so 1 + 31 must stop although each argument is in range by itself.
  EXPECT_EQ(history.entry(0, 31), (std::complex<double>{31.0, -1.0}));
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH((void)history.entry(1, 31), "alignment history");
}

TEST(PlainDecimator, StageCalledDirectlyTakesNonFiniteInputAsZero) {
  HalfbandRing with_nan;
  HalfbandRing with_zero;
  std::array<double, 32> x{};
  for (std::size_t i = 0; i < 32; ++i) x[i] = 0.01 * static_cast<double>(i);
  std::array<double, 32> y = x;
  x[9] = std::numeric_limits<double>::quiet_NaN();
  x[20] = -kInf;
  y[9] = 0.0;
  y[20] = 0.0;
  std::array<double, 16> a{};
  std::array<double, 16> b{};
  // return_block refuses such inputs with a failure, but the stage itself has no way to report one
  // here and works as if they were zeros.
  PlainDecimator::halfband_stage(with_nan, kernel().halfband, x, a);
  PlainDecimator::halfband_stage(with_zero, kernel().halfband, y, b);
  EXPECT_EQ(a, b);
}

TEST(PlainDecimator, ConstantInputSettlesAtTheFilterGains) {
  const DecimatorKernel& k = kernel();
  double g = 0.0;
  for (double c : k.halfband) g += c;
  // The gain of one halving stage for a constant: the centre tap plus each side tap twice. Four
  // stages and the final filter multiply the input by g^4 f.
  g = 0.5 + 2.0 * g;
  double f = 0.0;
  for (double q : k.final_side) f += q;
  f = k.final_centre + 2.0 * f;
  PlainReturnState state;
  std::array<double, 32> x{};
  x.fill(0.75);
  double y = 0.0;
  // The history must be full of the constant before the output settles, and 200 blocks are more
  // than enough.
  for (int i = 0; i < 200; ++i) y = *PlainDecimator::return_block(state, k, x);
  EXPECT_NEAR(y, 0.75 * g * g * g * g * f, 1e-14);
}

TEST(PlainDecimator, HistoryIndexWrapsAfter128Blocks) {
  PlainReturnState state;
  for (int i = 0; i < 128; ++i) {
    ASSERT_TRUE(PlainDecimator::return_block(state, kernel(), {}).has_value());
    if (i == 0) {
      // Each block moves the index by the two values the last halving stage makes, and 128 x 2 =
      // 256 brings it back to 0.
      EXPECT_EQ(state.index, 2u);
    }
  }
  EXPECT_EQ(state.index, 0u);
}

const LagrangeSubstepKernel& substep() {
  static const LagrangeSubstepKernel k = LagrangeSubstepKernel::build();
  return k;
}

TEST(LagrangeSubstepKernel, LastColumnIsNodeOneAndRowsSumToOne) {
  for (std::size_t k = 0; k < 20; ++k) {
    // Frame k sits at position k - 9 and column j at (j + 1) / 32, so the last column falls on
    // frame 10 and must take that frame alone.
    EXPECT_EQ(substep().weights[k][31], k == 10 ? 1.0 : 0.0) << k;
  }
  for (std::size_t j = 0; j < 32; ++j) {
    double sum = 0.0;
    for (std::size_t k = 0; k < 20; ++k) sum += substep().weights[k][j];
    // Weights that sum to one reproduce a constant.
    EXPECT_NEAR(sum, 1.0, 1e-9) << j;
  }
  for (std::size_t j = 0; j < 20; ++j) {
    const auto row = cardinal_basis_row(j);
    EXPECT_EQ(row, substep().weights[j]) << j;
    EXPECT_EQ(row[31], j == 10 ? 1.0 : 0.0) << j;
  }
}

TEST(LagrangeSubstepKernel, ExpandsConstantRampPolynomialAndNaNChannels) {
  SubstepFrames frames{};
  for (std::size_t k = 0; k < 20; ++k) {
    const double x = static_cast<double>(k) - 9.0;
    frames[k] = {0.25, x * x * x - 2.0 * x,
                 k == 4 ? std::numeric_limits<double>::quiet_NaN() : 1.0};
  }
  SubstepBlocks out{};
  substep().expand(frames, false, 0.0, out);
  for (std::size_t j = 0; j < 32; ++j) {
    const double s = static_cast<double>(j + 1) / 32.0;
    // The constant must come out exactly, which is stricter than the 1e-9 allowed for the weight
    // sums.
    EXPECT_EQ(out[0][j], 0.25) << j;
    EXPECT_NEAR(out[1][j], s * s * s - 2.0 * s, 1e-9) << j;  // a cubic is reproduced
    // One NaN frame spoils all 32 points of its channel, even the last, where its weight is 0,
    // since 0 x NaN is NaN. The other channels are not touched.
    EXPECT_TRUE(std::isnan(out[2][j])) << j;
  }
  EXPECT_EQ(out[1][31], frames[10][1]);

  frames[9][0] = 3.0;
  substep().expand(frames, true, 0.5, out);
  for (std::size_t j = 0; j < 32; ++j) {
    // With the flag set, channel 0 is a line from frame 9 and ignores the other frames: it ends at
    // 3 + 0.5 = 3.5, though frame 10 holds 0.25. Channel 1 is still interpolated.
    EXPECT_EQ(out[0][j], 3.0 + static_cast<double>(j + 1) * 0.5 / 32.0) << j;
    EXPECT_NEAR(out[1][j], std::pow((j + 1) / 32.0, 3) - 2.0 * (j + 1) / 32.0, 1e-9);
  }
  SubstepFrames zeros{};
  substep().expand(zeros, false, 0.0, out);
  for (const auto& block : out) {
    for (double v : block) EXPECT_EQ(v, 0.0);
  }
}

}  // namespace
}  // namespace synth
