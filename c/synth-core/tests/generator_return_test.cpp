/*
 * Verifies the filters that bring oversampled generator output back to the base rate. The plan's
 * taps are checked against SciPy windows and closed forms, then serve as the reference for a
 * double-precision decimator and a float stage. Both keep ring buffers between calls, so a test
 * must feed one object in order and give each comparison its own copy. Pair and block calls are
 * held to the exact bits of one process() call after another, including the ring contents they
 * leave behind.
 */
#include "synth/generator_return.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

#include "testing/allocation_counter.h"
#include "testing/commands.h"
#include "vector_math_roads.h"

namespace synth {
namespace {

// Runs Python once per call and parses one number per line; repr prints enough digits to restore
// each double exactly.
std::vector<double> scipy_kaiser(int length, double beta) {
  std::ostringstream command;
  command << "/usr/bin/python3 -c 'from scipy.signal.windows import kaiser\n"
             "for v in kaiser("
          << length << ", " << beta << "): print(repr(float(v)))'";
  std::istringstream lines(testing_support::checked_output(command.str()));
  std::vector<double> out;
  for (double v; lines >> v;) out.push_back(v);
  // A fatal assertion cannot be used in a function that returns a value. The failure is recorded
  // here, and the resize keeps the callers' indexing in range when the output is short.
  EXPECT_EQ(out.size(), std::size_t(length));
  out.resize(std::size_t(length));
  return out;
}

// Each tap over its ideal response is the Kaiser window at that offset.
TEST(GeneratorReturnPlan, DesignsAreKaiserWindowedIdealResponses) {
  const auto plan = GeneratorReturnPlan::build();
  const auto halfband_window = scipy_kaiser(47, 8);
  const auto lowpass_window = scipy_kaiser(79, 7);
  // Stored halfband taps are those at odd offsets from the centre of a 47-tap filter. Index j maps
  // to full position 2j and offset 2j - 23, so j = 0 is offset -23 and j = 23 is offset 23. The
  // other offsets have a zero ideal response, apart from the centre.
  for (std::size_t j = 0; j < kHalfbandTaps; ++j) {
    const double t = 2.0 * j - 23.0;
    const double ideal = std::sin(t * M_PI / 2) / (t * M_PI);
    EXPECT_NEAR(plan.halfband()[j], ideal * halfband_window[2 * j], 2e-7) << j;
    EXPECT_NE(plan.halfband()[j], 0.0);
  }
  for (std::size_t n = 0; n < kReturnLowpassTaps; ++n) {
    const double t = double(n) - 39.0;
    // At offset 0 the quotient is 0 / 0, so its limit, the cutoff 0.435, is used.
    const double ideal = t == 0 ? 0.435 : std::sin(t * 0.435 * M_PI) / (t * M_PI);
    EXPECT_NEAR(plan.lowpass()[n], ideal * lowpass_window[n], 2e-7) << n;
  }
}

TEST(GeneratorReturnPlan, CentreOuterAndMirroredTaps) {
  const auto plan = GeneratorReturnPlan::build();
  // The lowpass starts at index 24 and its centre lies 39 further on, at 63.
  EXPECT_EQ(plan.values[63], static_cast<double>(0.435f));
  // At either end of a Kaiser window the value is 1 / I0(beta). Dividing the tap by its ideal
  // response isolates that factor. The outer taps are tiny, so this relative check is much sharper
  // than the absolute tolerance used for the whole design.
  struct Outer {
    std::size_t index;
    double t, angle, beta;
  } outer[] = {{0, -23, 1.5707964, 8},
               {23, 23, 1.5707964, 8},
               {24, -39, 1.3665929, 7},
               {102, 39, 1.3665929, 7}};
  for (const Outer& o : outer) {
    const double ideal = std::sin(o.t * o.angle) / (o.t * 3.1415927);
    EXPECT_NEAR(plan.values[o.index] / ideal, 1.0 / std::cyl_bessel_i(0.0, o.beta), 1e-6)
        << o.index;
  }
  for (std::size_t j = 0; j < kHalfbandTaps / 2; ++j)
    EXPECT_EQ(std::memcmp(&plan.values[j], &plan.values[23 - j], sizeof(double)), 0) << j;
  // The 79 lowpass taps occupy indices 24 to 102; m = 39 compares the centre with itself.
  // Comparing bytes demands identical bits, not just nearly equal halves.
  for (std::size_t m = 0; m <= 39; ++m)
    EXPECT_EQ(std::memcmp(&plan.values[24 + m], &plan.values[102 - m], sizeof(double)), 0) << m;
  // Each double must survive a round trip through float, so a stage holding float taps uses the
  // same coefficients as the double decimator.
  for (std::size_t i = 0; i < plan.values.size(); ++i)
    EXPECT_EQ(plan.values[i], static_cast<double>(static_cast<float>(plan.values[i])));
}

// The chain written as plain convolutions at the full rate, then every second
// output: the reference both return forms must follow.
std::vector<double> reference_chain(const std::vector<double>& x, const std::vector<double>& hb,
                                    const std::vector<double>& lp, bool halfband) {
  auto filter_and_drop = [](const std::vector<double>& in, const std::vector<double>& taps) {
    std::vector<double> out;
    // Starting at 1 yields an output once both samples of a pair have arrived. The bound j <= n
    // leaves out samples before the start, matching rings that begin at zero.
    for (std::size_t n = 1; n < in.size(); n += 2) {
      double acc = 0;
      for (std::size_t j = 0; j < taps.size() && j <= n; ++j) acc += taps[j] * in[n - j];
      out.push_back(acc);
    }
    return out;
  };
  // With the halfband on, 600 inputs shrink to 300 and then to 150; with it off, 300 inputs give
  // 150.
  return filter_and_drop(halfband ? filter_and_drop(x, hb) : x, lp);
}

// Expands the plan into dense tap lists for the reference convolution. The halfband gets back its
// 0.5 centre at position 23 and the zeros between the stored taps, which sit at even positions 0
// to 46.
struct Chain {
  std::vector<double> halfband, lowpass;
  Chain() {
    const auto plan = GeneratorReturnPlan::build();
    halfband.assign(47, 0.0);
    halfband[23] = 0.5;
    for (std::size_t j = 0; j < kHalfbandTaps; ++j) halfband[2 * j] = plan.halfband()[j];
    lowpass.assign(plan.lowpass(), plan.lowpass() + kReturnLowpassTaps);
  }
};

TEST(ReturnDecimator, FollowsTheConvolutionReferenceInBothModes) {
  const auto plan = GeneratorReturnPlan::build();
  const Chain chain;
  std::mt19937 gen(8);
  std::uniform_real_distribution<double> v(-1, 1);
  for (std::uint8_t mode : {1, 2}) {
    // Mode 1 runs the lowpass alone and takes two inputs per output; mode 2 puts the halfband
    // first and takes four.
    const std::size_t per_output = mode == 1 ? 2 : 4;
    std::vector<double> x(per_output * 150);
    for (auto& s : x) s = v(gen);
    const auto expected = reference_chain(x, chain.halfband, chain.lowpass, mode == 2);
    // One state serves all 150 calls, because each output depends on samples kept from earlier
    // ones.
    ReturnDecimatorState state{};
    for (std::size_t i = 0; i < 150; ++i)
      ASSERT_NEAR(return_decimate(state, plan, mode, &x[per_output * i]), expected[i], 1e-13)
          << int(mode) << " " << i;
  }
}

TEST(ReturnDecimator, ModeZeroPassesAnythingThrough) {
  const auto plan = GeneratorReturnPlan::build();
  ReturnDecimatorState state{};
  const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), -0.0, 3.5};
  for (double x : values) {
    const double out = return_decimate(state, plan, 0, &x);
    // Bytes are compared because NaN never equals itself and -0.0 equals 0.0, so == would fail on
    // the first and miss a lost sign on the second.
    EXPECT_EQ(std::memcmp(&out, &x, sizeof x), 0);
  }
  EXPECT_EQ(state.halfband_position, 0u);
  EXPECT_EQ(state.lowpass_position, 0u);
}

