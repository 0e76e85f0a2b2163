/*
 * Exercises the stretch renderer on synthetic signals: tones, clicks, constants, silence and
 * generated voices. Most of the work goes through one road, in this order: a profile prepares the
 * source into attacks, the planner turns attacks and a time map into a plan, and the renderer
 * turns plan and source view into samples. That whole render then serves as the yardstick for
 * partial, threaded and signal-level checks. The grain search is tested apart from that road,
 * against a slow chain built here from the same similarity score. Many comparisons are bit for
 * bit, so a change in rounding or in the order of float operations can fail them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "base/muldiv.h"
#include "pcm/cancel_token.h"
#include "resample/stretch_plan.h"
#include "resample/wsola_render.h"
#include "stretch_fixtures.h"
#include "testing/signals.h"

namespace resample {
namespace {

using test::mono;
using test::stereo;

WsolaProfile profile_at(std::uint32_t rate) {
  return *WsolaProfile::create(rate);
}

// Reports a rejected map with EXPECT because ASSERT needs a function returning void; the
// dereference that follows still relies on the markers being valid.
TimeMap map_of(std::vector<WarpMarker> m) {
  auto map = TimeMap::from_points(std::move(m));
  EXPECT_TRUE(map.has_value());
  return *map;
}

StretchSourceView view_of(const pcm::AudioBuffer& b) {
  return *StretchSourceView::create(b, b.sample_rate);
}

// Plans and renders the whole output of `map`.
struct Whole {
  // Kept beside the samples so that a test can render other ranges from the very same plan or look
  // up its windows.
  StretchPlan plan;
  pcm::AudioBuffer out;
};
// Runs prepare, plan and render over [0, render_end). Plan and render get the same range, so the
// plan covers each frame asked for.
Whole render_whole(const WsolaProfile& p, const pcm::AudioBuffer& src, const TimeMap& map) {
  auto attacks = p.prepare(src);
  EXPECT_TRUE(attacks);
  auto plan = plan_wsola_windows(p, *attacks, map, 0, map.render_end());
  EXPECT_TRUE(plan) << plan.error();
  auto out = render_stretch_plan(p, *plan, 0, map.render_end(), view_of(src));
  EXPECT_TRUE(out) << out.error();
  return {*plan, *out};
}

// A quiet tone below the attack floor, so that only the clicks are attacks.
std::vector<float> quiet_tone(std::uint32_t rate) {
  std::vector<float> s(rate);
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<float>(
        0.002 * std::sin(2.0 * 3.14159265358979 * 220.0 * static_cast<double>(i) / rate));
  return s;
}

// Stricter than comparing floats with ==: 0.0 and -0.0 count as different, and NaNs with equal
// bits count as the same. The size test comes first, so memcmp never reads past the shorter
// vector.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// A random map whose ordinary segments stretch between 0.5 and 2 times, with an
// occasional cut or hold so that fades occur.
TimeMap random_map(std::mt19937& gen, std::uint64_t source_frames) {
  // The engine yields the same numbers everywhere, but the standard leaves the distributions'
  // algorithms to the library, so one seed may give different maps on different toolchains.
  std::uniform_int_distribution<std::uint64_t> len(1500, 20000);
  std::uniform_real_distribution<double> ratio(0.5, 2.0);
  std::uniform_int_distribution<int> kind(0, 9);
  std::vector<WarpMarker> m{{0, 0}};
  while (m.back().source < source_frames) {
    WarpMarker last = m.back();
    const int k = kind(gen);
    // A cut moves the source on by 375 to 5000 frames (or up to the end) while render time stands
    // still. The size test rules out a cut or hold straight after the origin marker.
    if (k == 0 && m.size() > 1) {
      m.push_back({std::min(source_frames, last.source + len(gen) / 4), last.render});  // cut
      continue;
    }
    // A hold does the reverse: render time moves on and the source stays. There is no continue
    // here, so an ordinary segment follows at once and each pass of the loop advances the source,
    // which lets it end.
    if (k == 1 && m.size() > 1) m.push_back({last.source, last.render + len(gen) / 4});  // hold
    // Read again because the hold may have just added a marker; the segment must start from there.
    last = m.back();
    const std::uint64_t s = std::min(source_frames - last.source, len(gen));
    const auto r = static_cast<std::uint64_t>(std::llround(static_cast<double>(s) * ratio(gen)));
    // At least one render frame, as a segment of zero render length would be a cut.
    m.push_back({last.source + s, last.render + std::max<std::uint64_t>(r, 1)});
  }
  return map_of(m);
}

TEST(StretchRender, WindowsEqualTheSameFramesOfAWholeRender) {
  struct Case {
    std::uint32_t rate;
    int channels;
    bool planar;
    std::uint32_t seed;
  } cases[] = {
      {48000, 1, false, 1}, {48000, 2, false, 2}, {22050, 2, true, 3},
      {44100, 1, false, 4}, {8000, 1, false, 5},
  };
  // Covers mono, interleaved and planar stereo at several rates. For each, windows of the whole
  // render are compared with two other ways to get them: a sub-range of the full plan, and a plan
  // made for that window alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    std::mt19937 gen(c.seed);
    const WsolaProfile p = profile_at(c.rate);
    const std::size_t frames = c.rate * 3 / 2;
    const auto left = test::voice(frames, c.rate, c.rate / 4, c.seed);
    const auto src =
        c.channels == 1
            ? mono(left, c.rate)
            : stereo(left, test::voice(frames, c.rate, c.rate / 3, c.seed + 100), c.rate, c.planar);
    const TimeMap map = random_map(gen, frames);
    const Whole whole = render_whole(p, src, map);
    const auto attacks = p.prepare(src);
    ASSERT_TRUE(attacks);
    // Both ends are inclusive, so a window may touch the end of the output.
    std::uniform_int_distribution<std::uint64_t> pos(0, map.render_end());
    for (int trial = 0; trial < 8; ++trial) {
      std::uint64_t a = pos(gen), b = pos(gen);
      if (a > b) std::swap(a, b);
      // Becomes an empty window if a already lies at render_end.
      if (trial == 0) b = std::min(map.render_end(), a + 1);  // a single frame
      const auto expected = test::frames_of(whole.out, a, b);

      auto from_whole_plan = render_stretch_plan(p, whole.plan, a, b, view_of(src));
      ASSERT_TRUE(from_whole_plan);
      EXPECT_TRUE(same_bits(from_whole_plan->samples, expected.samples)) << a << ".." << b;

      // Planned for the window alone and rendered from only the source it needs.
      auto plan = plan_wsola_windows(p, *attacks, map, a, b);
      ASSERT_TRUE(plan);
      // Cuts the source down to [support_start, support_end). The start is passed to bind as well,
      // because the plan counts frames from the beginning of the full source while the part begins
      // at its own frame 0.
      const auto part = test::frames_of(src, plan->support_start, plan->support_end);
      auto bound = StretchRenderSource::bind(p, *plan, part, plan->support_start);
      ASSERT_TRUE(bound) << bound.error();
      auto rendered = bound->render(a, b);
      ASSERT_TRUE(rendered);
      EXPECT_EQ(rendered->layout, src.layout);
      EXPECT_EQ(rendered->planar, src.planar);
      EXPECT_TRUE(same_bits(rendered->samples, expected.samples)) << a << ".." << b;
    }
  }
}

// One shared plan, profile and source rendered in pieces on several threads.
TEST(StretchRender, ConcurrentPiecesOfOneSharedPlanMatchTheWholeRender) {
  const std::uint32_t rate = 22050;
  const WsolaProfile p = profile_at(rate);
  const auto src = mono(test::voice(rate, rate, rate / 4, 17), rate);
  // The first half second is stretched to twice its length and the second half plays 1:1, so the
  // pieces cover both kinds of segment.
  const TimeMap map = map_of({{0, 0}, {rate / 2, rate}, {rate, rate * 3 / 2}});
  const Whole whole = render_whole(p, src, map);
  const auto view = view_of(src);
  constexpr int kThreads = 4;
  // Sized before the threads start: each one writes only its own element and nothing reallocates,
  // so no lock is needed.
  std::vector<pcm::AudioBuffer> parts(kThreads);
  std::vector<std::thread> threads;
  // Rounded up so that four pieces reach the end: 33075 / 4 + 1 = 8269, giving three pieces of
  // 8269 frames and a last one of 8268.
  const std::uint64_t step = map.render_end() / kThreads + 1;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const std::uint64_t a = std::min(map.render_end(), t * step),
                          b = std::min(map.render_end(), a + step);
      auto r = render_stretch_plan(p, whole.plan, a, b, view);
      // A failed piece stays empty, which leaves the joined output too short and fails the
      // comparison below.
      if (r) parts[t] = std::move(*r);
    });
  // Must come before parts is read, and before the locals that the lambdas hold by reference go
  // away.
  for (auto& t : threads) t.join();
  std::vector<float> joined;
  for (const auto& part : parts)
    joined.insert(joined.end(), part.samples.begin(), part.samples.end());
  EXPECT_TRUE(same_bits(joined, whole.out.samples));
}

// Energy outside f ± 20 Hz relative to the energy inside, in dB, over a
// Hann-windowed stretch of `x` (a DFT of the bins near f; Parseval for the rest).
double thd_plus_noise_db(const std::vector<float>& x, std::size_t start, std::size_t n, double f,
                         double rate) {
  // Needs start + n <= x.size(). The result is negative when the tone dominates: -40 dB means the
  // rest holds a ten-thousandth of the tone's energy.
  constexpr double kPi = 3.14159265358979323846;
  std::vector<double> y(n);
  double total = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    y[i] = x[start + i] * (0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / (n - 1)));
    total += y[i] * y[i];
  }
  const double bin = rate / static_cast<double>(n);
  double band = 0.0;
  // Starts at the first bin above f - 20. With n = 131072 at 48 kHz a bin is about 0.366 Hz wide,
  // so 440 Hz takes bins 1147 to 1256: 110 sums rather than a full transform.
  for (auto k = static_cast<std::size_t>((f - 20.0) / bin) + 1; k * bin < f + 20.0; ++k) {
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      // Reducing k * i modulo n keeps the angle below one turn without changing its sine or
      // cosine, so large products cost no precision.
      const double a = 2.0 * kPi * static_cast<double>(k * i % n) / static_cast<double>(n);
      re += y[i] * std::cos(a);
      im -= y[i] * std::sin(a);
    }
    band += 2.0 * (re * re + im * im) / static_cast<double>(n);  // both signs of frequency
  }
  return 10.0 * std::log10((total - band) / band);
}

// A steady tone through the public road keeps its level across the 24-grain
// block seams (where independently searched grain chains used to cancel it by
// up to 11 dB every 288 ms) and stays a clean tone.
TEST(StretchRender, SteadyToneKeepsItsLevelAndPurityAcrossBlockSeams) {
  const std::uint32_t rate = 48000;
  const WsolaProfile p = profile_at(rate);
  const std::size_t frames = rate * 4;
  const auto tone = testing_support::sine(440.0, rate, frames, 0.5);
  const auto src = mono(tone, rate);
  for (const double ratio : {1.25, 0.85}) {
    SCOPED_TRACE(ratio);
    const auto out_frames = static_cast<std::uint64_t>(std::llround(frames * ratio));
    const Whole w = render_whole(p, src, map_of({{0, 0}, {frames, out_frames}}));
    const auto& y = w.out.samples;
    ASSERT_EQ(y.size(), out_frames);
    // The peak of every period-long span, over the whole output.
    const std::size_t period = rate / 440 + 1;
    for (std::size_t i = 0; i + period <= y.size(); i += period / 2) {
      float peak = 0.0f;
      for (std::size_t j = 0; j < period; ++j) peak = std::max(peak, std::fabs(y[i + j]));
      // The limit of 1 dB allows peaks from about 0.446 to 0.561. A silent span gives minus
      // infinity and fails too.
      const double db = 20.0 * std::log10(peak / 0.5);
      ASSERT_LT(std::fabs(db), 1.0) << "at frame " << i;
    }
    EXPECT_LT(thd_plus_noise_db(y, rate / 10, std::size_t{1} << 17, 440.0, rate), -40.0);
  }
}

// Frequency of a steady tone from its rising zero crossings in [start, end)
// (each placed between its two samples by linear interpolation).
double zero_crossing_frequency(const std::vector<float>& x, std::size_t start, std::size_t end,
                               double rate) {
  double first = -1.0, last = -1.0;
  std::size_t count = 0;
  for (std::size_t i = start + 1; i < end; ++i)
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      // With samples -0.25 and 0.75 the crossing lies at i - 1 + 0.25.
      const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (count == 0) first = t;
      last = t;
      ++count;
    }
  // N crossings enclose N - 1 periods. With fewer than two there is no period to measure, and the
  // 0 returned makes the caller's cents value infinite, so its check fails.
  return count < 2 ? 0.0 : static_cast<double>(count - 1) * rate / (last - first);
}

// A steady tone keeps its pitch at every ratio: grain chains started afresh at
// each block met their predecessor a fraction of a period off, and reading the
// block at a sliding offset to join them bent the tone by 4.5 to 4.8 cents.
TEST(StretchRender, SteadyToneKeepsItsPitch) {
  const std::uint32_t rate = 44100;
  const WsolaProfile p = profile_at(rate);
  const std::size_t frames = rate * 3;
  const auto src = mono(testing_support::sine(440.0, rate, frames, 0.5), rate);
  for (const double ratio : {0.85, 1.25, 1.5, 2.0}) {
    SCOPED_TRACE(ratio);
    const auto out_frames = static_cast<std::uint64_t>(std::llround(frames * ratio));
    const Whole w = render_whole(p, src, map_of({{0, 0}, {frames, out_frames}}));
    // Leaves out a quarter second at each end, so only the steady middle is measured. Half a cent
    // at 440 Hz is about 0.13 Hz.
    const double f = zero_crossing_frequency(w.out.samples, rate / 4, out_frames - rate / 4, rate);
    EXPECT_LT(std::fabs(1200.0 * std::log2(f / 440.0)), 0.5) << f << " Hz";
  }
}

TEST(StretchRender, ClickTrainKeepsEachClickUnstretchedAtItsMappedTime) {
  const std::uint32_t rate = 48000;
  const WsolaProfile p = profile_at(rate);
  auto signal = quiet_tone(rate);
  std::vector<std::uint64_t> clicks;
  // Ten clicks, at 2400, 7200 and so on up to 45600. The margin at both ends leaves room for the
  // roll around a click; w - pre below is unsigned and would wrap if pre_roll exceeded 2400.
  for (std::uint64_t w = 2400; w + 2400 <= signal.size(); w += 4800) {
    signal[w] = 1.0f;
    clicks.push_back(w);
  }
  const auto src = mono(signal, rate);
  const TimeMap map = map_of({{0, 0}, {48000, 72000}});
  const Whole whole = render_whole(p, src, map);
  const std::uint64_t pre = p.pre_roll(), post = p.post_roll();
  for (std::uint64_t w : clicks) {
    // The map stretches by 1.5, and w is even, so the division is exact: 2400 goes to 3600.
    const std::uint64_t t = w * 3 / 2;
    // Source and render spans have the same length, pre + post, which is what makes the window a
    // plain copy around the click.
    ASSERT_TRUE(whole.plan.contains_window({w - pre, w + post, t - pre, t + post, false, false}))
        << w;
    for (std::uint64_t i = 0; i < pre + post; ++i)
      ASSERT_EQ(whole.out.samples[t - pre + i], signal[w - pre + i]) << w << " + " << i;
    EXPECT_EQ(whole.out.samples[t], 1.0f);
  }
}

TEST(StretchRender, CopyWindowsReproduceTheSourceAndFadeAtCuts) {
  const std::uint32_t rate = 48000;
  const WsolaProfile p = profile_at(rate);
  const auto signal = test::voice(20000, rate, 6000, 7);
  const auto src = mono(signal, rate);
  const Whole identity = render_whole(p, src, TimeMap::identity(20000));
  EXPECT_TRUE(same_bits(identity.out.samples, signal));

  // A cut before a 1:1 segment: it fades in from exactly 0 and plays the source from T on.
  const auto dc = mono(std::vector<float>(5000, 0.5f), rate);
  // Source frames 0 to 1000 are dropped at render time 0, then 4000 frames play 1:1.
  const Whole cut = render_whole(p, dc, map_of({{0, 0}, {1000, 0}, {5000, 4000}}));
  const std::uint64_t t = p.transient_len;
  EXPECT_EQ(cut.out.samples[0], 0.0f);
  for (std::uint64_t i = 1; i < t; ++i) {
    EXPECT_GT(cut.out.samples[i], cut.out.samples[i - 1]);
    EXPECT_LT(cut.out.samples[i], 0.5f);
  }
  for (std::uint64_t i = t; i < 4000; ++i) ASSERT_EQ(cut.out.samples[i], 0.5f) << i;
}

TEST(StretchRender, StretchedWindowsStartAndEndOnTheRawSource) {
  const std::uint32_t rate = 48000;
  const WsolaProfile p = profile_at(rate);
  struct Case {
    std::uint64_t source, render;
  } cases[] = {{10000, 15000}, {10000, 6000}, {500, 700}, {3, 2}, {2, 3}};
  // Includes segments of two or three frames, far shorter than a grain, where the first and last
  // output frames must still equal the source exactly.
  for (const auto& c : cases) {
    const auto signal = test::voice(c.source, rate, 4000, 9);
    const Whole w = render_whole(p, mono(signal, rate), map_of({{0, 0}, {c.source, c.render}}));
    ASSERT_EQ(w.out.samples.size(), c.render);
    EXPECT_EQ(w.out.samples.front(), signal.front()) << c.source;
    EXPECT_EQ(w.out.samples.back(), signal.back()) << c.source;
  }
}

TEST(StretchRender, MirroredPositionsFoldBackIntoTheWindow) {
  // The window holds 10 source frames, so reads repeat every 20: 115 is offset 15 and folds to 19
  // - 15 = 4, read at 104, while 125 is offset 25, which wraps to 5. The edge frame is read twice,
  // at 109 and 110.
  const StretchWindow w{100, 110, 0, 20, false, false};
  struct Case {
    std::uint64_t p, read;
  } cases[] = {{100, 100}, {109, 109}, {110, 109}, {115, 104}, {119, 100}, {120, 100}, {125, 105}};
  for (const auto& c : cases) EXPECT_EQ(mirrored_position(w, c.p), c.read) << c.p;
}

// The straightforward search: the chain of grains from the window's first up to
// the last grain of block b, every score through grain_similarity.
GrainBlock reference_chain(const WsolaProfile& p, const StretchSourceView& v,
                           const StretchWindow& w, std::uint64_t b) {
  const std::uint64_t n = p.window_len, m = w.render_end - w.render_start,
                      ls = w.source_end - w.source_start;
  GrainBlock out;
  // Starts from grain 0 even for a late block, because each grain is matched against the one
  // before it.
  const std::uint64_t last = std::min((m - 1) / n, 24 * b + 24);
  for (std::uint64_t k = 0; k <= last; ++k) {
    const std::uint64_t nominal = w.source_start + *base::mul_div_floor(k * n, ls, m);
    if (k == 0) {
      out.offsets.push_back(nominal);
      out.fractions.push_back(0.0);
      continue;
    }
    // Where the previous grain would go on reading if it simply continued; candidates are scored
    // by how well they match that spot, shifted by the previous grain's fraction.
    const std::uint64_t ref = out.offsets.back() + n;
    const double frac = out.fractions.back();
    const auto score = [&](std::uint64_t c, std::uint64_t step) {
      return grain_similarity(p, v, w, ref, nominal, c, step, frac);
    };
    // The test before subtracting keeps the unsigned value from wrapping near 0.
    const std::uint64_t lo =
        std::max(w.source_start, nominal > p.search_radius ? nominal - p.search_radius : 0);
    const std::uint64_t hi = std::min(w.source_end - 1, nominal + p.search_radius);
    // Nominal is scored first and only a strictly better score replaces it, so ties stay at
    // nominal. It may also lie off the coarse grid, which counts from lo.
    double best = score(nominal, p.search_stride);
    std::uint64_t pos = nominal;
    for (std::uint64_t c = lo; c <= hi; c += p.search_stride) {
      const double s = score(c, p.search_stride);
      if (s > best) best = s, pos = c;
    }
    double fraction = 0.0;
    // Too weak a match is dropped: the grain goes to nominal with no fraction.
    if (best < 0.2) {
      pos = nominal;
    } else {
      if (p.search_stride > 1) {
        // Scored afresh at step 1, so that the fine pass compares scores taken with the same step.
        double best1 = score(pos, 1);
        std::uint64_t fine = pos;
        for (std::uint64_t c = std::max(pos - std::min(pos, p.search_stride), lo);
             c <= std::min(pos + p.search_stride, hi); ++c) {
          const double s = score(c, 1);
          if (s > best1) best1 = s, fine = c;
        }
        pos = fine;
      }
      // The parabola needs a neighbour on both sides within the search range.
      if (pos > lo && pos < hi) {
        const double l = score(pos - 1, 1), c = score(pos, 1), r = score(pos + 1, 1);
        // Takes the vertex of the parabola through three scores, and only if it opens downwards,
        // which also rules out dividing by 0. For 0.80, 0.90, 0.86 the shift is 0.5 * -0.06 /
        // -0.14, about 0.21 of a frame towards the right.
        if (l - 2.0 * c + r < 0.0)
          fraction = std::clamp(0.5 * (l - r) / (l - 2.0 * c + r), -0.5, 0.5);
      }
    }
    out.offsets.push_back(pos);
    out.fractions.push_back(fraction);
  }
  return out;
}

// Block b of a chain: grains 24·b − 3 (0 for block 0) to 24·b + 24.
GrainBlock block_of(const GrainBlock& chain, const WsolaProfile& p, const StretchWindow& w,
                    std::uint64_t b) {
  const std::uint64_t m = w.render_end - w.render_start;
  GrainBlock out;
  out.first_grain = b > 0 ? 24 * b - 3 : 0;
  // The chain must reach this grain. For 40000 render frames and grains of 576 the final grain is
  // 69, so block 2 holds 45 to 69 instead of running to 72.
  const std::uint64_t last = std::min((m - 1) / p.window_len, 24 * b + 24);
  const auto from = static_cast<std::ptrdiff_t>(out.first_grain);
  const auto to = static_cast<std::ptrdiff_t>(last + 1);
  out.offsets.assign(chain.offsets.begin() + from, chain.offsets.begin() + to);
  out.fractions.assign(chain.fractions.begin() + from, chain.fractions.begin() + to);
  return out;
}

TEST(StretchRender, GrainSearchEqualsThePlainEvaluation) {
  const std::uint32_t rate = 48000;
  const WsolaProfile p = profile_at(rate);
  const auto l = test::voice(30000, rate, 7000, 11);
  const auto r = test::voice(30000, rate, 5000, 12);
  const pcm::AudioBuffer sources[] = {mono(l, rate), stereo(l, r, rate, false),
                                      stereo(l, r, rate, true)};
  const StretchWindow w{1000, 29000, 0, 40000, false, false};
  for (const auto& src : sources) {
    const auto v = view_of(src);
    // Built up to block 2 once, since the shorter blocks are slices of the same chain.
    const GrainBlock chain = reference_chain(p, v, w, 2);
    for (std::uint64_t b : {0u, 1u, 2u}) {
      auto block = search_grain_block(p, v, w, b);
      ASSERT_TRUE(block);
      // Offsets and fractions must match exactly, with each block requested on its own call.
      EXPECT_EQ(*block, block_of(chain, p, w, b)) << b;
    }
  }
  // Digital silence scores 0 everywhere: every grain sits at its nominal position.
  const auto silent = mono(std::vector<float>(30000), rate);
  auto block = search_grain_block(p, view_of(silent), w, 1);
  ASSERT_TRUE(block);
  // 576 is the grain length at 48 kHz. Block 1 starts at grain 21, so its first offset is 1000 +
  // floor(8467.2) = 9467.
  for (std::size_t i = 0; i < block->offsets.size(); ++i)
    EXPECT_EQ(block->offsets[i], w.source_start + (block->first_grain + i) * 576 * 28000 / 40000);
}

TEST(StretchRender, RejectsBadRequestsAndCancels) {
  const std::uint32_t rate = 48000;
  const WsolaProfile p = profile_at(rate);
  const auto src = mono(test::voice(20000, rate, 5000, 3), rate);
  const TimeMap map = map_of({{0, 0}, {20000, 30000}});
  auto attacks = p.prepare(src);
  ASSERT_TRUE(attacks);
  // Planned for part of the output only, so that 999 and 20001 below each miss the range by a
  // single frame.
  auto plan = plan_wsola_windows(p, *attacks, map, 1000, 20000);
  ASSERT_TRUE(plan);
  const auto v = view_of(src);
  EXPECT_EQ(render_stretch_plan(p, *plan, 999, 2000, v).error(),
            StretchError(StretchErrorKind::RenderRange));
  EXPECT_EQ(render_stretch_plan(p, *plan, 1000, 20001, v).error(),
            StretchError(StretchErrorKind::RenderRange));
  // As many frames as src, and a view made at its own rate, so the rate is what sets it apart from
  // the profile.
  const auto other_rate = mono(test::voice(20000, 44100, 5000, 3), 44100);
  EXPECT_EQ(render_stretch_plan(p, *plan, 1000, 2000, *StretchSourceView::create(other_rate, 44100))
                .error(),
            StretchError(StretchErrorKind::SourceFormat));
  const auto too_short = mono(std::vector<float>(100), rate);
  EXPECT_EQ(render_stretch_plan(p, *plan, 1000, 2000, view_of(too_short)).error(),
            StretchError(StretchErrorKind::SourceFormat));

  // Cancelled during the grain search (the first poll is before rendering).
  int polls = 0;
  // Lets three polls pass and cancels on the fourth.
  auto during_search = [&] { return ++polls > 3; };
  EXPECT_EQ(render_stretch_plan(p, *plan, 1000, 20000, v, during_search).error(),
            StretchError(StretchErrorKind::Cancelled));
  pcm::CancelToken token;
  token.cancel();
  EXPECT_EQ(render_stretch_plan(p, *plan, 1000, 20000, v, token).error(),
            StretchError(StretchErrorKind::Cancelled));

  // Copy windows poll every 4096 output frames.
  auto identity_attacks = p.prepare(src);
  auto copy_plan = plan_wsola_windows(p, *identity_attacks, TimeMap::identity(20000), 0, 20000);
  ASSERT_TRUE(copy_plan);
  polls = 0;
  // Counts without ever cancelling, as the counter climbs from 0 and is never negative.
  auto counting = [&] { return ++polls < 0; };
  EXPECT_TRUE(render_stretch_plan(p, *copy_plan, 0, 20000, v, counting));
  EXPECT_EQ(polls, 1 + 5);  // before rendering, frames 0, 4096, 8192, 12288, 16384
}

}  // namespace
}  // namespace resample
