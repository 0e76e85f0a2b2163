/*
 * Checks sample assets and turns them into a source plus a chain of successively halved levels,
 * down to a single frame. PreparedLevels::build does this without accounting for storage. The
 * reserved path first has LevelLayout::plan compute the exact bytes and allocations, then
 * build_reserved divides a matching reservation between the source and its levels. Both paths
 * deinterleave the points and end in build_levels, so the level sizes follow the same rule.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "synth/prepared_sample.h"
#include "synth/sample_channels.h"

namespace synth {
namespace {

std::string id_text(const char* before, std::uint64_t v, const char* after) {
  return std::string(before) + std::to_string(v) + after;
}

bool shape_ok(std::uint8_t channels, std::size_t points) noexcept {
  // The channel count is tested first, which keeps the remainder below from dividing by zero.
  return (channels == 1 || channels == 2) && points >= 1 && points <= kMaxSamplePoints &&
         points % channels == 0;
}

bool amplitude_ok(float x) noexcept {
  return std::isfinite(x) && std::fabs(x) <= 4.0f;
}

dsp::ResourceError invalid_shape() {
  return dsp::ResourceError::of_layout(dsp::StorageLayoutError::InvalidShape);
}

// Splits the interleaved points into two channels of exactly `frames` entries each.
void deinterleave(const SampleAsset& a, std::vector<float>& left, std::vector<float>& right) {
  const std::size_t frames = a.points.size() / a.channels;
  left = left_channel(a.points, frames, a.channels);
  right = right_channel(a.points, frames, a.channels);
}

// One halving: frame i of the new level reads the current one at i x r with ratio r.
SampleLevel halve(const std::vector<float>& left, const std::vector<float>& right, std::size_t m,
                  double source_frames, bool looped) {
  const std::size_t n = left.size();
  // The ratio is exactly 2 only for an even n. Five frames reduced to three give 5/3, so the new
  // frames still span the whole input.
  const double r = static_cast<double>(n) / static_cast<double>(m);
  SampleLevel level;
  level.left.assign(m, 0.0f);
  level.right.assign(m, 0.0f);
  const dsp::SincKernels& plain = dsp::SincKernels::plain();
  for (std::size_t i = 0; i < m; ++i) {
    const dsp::SincSample s =
        dsp::SincWindow::address(plain, left, right, static_cast<double>(i) * r, r, looped);
    level.left[i] = s.left;
    level.right[i] = s.right;
  }
  // Source frames per frame of this level, measured from the original and not from the previous
  // level: 5 source frames give 5/3 at three frames and 2.5 at two.
  level.scale = source_frames / static_cast<double>(m);
  return level;
}

}  // namespace

// Stops at the first fault. The checks for finite values are needed because a NaN would pass the
// range comparisons on the root frequency.
std::expected<void, PatchError> validate_sample_asset(const SampleAsset& a) {
  if (a.source_rate < 8000 || a.source_rate > 384000 || !std::isfinite(a.root_frequency) ||
      a.root_frequency < 1.0f || a.root_frequency > 384000.0f) {
    return std::unexpected(
        message_error(id_text("invalid sample ", a.id, " source rate/root frequency")));
  }
  if (!shape_ok(a.channels, a.points.size())) {
    return std::unexpected(message_error(
        id_text("invalid sample ", a.id, " mono/stereo frame shape or point budget")));
  }
  for (std::size_t i = 0; i < a.points.size(); ++i) {
    if (!amplitude_ok(a.points[i])) {
      return std::unexpected(message_error("invalid sample " + std::to_string(a.id) +
                                           " PCM value " + std::to_string(i) +
                                           "; expected finite +/-4"));
    }
  }
  return {};
}

// Returns pointers into the caller's span, ordered by id, so the assets must outlive the result
// and stay where they are. The limit on points applies to the bank as a whole as well as to each
// asset.
std::expected<std::vector<const SampleAsset*>, PatchError> validate_sample_bank(
    std::span<const SampleAsset> assets) {
  if (assets.size() > kMaxSampleBanks)
    return std::unexpected(message_error("at most 16 sample banks"));
  std::vector<const SampleAsset*> sorted;
  sorted.reserve(assets.size());
  for (const SampleAsset& a : assets) sorted.push_back(&a);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const SampleAsset* x, const SampleAsset* y) { return x->id < y->id; });
  // Sorting has put equal ids next to each other, so comparing neighbours finds every duplicate.
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i]->id == sorted[i - 1]->id)
      return std::unexpected(message_error("duplicate sample identity"));
  }
  std::uint64_t total = 0;
  for (const SampleAsset* a : sorted) {
    total += a->points.size();
    // Tested before the asset's points are scanned, so an oversized bank is refused without
    // reading the PCM values of the asset that exceeds the limit.
    if (total > kMaxSamplePoints)
      return std::unexpected(message_error("at most 2097152 sample PCM points"));
    if (auto ok = validate_sample_asset(*a); !ok) return std::unexpected(ok.error());
  }
  return sorted;
}

std::expected<std::shared_ptr<const SampleData>, PatchError> SampleData::create(
    std::vector<float> left, std::vector<float> right, std::uint32_t rate) {
  if (rate == 0) return std::unexpected(message_error("sample data has zero sample rate"));
  if (left.empty()) return std::unexpected(message_error("sample data has zero frames"));
  if (left.size() != right.size()) {
    return std::unexpected(
        message_error("stereo sample channel lengths differ: left=" + std::to_string(left.size()) +
                      ", right=" + std::to_string(right.size())));
  }
  // Non-finite samples are replaced by silence here instead of being rejected.
  for (float& x : left) x = std::isfinite(x) ? x : 0.0f;
  for (float& x : right) x = std::isfinite(x) ? x : 0.0f;
  left.shrink_to_fit();
  right.shrink_to_fit();
  auto d = std::make_shared<SampleData>();
  d->left = std::move(left);
  d->right = std::move(right);
  d->sample_rate = rate;
  return std::shared_ptr<const SampleData>(std::move(d));
}

// Unlike create, this leaves the sample values untouched; build_reserved has validated them
// beforehand. The reservation moves into the SampleData and so lives as long as the data does.
std::expected<std::shared_ptr<const SampleData>, dsp::ResourceError> SampleData::create_reserved(
    std::vector<float> left, std::vector<float> right, std::uint32_t rate,
    dsp::SynthesisReservation reservation) {
  if (left.empty() || left.size() != right.size() || rate == 0)
    return std::unexpected(invalid_shape());
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(left.size()), std::uint64_t{8}, &bytes)) {
    return std::unexpected(
        dsp::ResourceError::of_layout(dsp::StorageLayoutError::CapacityOverflow));
  }
  // Two channels of 4-byte floats take 8 bytes per frame in two allocations, and the reservation
  // must match that exactly; a larger one is refused too.
  if (reservation.size() != dsp::StorageSize{bytes, 2}) return std::unexpected(invalid_shape());
  auto d = std::make_shared<SampleData>();
  d->left = std::move(left);
  d->right = std::move(right);
  d->sample_rate = rate;
  d->reservation = std::move(reservation);
  return std::shared_ptr<const SampleData>(std::move(d));
}

// Computes sizes only and allocates no sample storage. Five frames give levels of 3, 2 and 1,
// hence 48 bytes of samples plus three SampleLevel records in 7 allocations; the source adds 40
// bytes and 2 allocations. The layout keeps a pointer to the asset, which must therefore outlive
// it.
std::expected<LevelLayout, dsp::StorageLayoutError> LevelLayout::plan(
    const SampleAsset& asset) noexcept {
  if (!shape_ok(asset.channels, asset.points.size()))
    return std::unexpected(dsp::StorageLayoutError::InvalidShape);
  LevelLayout l;
  l.asset = &asset;
  l.frames = asset.points.size() / asset.channels;
  auto overflow = [] { return std::unexpected(dsp::StorageLayoutError::CapacityOverflow); };
  if (__builtin_mul_overflow(l.frames, std::uint64_t{4}, &l.source_channel_bytes))
    return overflow();
  std::uint64_t h = l.frames;
  while (h >= 2) {
    // Rounds up, so 5 becomes 3 and 3 becomes 2. The result is always smaller than h while h is at
    // least 2, which ends the loop at 1.
    h = h - h / 2;
    // Checked before the write below, because the per-level arrays hold a fixed number of levels.
    if (l.level_count == kMaxSampleLevels)
      return std::unexpected(dsp::StorageLayoutError::InvalidShape);
    l.level_frames[l.level_count] = h;
    std::uint64_t bytes8 = 0;
    if (__builtin_mul_overflow(h, std::uint64_t{4}, &l.level_channel_bytes[l.level_count]) ||
        __builtin_mul_overflow(h, std::uint64_t{8}, &bytes8) ||
        __builtin_add_overflow(l.levels.bytes, bytes8, &l.levels.bytes)) {
      return overflow();
    }
    ++l.level_count;
  }
  std::uint64_t records = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(l.level_count),
                             std::uint64_t{sizeof(SampleLevel)}, &records) ||
      __builtin_add_overflow(l.levels.bytes, records, &l.levels.bytes)) {
    return overflow();
  }
  // Two channel vectors per level plus one array for the level records. A single-frame sample has
  // no levels and needs no allocation.
  l.levels.allocations = l.level_count == 0 ? 0 : 2 * l.level_count + 1;
  if (__builtin_mul_overflow(l.frames, std::uint64_t{8}, &l.source.bytes)) return overflow();
  l.source.allocations = 2;
  if (__builtin_add_overflow(l.source.bytes, l.levels.bytes, &l.total.bytes)) return overflow();
  l.total.allocations = l.source.allocations + l.levels.allocations;
  return l;
}

std::shared_ptr<const PreparedLevels> build_levels(
    std::shared_ptr<const SampleData> source, bool looped, bool balanced_reads,
    const LevelLayout* layout, std::optional<dsp::SynthesisReservation> reservation) {
  auto p = std::make_shared<PreparedLevels>();
  const double source_frames = static_cast<double>(source->frames());
  // Reserving once keeps the record array to the single allocation that the plan counted.
  if (layout != nullptr) p->levels.reserve(layout->level_count);
  const std::vector<float>* left = &source->left;
  const std::vector<float>* right = &source->right;
  std::size_t n = left->size();
  // Each level is made from the one before it, not from the source. A single-frame source skips
  // the loop and leaves the list empty.
  while (n > 1) {
    std::size_t m = n - n / 2;
    if (layout != nullptr && p->levels.size() < layout->level_count) {
      m = static_cast<std::size_t>(layout->level_frames[p->levels.size()]);
    }
    p->levels.push_back(halve(*left, *right, m, source_frames, looped));
    // Taken again after each push_back, since growth of the vector may have moved the level
    // records. The pointers must always refer to the newest level, which is the next input.
    left = &p->levels.back().left;
    right = &p->levels.back().right;
    n = m;
  }
  p->source = std::move(source);
  // The flag selects only the kernel stored for later reads; halve uses the plain one in either
  // case.
  p->kernel = balanced_reads ? &dsp::SincKernels::balanced() : &dsp::SincKernels::plain();
  p->reservation = std::move(reservation);
  p->looped = looped;
  p->balanced_reads = balanced_reads;
  return p;
}

std::expected<std::shared_ptr<const PreparedLevels>, dsp::ResourceError> build_levels_reserved(
    const LevelLayout& layout, std::shared_ptr<const SampleData> source, bool looped,
    bool balanced_reads, dsp::SynthesisReservation reservation) {
  // All checks run before any level is computed. The source must itself hold a reservation, and
  // that reservation must be able to transfer to the one meant for the levels.
  if (source->frames() != layout.frames || reservation.size() != layout.levels ||
      !source->reservation ||
      !dsp::SynthesisReservation::can_transfer_to(*source->reservation, reservation, 0, 0)) {
    return std::unexpected(invalid_shape());
  }
  return build_levels(std::move(source), looped, balanced_reads, &layout, std::move(reservation));
}

std::expected<PreparedSample, PatchError> PreparedLevels::build(const SampleAsset& asset) {
  std::vector<float> left, right;
  deinterleave(asset, left, right);
  auto data = SampleData::create(std::move(left), std::move(right), asset.source_rate);
  if (!data) return std::unexpected(data.error());
  const SampleData& d = **data;
  if (d.frames() > kMaxSamplePoints)
    return std::unexpected(message_error("sample exceeds 2097152 source frames"));
  for (std::size_t i = 0; i < d.frames(); ++i) {
    // SampleData::create has already turned non-finite samples into 0, so only a finite value
    // beyond 4 in magnitude can fail here.
    if (!amplitude_ok(d.left[i]) || !amplitude_ok(d.right[i])) {
      return std::unexpected(message_error("sample amplitudes must be finite and within +/-4"));
    }
  }
  return PreparedSample{
      build_levels(*data, asset.looped, asset.balanced_reads, nullptr, std::nullopt),
      static_cast<double>(asset.root_frequency), asset.id};
}

std::expected<PreparedSample, SamplePreparationError> PreparedLevels::build_reserved(
    const LevelLayout& layout, dsp::SynthesisReservation reservation) {
  const SampleAsset& asset = *layout.asset;
  // Resource failures leave the PatchError empty, whereas a rejected asset fills it, so callers
  // can tell the two apart.
  auto fail = [](dsp::ResourceError e) {
    return std::unexpected(SamplePreparationError{std::nullopt, e});
  };
  if (auto ok = validate_sample_asset(asset); !ok) {
    return std::unexpected(SamplePreparationError{ok.error(), {}});
  }
  // The reservation must equal the planned total, source and levels together, because both shares
  // are cut from it below.
  if (reservation.size() != layout.total) return fail(invalid_shape());
  dsp::ResourceCredit credit(std::move(reservation));
  // The source's share is taken out first. What remains in the credit goes to
  // build_levels_reserved, which requires it to equal layout.levels exactly.
  std::optional<dsp::SynthesisReservation> child = credit.take(layout.source.bytes, 2);
  if (!child) return fail(invalid_shape());
  std::vector<float> left, right;
  deinterleave(asset, left, right);
  auto data = SampleData::create_reserved(std::move(left), std::move(right), asset.source_rate,
                                          std::move(*child));
  if (!data) return fail(data.error());
  auto levels = build_levels_reserved(layout, *data, asset.looped, asset.balanced_reads,
                                      std::move(credit.reservation()));
  if (!levels) return fail(levels.error());
  return PreparedSample{*levels, static_cast<double>(asset.root_frequency), asset.id};
}

}  // namespace synth
