/*
 * Checks how storage for wavetable payloads is counted, spent and avoided. Counting functions add
 * bytes and allocations to a running StorageSize; build_reserved carves planned sizes of that kind
 * out of a ResourceCredit; the reuse templates decide what needs building at all. The templates
 * run on small fake types with callbacks that count their calls, so a shared object shows up as a
 * call that did not happen.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "synth/wavetable/bank_reuse.h"
#include "synth/wavetable/payload_plan.h"
#include "synth/wavetable/reserved_build.h"

namespace synth {
namespace {

// Each count adds to what the total already holds, and an empty table adds neither bytes nor an
// allocation. The sum is 3 values x 8 bytes, 2 pairs x 16, one cell of 32 and one entry of 40: 128
// bytes in 4 allocations.
TEST(PayloadCounting, AddsTablesWithCheckedSums) {
  StorageSize total;
  EXPECT_TRUE(count_value_table(total, 0).has_value());
  EXPECT_EQ(total, (StorageSize{0, 0}));
  EXPECT_TRUE(count_value_table(total, 3).has_value());
  EXPECT_TRUE(count_pair_table(total, 2).has_value());
  EXPECT_TRUE(count_cell_table(total, 1).has_value());
  EXPECT_TRUE(count_entry_table(total, 1).has_value());
  EXPECT_EQ(total, (StorageSize{24 + 32 + 32 + 40, 4}));

  // Three rows of 24 bytes form the outer table (72), the argument 4 adds 4 x 16 = 64, and the
  // filled rows add 2 x 16 and 5 x 16. The empty row costs its 24 bytes but no allocation, hence 4
  // and not 5.
  const std::uint64_t entries[] = {2, 0, 5};
  StorageSize nested;
  EXPECT_TRUE(count_nested_table(nested, entries, 4).has_value());
  EXPECT_EQ(nested, (StorageSize{72 + 64 + 32 + 80, 4}));

  // h = 127, F = 2: 512 + 2 x 16 x 127 bytes; trees of 32 h + 32 = 4096 cells.
  StorageSize mixture;
  EXPECT_TRUE(count_mixture_frame_items(mixture, 127, 2).has_value());
  EXPECT_EQ(mixture, (StorageSize{512 + 2 * 2032, 3}));
  StorageSize trees;
  EXPECT_TRUE(count_moment_tree_items(trees, 127, 2).has_value());
  EXPECT_EQ(trees, (StorageSize{80 + 2 * 128 * 1023, 3}));

  // 2^61 values of 8 bytes would need 2^64 bytes. For h = 2^64 - 1 an unchecked 32 h + 32 wraps to
  // 0, so overflow must be caught before the shape is judged. For h = 2 the tree would have 32 x 2
  // + 32 = 96 cells, refused as a shape where 4096 is accepted.
  const struct {
    const char* name;
    std::expected<void, LayoutError> (*count)(StorageSize&);
    LayoutError error;
  } failures[] = {
      {"2^61 values", [](StorageSize& t) { return count_value_table(t, std::uint64_t{1} << 61); },
       LayoutError::CapacityOverflow},
      {"no mixture frames", [](StorageSize& t) { return count_mixture_frame_items(t, 3, 0); },
       LayoutError::InvalidShape},
      {"2^55 mixture frames",
       [](StorageSize& t) { return count_mixture_frame_items(t, 3, std::uint64_t{1} << 55); },
       LayoutError::CapacityOverflow},
      {"no trees", [](StorageSize& t) { return count_moment_tree_items(t, 3, 0); },
       LayoutError::InvalidShape},
      {"h = 2^64 - 1",
       [](StorageSize& t) { return count_moment_tree_items(t, ~std::uint64_t{0}, 1); },
       LayoutError::CapacityOverflow},
      {"trees of 96 cells", [](StorageSize& t) { return count_moment_tree_items(t, 2, 1); },
       LayoutError::InvalidShape},
  };
  for (const auto& c : failures) {
    // Starting from a nonzero total shows that a failed count leaves it untouched, with no partial
    // sum to undo.
    StorageSize t{5, 1};
    const auto r = c.count(t);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
    EXPECT_EQ(t, (StorageSize{5, 1})) << c.name;
  }
  StorageSize optional;
  EXPECT_TRUE(count_optional_entry_table(optional, std::nullopt).has_value());
  EXPECT_EQ(optional, (StorageSize{0, 0}));
  EXPECT_TRUE(count_optional_entry_table(optional, 3).has_value());
  EXPECT_EQ(optional, (StorageSize{120, 1}));
  // Values take 10 x 4 = 40 bytes, the 2 cells 64, and the caller's extra 100 bytes bring 2
  // allocations of their own; the second table adds 10 x 8 = 80. Without cells there is no cell
  // allocation, so the count is 1 + 1 + 2 + 1 = 5.
  StorageSize cells;
  EXPECT_TRUE(count_table_with_cells(cells, TableWidth::Binary32, 10, 2, {100, 2}).has_value());
  EXPECT_TRUE(count_table_with_cells(cells, TableWidth::Binary64, 10, 0, {}).has_value());
  EXPECT_EQ(cells, (StorageSize{40 + 64 + 100 + 80, 5}));
  // The same 2^60 elements fail at 8 bytes each (2^63) and pass at 4 (2^62), so a table can be
  // refused although its size still fits in 64 bits.
  EXPECT_EQ(
      count_table_with_cells(cells, TableWidth::Binary64, std::uint64_t{1} << 60, 0, {}).error(),
      LayoutError::CapacityOverflow);
  EXPECT_TRUE(count_table_with_cells(cells, TableWidth::Binary32, std::uint64_t{1} << 60, 0, {})
                  .has_value());

  // A table of 16 bytes fails here because 2^64 - 11 plus 16 would wrap to 5: the running sum is
  // checked too.
  StorageSize near_full{~std::uint64_t{0} - 10, 0};
  EXPECT_EQ(count_pair_table(near_full, 1).error(), LayoutError::CapacityOverflow);
}

// A stand-in prepared bank: the definition it came from and the reservation it holds.
struct FakePrepared {
  WavetableBankId id = 0;
  // Empty for a fake made without a reservation; otherwise it holds a share of the pool that goes
  // back when the fake is destroyed.
  std::optional<dsp::SynthesisReservation> lease;
};
using SharedFake = std::shared_ptr<const FakePrepared>;
using Error = std::variant<dsp::ResourceError, std::string>;

WavetableBank bank(WavetableBankId id, float first = 0.5f) {
  WavetableBank b;
  b.id = id;
  b.frames.assign(1, std::vector<float>(256, 0.25f));
  b.frames[0][0] = first;
  return b;
}

TEST(ReservedConstruction, CarvesExactlyThePlanAndReusesForFree) {
  const WavetableBank a = bank(1), b = bank(2);
  const auto existing = std::make_shared<const FakePrepared>(FakePrepared{7, std::nullopt});
  using Entry = PlannedEntry<WavetableBank, FakePrepared>;
  // An entry carries either a definition to build or a bank already prepared. Only the first kind
  // is charged: 1000 + 24 = 1024 bytes and 3 + 1 = 4 allocations, with the reused entry's {5000,
  // 9} left out.
  const Entry entries[] = {
      {&a, nullptr, {1000, 3}}, {nullptr, existing, {5000, 9}}, {&b, nullptr, {24, 1}}};
  int builds = 0;
  std::vector<std::size_t> positions;  // each built entry's place in the plan
  auto build = [&](const WavetableBank& d, dsp::SynthesisReservation lease,
                   std::size_t position) -> std::expected<SharedFake, Error> {
    ++builds;
    positions.push_back(position);
    return std::make_shared<const FakePrepared>(FakePrepared{d.id, std::move(lease)});
  };
  dsp::ResourcePool pool({1 << 20, 100});
  {
    dsp::ResourceCredit credit(*pool.reserve(1024, 4));
    std::optional<Error> error;
    const auto built = build_reserved<WavetableBank, FakePrepared, Error>(
        std::span<const Entry>(entries), credit, build, "complete wavetable payload reservation",
        error);
    EXPECT_FALSE(error.has_value());
    ASSERT_EQ(built.size(), 3u);
    EXPECT_EQ(built[1], existing);
    EXPECT_EQ(built[0]->lease->size(), (StorageSize{1000, 3}));
    EXPECT_EQ(credit.remaining(), (StorageSize{0, 0}));
    EXPECT_EQ(builds, 2);
    // Positions index the whole plan, reused entries included, so the second build is given 2 and
    // not 1.
    EXPECT_EQ(positions, (std::vector<std::size_t>{0, 2}));
  }
  EXPECT_EQ(pool.reserved(), (StorageSize{0, 0}));

  // One byte less: the first entry fits, the last does not and nothing of it is built.
  builds = 0;
  dsp::ResourceCredit short_credit(*pool.reserve(1023, 4));
  std::optional<Error> error;
  const auto partial = build_reserved<WavetableBank, FakePrepared, Error>(
      std::span<const Entry>(entries), short_credit, build,
      "complete wavetable payload reservation", error);
  // After the first entry 23 bytes are left, one short of 24. The entries before the failure are
  // still returned, one built and one reused, so the error argument and not the vector tells a
  // caller whether the plan was completed.
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(std::get<dsp::ResourceError>(*error),
            dsp::ResourceError::of_layout(LayoutError::InvalidShape));
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(partial.size(), 2u);
  EXPECT_EQ(short_credit.remaining(), (StorageSize{23, 1}));
}

TEST(BankReuse, SharesOnlyIdenticalDefinitions) {
  const std::vector<WavetableBank> old_definitions = {bank(1), bank(2), bank(2)};
  // Two prepared banks for three definitions, and in another order, so a match has to go by
  // identity and not by position.
  const std::vector<SharedFake> old_prepared = {
      std::make_shared<const FakePrepared>(FakePrepared{2, std::nullopt}),
      std::make_shared<const FakePrepared>(FakePrepared{1, std::nullopt})};
  const EarlierBanks<WavetableBank, FakePrepared> earlier{old_definitions, old_prepared};
  int prepared = 0;
  auto prepare = [&](const WavetableBank& d) {
    ++prepared;
    return std::make_shared<const FakePrepared>(FakePrepared{d.id, std::nullopt});
  };

  const std::vector<WavetableBank> next = {bank(2), bank(2), bank(1, -0.0f), bank(1, 0.5f),
                                           bank(3)};
  // Samples are compared by their bits: 0.0f == -0.0f holds yet these banks differ, while a NaN,
  // unequal to itself, matches its own copy.
  WavetableBank zero_a = bank(4, 0.0f), zero_b = bank(4, -0.0f);
  EXPECT_FALSE(identical_definitions(zero_a, zero_b));
  WavetableBank nan_a = bank(4, std::nanf("1")), nan_b = nan_a;
  EXPECT_TRUE(identical_definitions(nan_a, nan_b));

  const long before = old_prepared[0].use_count();
  const auto result = reuse_or_prepare_banks<WavetableBank, FakePrepared>(next, &earlier, prepare);
  ASSERT_EQ(result.size(), 5u);
  EXPECT_EQ(result[0], old_prepared[0]);
  EXPECT_EQ(result[1], old_prepared[0]);
  EXPECT_EQ(old_prepared[0].use_count(), before + 2);
  EXPECT_NE(result[2], old_prepared[1]);  // the sign of one zero differs
  EXPECT_EQ(result[3], old_prepared[1]);
  EXPECT_EQ(prepared, 2);  // bank(1, -0) and bank(3)

  // An identical definition whose prepared bank is missing is prepared anew; without an
  // earlier program everything is.
  const EarlierBanks<WavetableBank, FakePrepared> without{old_definitions, {}};
  prepared = 0;
  (void)reuse_or_prepare_banks<WavetableBank, FakePrepared>(next, &without, prepare);
  EXPECT_EQ(prepared, 5);
  prepared = 0;
  (void)reuse_or_prepare_banks<WavetableBank, FakePrepared>(next, nullptr, prepare);
  EXPECT_EQ(prepared, 5);

  SpectralBank s;
  s.id = 3;
  s.frames = {{{1.0f, 0.5f, 0.0f}}};
  SpectralBank t = s;
  EXPECT_TRUE(identical_definitions(s, t));
  t.frames[0][0].phase = std::nextafter(0.0f, 1.0f);
  EXPECT_FALSE(identical_definitions(s, t));
}

// A sample description and an earlier program's admitted sample, reduced to what the match
// compares.
struct Sample {
  std::uint32_t id = 0;
  std::uint32_t rate = 0;
  std::vector<float> points;
};
struct Levels {
  std::uint32_t id = 0;
};

TEST(SampleLevelReuse, SharesMatchingSamplesAndStopsAtTheFirstError) {
  const std::vector<Sample> admitted = {{4, 48000, {0.5f}}, {9, 44100, {0.25f}}};
  // Sample 4 was admitted without levels, so it can match by content and still have nothing to
  // share.
  const std::vector<std::shared_ptr<const Levels>> levels = {
      std::make_shared<const Levels>(Levels{9})};
  auto same = [](const Sample& a, const Sample& b) {
    return a.id == b.id && a.rate == b.rate && a.points == b.points;
  };
  auto id_of = [](const Sample& s) { return s.id; };
  int builds = 0;
  auto build = [&](const Sample& s) -> std::expected<std::shared_ptr<const Levels>, std::string> {
    ++builds;
    if (s.points.size() > 2)
      return std::unexpected(std::string("sample exceeds 2097152 source frames"));
    return std::make_shared<const Levels>(Levels{s.id});
  };
  const std::vector<Sample> next = {{9, 44100, {0.25f}}, {4, 48000, {0.5f}}, {9, 48000, {0.25f}}};
  const auto result = reuse_or_build_levels<Levels, std::string>(
      std::span<const Sample>(next), std::span<const Sample>(admitted),
      std::span<const std::shared_ptr<const Levels>>(levels), same, id_of, build);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ((*result)[0], levels[0]);  // shared
  EXPECT_EQ(builds, 2);                // no levels object for sample 4; another rate for 9

  // Three points exceed the fake limit of 2. The failing call itself makes the count 1, and its
  // error replaces the whole result.
  const std::vector<Sample> failing = {{1, 1, {1, 2, 3}}, {9, 44100, {0.25f}}};
  builds = 0;
  const auto failed = reuse_or_build_levels<Levels, std::string>(
      std::span<const Sample>(failing), std::span<const Sample>(admitted),
      std::span<const std::shared_ptr<const Levels>>(levels), same, id_of, build);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "sample exceeds 2097152 source frames");
  EXPECT_EQ(builds, 1);
}

}  // namespace
}  // namespace synth