// An impulse first in its pair comes out through the odd lowpass taps, second
// through the even ones, exactly.
TEST(ReturnDecimator, ImpulsesReadOutAlternateLowpassTaps) {
  const auto plan = GeneratorReturnPlan::build();
  for (std::size_t slot : {0u, 1u}) {
    ReturnDecimatorState state{};
    // Forty-five calls reach tap 89, beyond the last index 78, so the test also shows the impulse
    // leaving the ring. In slot 0, call 0 reads tap 1 and call 38 reads tap 77; in slot 1, call 39
    // reads the final tap 78.
    for (std::size_t call = 0; call < 45; ++call) {
      double in[2] = {0, 0};
      if (call == 0) in[slot] = 1.0;
      const double out = return_decimate(state, plan, 1, in);
      const std::size_t tap = 2 * call + (slot == 0 ? 1 : 0);
      // Exact equality holds because the sum has one nonzero term, a tap times 1.
      EXPECT_EQ(out, tap < kReturnLowpassTaps ? plan.lowpass()[tap] : 0.0) << slot << " " << call;
    }
  }
}

TEST(GraphReturnStage, DefaultLengthAndConstruction) {
  EXPECT_EQ(graph_return_default_length(), (std::pair<std::size_t, std::size_t>{79, 316}));
  const GraphReturnStage stage(2, 79);
  const auto plan = GeneratorReturnPlan::build();
  // Float and double compare exactly here because the plan's values are representable as floats.
  for (std::size_t i = 0; i < kHalfbandTaps; ++i)
    EXPECT_EQ(stage.halfband_taps[i], plan.halfband()[i]);
  ASSERT_EQ(stage.lowpass_taps.size(), 79u);
  for (std::size_t i = 0; i < 79; ++i) EXPECT_EQ(stage.lowpass_taps[i], plan.lowpass()[i]);
  // A lowpass without taps is allowed and must give positive zero, whatever the input; == alone
  // would accept -0.0.
  GraphReturnStage empty(1, 0);
  const float in[2] = {1.0f, -1.0f};
  const float out = empty.process(in);
  EXPECT_EQ(out, 0.0f);
  EXPECT_FALSE(std::signbit(out));
}

TEST(GraphReturnStage, FactorZeroPassesTheFirstInputAndTouchesNoRing) {
  GraphReturnStage stage(0, 79);
  const float in[1] = {std::numeric_limits<float>::quiet_NaN()};
  EXPECT_TRUE(std::isnan(stage.process(in)));
  EXPECT_EQ(stage.lowpass_position, 0u);
  EXPECT_EQ(stage.halfband_position, 0u);
}

TEST(GraphReturnStage, ImpulsesReadOutAlternateTaps) {
  for (std::size_t slot : {0u, 1u}) {
    GraphReturnStage stage(1, 79);
    for (std::size_t call = 0; call < 45; ++call) {
      float in[2] = {0, 0};
      if (call == 0) in[slot] = 1.0f;
      const std::size_t tap = 2 * call + (slot == 0 ? 1 : 0);
      EXPECT_EQ(stage.process(in), tap < 79 ? stage.lowpass_taps[tap] : 0.0f)
          << slot << " " << call;
    }
  }
}

TEST(GraphReturnStage, FollowsTheConvolutionReference) {
  const Chain chain;
  std::mt19937 gen(12);
  std::uniform_real_distribution<float> v(-1, 1);
  for (std::uint8_t factor : {1, 2}) {
    const std::size_t per_output = factor == 1 ? 2 : 4;
    std::vector<float> x(per_output * 150);
    for (auto& s : x) s = v(gen);
    const auto expected = reference_chain(std::vector<double>(x.begin(), x.end()), chain.halfband,
                                          chain.lowpass, factor == 2);
    GraphReturnStage stage(factor, 79);
    // The tolerance is 2e-6, against 1e-13 for the double decimator, because this stage works in
    // float.
    for (std::size_t i = 0; i < 150; ++i)
      ASSERT_NEAR(stage.process(std::span<const float>(&x[per_output * i], per_output)),
                  expected[i], 2e-6)
          << int(factor) << " " << i;
  }
}

// Two channels' stages run side by side give each stage's own outputs bit for bit, for
// every factor, and stages that do not match fall back to one after the other.
TEST(GraphReturnStage, PairsGiveEachStagesOwnBits) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> v(-1, 1);
  const struct {
    std::uint8_t factor_a, factor_b;
    std::size_t length_b;
  } cases[] = {{0, 0, 79}, {1, 1, 79}, {2, 2, 79}, {2, 2, 31}, {1, 2, 79}};
  for (const auto& c : cases) {
    GraphReturnStage a(c.factor_a, 79), b(c.factor_b, c.length_b);
    // Copied before any processing, so the lone stages start from the same ring contents and
    // positions.
    GraphReturnStage lone_a = a, lone_b = b;
    for (std::size_t i = 0; i < 200; ++i) {
      // Four values are passed for each factor, although factor 0 returns the first and factor 1
      // needs two.
      float x[4], y[4];
      for (float& s : x) s = v(gen);
      for (float& s : y) s = v(gen);
      const auto [l, r] = GraphReturnStage::process_pair(a, x, b, y);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(l), std::bit_cast<std::uint32_t>(lone_a.process(x)))
          << int(c.factor_a) << " " << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(r), std::bit_cast<std::uint32_t>(lone_b.process(y)))
          << int(c.factor_b) << " " << i;
    }
  }
}

// Frames returned a block at a time give the outputs and leave the rings of one process()
// call after another, bit for bit, for every factor, lowpass length and block length
// (blocks whose outputs do not fill the side-by-side sums included).
TEST(GraphReturnStage, BlocksGiveTheBitsOfOneFrameAfterAnother) {
  std::mt19937 gen(9);
  std::uniform_real_distribution<float> v(-1, 1);
  const struct {
    std::uint8_t factor;
    std::size_t length;
  } cases[] = {{0, 79}, {1, 79}, {2, 79}, {1, 31}, {2, 31}, {2, 1}, {1, 127}};
  // The lengths add up to 111 frames per round, 666 per case, so blocks begin at many ring
  // positions and the rings wrap repeatedly.
  const std::size_t blocks[] = {1, 3, 4, 7, 8, 9, 16, 31, 32};
  for (const auto& c : cases) {
    GraphReturnStage blocked(c.factor, c.length), lone(c.factor, c.length);
    std::size_t frame = 0;
    for (int round = 0; round < 6; ++round) {
      for (const std::size_t count : blocks) {
        std::vector<float> inputs(4 * count);
        for (float& s : inputs) s = v(gen);
        // The NaN enters the rings with the first frame of each block in this round. Bits must
        // agree while it is held there and in later rounds, once finite samples have replaced it.
        if (round == 2) inputs[0] = std::numeric_limits<float>::quiet_NaN();
        // A block may not exceed kBlockFrames, the size of the output array.
        float out[GraphReturnStage::kBlockFrames];
        blocked.process_block(inputs.data(), 4, count, out);
        for (std::size_t k = 0; k < count; ++k, ++frame) {
          const float want = lone.process(std::span<const float>(&inputs[4 * k], 4));
          ASSERT_EQ(std::bit_cast<std::uint32_t>(out[k]), std::bit_cast<std::uint32_t>(want))
              << int(c.factor) << " " << c.length << " frame " << frame;
        }
        // Equal positions and ring bytes mean the next call may be of either kind. Bytes are
        // compared because a ring may hold NaN.
        ASSERT_EQ(blocked.lowpass_position, lone.lowpass_position);
        ASSERT_EQ(blocked.halfband_position, lone.halfband_position);
        ASSERT_EQ(std::memcmp(blocked.lowpass_ring, lone.lowpass_ring, sizeof lone.lowpass_ring),
                  0);
        ASSERT_EQ(std::memcmp(blocked.halfband_ring, lone.halfband_ring, sizeof lone.halfband_ring),
                  0);
      }
    }
  }
}

// Both builds of the block filters (eight lanes a vector where the processor has the wide
// road, four on the baseline) give the bits of one frame after another, for every block
// length: whole groups of outputs, part-filled ones and lone outputs, after each other.
class GraphReturnBlockRoads : public testing_roads::VectorMathRoads {};
INSTANTIATE_TEST_SUITE_P(Roads, GraphReturnBlockRoads, testing::Values(true, false),
                         testing_roads::road_name);

TEST_P(GraphReturnBlockRoads, EveryBlockLengthGivesTheBitsOfOneFrameAfterAnother) {
  std::mt19937 gen(17);
  // Sums of unlike magnitudes, so that a tap added out of its order moves a bit.
  std::uniform_real_distribution<float> v(-1, 1);
  std::uniform_int_distribution<int> scale(-20, 20);
  for (const std::uint8_t factor : {std::uint8_t{1}, std::uint8_t{2}}) {
    GraphReturnStage blocked(factor, 79), lone(factor, 79);
    std::size_t frame = 0;
    // The stages are not reset between lengths, so blocks start after 0, 1, 3, 6, 10 frames and so
    // on, which varies the ring position along with the length.
    for (std::size_t count = 1; count <= GraphReturnStage::kBlockFrames; ++count) {
      std::vector<float> inputs(4 * count);
      for (float& s : inputs) s = std::ldexp(v(gen), scale(gen));
      float out[GraphReturnStage::kBlockFrames];
      blocked.process_block(inputs.data(), 4, count, out);
      for (std::size_t k = 0; k < count; ++k, ++frame) {
        const float want = lone.process(std::span<const float>(&inputs[4 * k], 4));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(out[k]), std::bit_cast<std::uint32_t>(want))
            << int(factor) << " block of " << count << ", frame " << frame;
      }
    }
  }
}

// Both channels returned a block at a time, each output times its frame's gain, give
// the outputs of one process() after another times the gain and leave the same rings:
// side by side for stages of one factor and length, one after the other otherwise, for
// frames packed four sub-samples apart and further.
TEST_P(GraphReturnBlockRoads, ChannelPairsWithGainsGiveTheBitsOfOneFrameAfterAnother) {
  std::mt19937 gen(23);
  std::uniform_real_distribution<float> v(-1, 1);
  std::uniform_int_distribution<int> scale(-20, 20);
  const struct {
    std::uint8_t factor;
    std::size_t left_length, right_length, stride;
  } cases[] = {{1, 79, 79, 4}, {2, 79, 79, 4}, {1, 79, 79, 5},  {2, 31, 31, 6},
               {1, 1, 1, 4},   {1, 79, 31, 4}, {2, 127, 127, 4}};
  for (const auto& c : cases) {
    GraphReturnStage left(c.factor, c.left_length), right(c.factor, c.right_length);
    GraphReturnStage lone_left = left, lone_right = right;
    std::size_t frame = 0;
    for (std::size_t count = 1; count <= GraphReturnStage::kBlockFrames; ++count) {
      // With stride 5, frame k starts at 5k and has one value after its four sub-samples. Those
      // gaps hold random numbers too, so reading one as input would change the output.
      std::vector<float> a(c.stride * count), b(c.stride * count), gains(count);
      for (float& x : a) x = std::ldexp(v(gen), scale(gen));
      for (float& x : b) x = std::ldexp(v(gen), scale(gen));
      for (float& g : gains) g = v(gen);
      // A NaN gain must spoil output 2 of this block and nothing else; the ring comparison below
      // shows that gains do not reach the filter state.
      if (count == 5) gains[2] = std::numeric_limits<float>::quiet_NaN();
      float out_left[GraphReturnStage::kBlockFrames];
      float out_right[GraphReturnStage::kBlockFrames];
      GraphReturnStage::process_block_pair(left, a.data(), right, b.data(), c.stride, count,
                                           gains.data(), out_left, out_right);
      for (std::size_t k = 0; k < count; ++k, ++frame) {
        // The gain is applied after filtering, as one float multiplication, so the rounding must
        // match that order.
        const float want_left =
            lone_left.process(std::span<const float>(&a[c.stride * k], 4)) * gains[k];
        const float want_right =
            lone_right.process(std::span<const float>(&b[c.stride * k], 4)) * gains[k];
        ASSERT_EQ(std::bit_cast<std::uint32_t>(out_left[k]),
                  std::bit_cast<std::uint32_t>(want_left))
            << int(c.factor) << " " << c.left_length << " block of " << count << ", frame "
            << frame;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(out_right[k]),
                  std::bit_cast<std::uint32_t>(want_right))
            << int(c.factor) << " " << c.right_length << " block of " << count << ", frame "
            << frame;
      }
      for (const auto& [blocked, lone] : {std::pair{&left, &lone_left}, {&right, &lone_right}}) {
        ASSERT_EQ(blocked->lowpass_position, lone->lowpass_position);
        ASSERT_EQ(blocked->halfband_position, lone->halfband_position);
        ASSERT_EQ(std::memcmp(blocked->lowpass_ring, lone->lowpass_ring, sizeof lone->lowpass_ring),
                  0);
        ASSERT_EQ(
            std::memcmp(blocked->halfband_ring, lone->halfband_ring, sizeof lone->halfband_ring),
            0);
      }
    }
  }
}

TEST(GeneratorReturnAudioThread, DecimationDoesNotAllocate) {
  const auto plan = GeneratorReturnPlan::build();
  ReturnDecimatorState state{};
  GraphReturnStage stage(2, 79);
  // Inputs are fixed arrays and the stage is built beforehand, so the counter below sees the
  // processing calls alone.
  const double wide[4] = {0.1, -0.2, 0.3, 0.4};
  const float narrow[4] = {0.1f, -0.2f, 0.3f, 0.4f};
  double sink = 0;
  testing_support::AllocationCounter counter;
  for (int i = 0; i < 500; ++i) {
    // i % 3 switches one state between the modes 0, 1 and 2, so changes of mode are covered as
    // well.
    sink += return_decimate(state, plan, static_cast<std::uint8_t>(i % 3), wide);
    sink += stage.process(narrow);
    float block[3];
    // Stride 0 rereads the same four values for each of the three frames, so the short array is
    // enough.
    stage.process_block(narrow, 0, 3, block);
    sink += block[2];
  }
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace synth
