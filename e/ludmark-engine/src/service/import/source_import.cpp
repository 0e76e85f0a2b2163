/*
 * Pulls PCM packets from a source stream into memory, or just counts or measures them, and also
 * holds helpers for frame offsets and automation lists. Each drain variant runs the same loop,
 * which checks the format once and every packet before passing it to a callback. The collecting
 * variants append to a store under a byte budget, and the import functions turn that store into an
 * AudioBuffer. A stream is used up by a drain, so a second pass needs a fresh one.
 */
#include "ludmark/service/source_import.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "service/span_boundaries.h"

namespace ludmark {
namespace {

constexpr const char* kBadFormat = "source must be mono or stereo at 8000 to 192000 Hz";
constexpr const char* kNoFrames = "source has no audio frames";
constexpr const char* kBadPacket = "source decoder produced an invalid or discontinuous PCM packet";
constexpr const char* kFrameOverflow = "source frame count overflowed";

// Both modes look at the token once before the first packet; they differ in whether later looks
// come right after a packet is taken or just before the next is asked for.
enum class Poll { BeforeFirstAndAfterAppend, BeforeEvery };

// One pass of the drain law; `take` handles a checked packet.
template <class Take>
std::expected<DrainResult, EngineError> drain(PcmSourceStream& stream, Poll poll,
                                              const pcm::CancelToken& cancel, Take&& take) {
  DrainResult result{stream.format(), 0};
  const std::uint64_t channels = result.format.channels;
  const std::uint32_t rate = result.format.sample_rate;
  if ((channels != 1 && channels != 2) || rate < 8000 || rate > 192000)
    return std::unexpected(EngineError::invalid_input(kBadFormat));
  if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
  for (;;) {
    // Skipped while no frames are counted, because the token was looked at just before the loop.
    if (poll == Poll::BeforeEvery && result.frames != 0 && cancel.is_cancelled())
      return std::unexpected(EngineError::cancelled());
    auto next = stream.next_packet();
    if (!next) return std::unexpected(std::move(next.error()));
    // An empty optional is the normal end of the stream, but a stream that ends before giving a
    // packet is an error.
    if (!*next) {
      if (result.frames == 0) return std::unexpected(EngineError::invalid_input(kNoFrames));
      return result;
    }
    const SourcePacket& packet = **next;
    const std::size_t count = packet.samples.size();
    // Packets must follow each other without gap or overlap: after 1000 frames the next one has to
    // start at 1000. Empty packets, a stereo packet with an odd sample count and NaN or infinite
    // samples are refused too, all before the callback sees them.
    if (packet.first_frame != result.frames || count == 0 || count % channels != 0 ||
        !std::all_of(packet.samples.begin(), packet.samples.end(),
                     [](float s) { return std::isfinite(s); }))
      return std::unexpected(EngineError::invalid_input(kBadPacket));
    const std::uint64_t frames = count / channels;
    // Compared by subtraction, because adding first could wrap and hide the overflow.
    if (frames > std::numeric_limits<std::uint64_t>::max() - result.frames)
      return std::unexpected(EngineError::invalid_input(kFrameOverflow));
    // Frames are added only after the callback succeeds, so the total never includes a refused
    // packet.
    if (auto taken = take(packet.samples); !taken) return std::unexpected(std::move(taken.error()));
    result.frames += frames;
    if (poll == Poll::BeforeFirstAndAfterAppend && cancel.is_cancelled())
      return std::unexpected(EngineError::cancelled());
  }
}

// Appends under the sample limit, growing the store by doubling up to the limit.
std::expected<void, EngineError> append_within(std::vector<float>& store,
                                               std::span<const float> samples,
                                               std::uint64_t budget_bytes) {
  // A sample takes 4 bytes and the division rounds down, so a budget of 10 bytes allows 2 samples.
  const std::uint64_t limit = budget_bytes / 4;
  // Summed in 128 bits so the limit check cannot be fooled by wrapping.
  const unsigned __int128 wanted = static_cast<unsigned __int128>(store.size()) + samples.size();
  if (wanted > limit) {
    const unsigned __int128 bytes = wanted * 4;
    // The size reported in the error is capped at the largest 64-bit value instead of being cut to
    // its low bits.
    const std::uint64_t needed = bytes > std::numeric_limits<std::uint64_t>::max()
                                     ? std::numeric_limits<std::uint64_t>::max()
                                     : static_cast<std::uint64_t>(bytes);
    return std::unexpected(EngineError::import_limit(needed, budget_bytes));
  }
  const auto length = static_cast<std::uint64_t>(wanted);
  if (store.capacity() < length) {
    // Past half the limit the doubling goes straight to the limit, which also keeps the
    // multiplication from overflowing. With a limit of 100, a capacity of 60 and 70 samples
    // wanted, 100 is reserved. From an empty store doubling gives 0, so the wanted length decides.
    const std::uint64_t doubled = store.capacity() > limit / 2 ? limit : 2 * store.capacity();
    const std::uint64_t capacity = std::min(limit, std::max(doubled, length));
    try {
      // Reserve throws bad_alloc when memory runs out and length_error when the size is beyond
      // what a vector can hold; both become an import error. The insert below then fits without
      // another allocation.
      store.reserve(capacity);
    } catch (const std::bad_alloc&) {
      return std::unexpected(EngineError::import_allocation(capacity));
    } catch (const std::length_error&) {
      return std::unexpected(EngineError::import_allocation(capacity));
    }
  }
  store.insert(store.end(), samples.begin(), samples.end());
  return {};
}

std::expected<DrainResult, EngineError> collect(PcmSourceStream& stream, std::vector<float>& store,
                                                std::uint64_t budget_bytes,
                                                const pcm::CancelToken& cancel,
                                                const DrainProgress* progress) {
  // Read apart from the copy inside drain, so the stream must report the same format on both
  // calls.
  const SourceFormat format = stream.format();
  std::uint64_t frames_so_far = 0;
  auto result = drain(stream, Poll::BeforeFirstAndAfterAppend, cancel,
                      [&](std::span<const float> samples) -> std::expected<void, EngineError> {
                        auto appended = append_within(store, samples, budget_bytes);
                        if (appended && progress != nullptr) {
                          // The division is sound because drain lets only 1 or 2 channels reach
                          // this callback. Progress is reported after the append, so it counts
                          // frames already in the store.
                          frames_so_far += samples.size() / format.channels;
                          (*progress)(format, frames_so_far);
                        }
                        return appended;
                      });
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  // The caller is left with no partial audio after a failure or cancellation.
  if (!result) std::vector<float>().swap(store);
  return result;
}

std::expected<ImportedSource, EngineError> to_imported(std::expected<DrainResult, EngineError> r,
                                                       std::vector<float> store) {
  if (!r) return std::unexpected(std::move(r.error()));
  // Anything that is not mono is stereo here, as drain has refused other channel counts.
  const auto layout =
      r->format.channels == 1 ? pcm::ChannelLayout::mono() : pcm::ChannelLayout::stereo();
  // Copied out before the format is moved into the result.
  const std::uint32_t rate = r->format.sample_rate;
  return ImportedSource{std::move(r->format), pcm::AudioBuffer(layout, std::move(store), rate)};
}

}  // namespace

SourceFormat DecoderSourceStream::format() const {
  // No frame count is stated, since the length is known only once the decoder has been drained.
  return {decoder_.channels(), decoder_.sample_rate(), name_, std::nullopt};
}

std::expected<std::optional<SourcePacket>, EngineError> DecoderSourceStream::next_packet() {
  auto packet = decoder_.next_packet();
  if (!packet) return std::unexpected(EngineError(std::move(packet.error())));
  if (!*packet) return std::optional<SourcePacket>();
  // The packet is stamped with the frames handed out before it, and only then is frames_ advanced.
  // That running count is what satisfies the continuity check in drain.
  SourcePacket out{(*packet)->samples, frames_};
  const std::uint64_t channels = decoder_.channels();
  if (channels != 0) frames_ += out.samples.size() / channels;
  return std::optional<SourcePacket>(out);
}

std::expected<DrainResult, EngineError> drain_source_collect(PcmSourceStream& stream,
                                                             std::vector<float>& store,
                                                             std::uint64_t budget_bytes,
                                                             const pcm::CancelToken& cancel) {
  return collect(stream, store, budget_bytes, cancel, nullptr);
}

std::expected<DrainResult, EngineError> drain_source_collect_reporting(
    PcmSourceStream& stream, std::vector<float>& store, std::uint64_t budget_bytes,
    const pcm::CancelToken& cancel, const DrainProgress& progress) {
  return collect(stream, store, budget_bytes, cancel, &progress);
}

std::expected<DrainResult, EngineError> drain_source_count(PcmSourceStream& stream,
                                                           const pcm::CancelToken& cancel) {
  // The callback does nothing because drain itself counts the frames; the packets are still
  // checked in full.
  return drain(stream, Poll::BeforeEvery, cancel,
               [](std::span<const float>) -> std::expected<void, EngineError> { return {}; });
}

std::expected<DrainResult, EngineError> drain_source_levels(PcmSourceStream& stream,
                                                            pcm::LevelAccumulator& levels,
                                                            const pcm::CancelToken& cancel) {
  return drain(stream, Poll::BeforeEvery, cancel,
               [&](std::span<const float> samples) -> std::expected<void, EngineError> {
                 levels.push_interleaved(samples);
                 return {};
               });
}

std::expected<ImportedSource, EngineError> import_source(PcmSourceStream& stream,
                                                         std::uint64_t budget_bytes,
                                                         const pcm::CancelToken& cancel) {
  std::vector<float> store;
  auto r = drain_source_collect(stream, store, budget_bytes, cancel);
  // On failure the store has already been emptied by collect, and to_imported passes the error on.
  return to_imported(std::move(r), std::move(store));
}

std::expected<ImportedSource, EngineError> import_source_reporting(PcmSourceStream& stream,
                                                                   std::uint64_t budget_bytes,
                                                                   const pcm::CancelToken& cancel,
                                                                   const DrainProgress& progress) {
  std::vector<float> store;
  auto r = drain_source_collect_reporting(stream, store, budget_bytes, cancel, progress);
  return to_imported(std::move(r), std::move(store));
}

// Scales the magnitude and puts the sign back afterwards, so halves round away from zero in both
// directions. Offset 1 from 96000 to 48000 gives (2 * 1 * 48000 + 96000) / 192000 = 1, and offset
// -1 gives -1.
std::expected<__int128, EngineError> scale_frames_by_rate(std::int64_t offset,
                                                          std::uint32_t from_rate,
                                                          std::uint32_t to_rate) {
  // A missing rate is bad input, not a division by zero.
  if (from_rate == 0)
    return std::unexpected(EngineError::invalid_input("harmony offset has no source rate"));
  // Widened before it is negated, because the lowest 64-bit value has no positive counterpart in
  // 64 bits.
  const unsigned __int128 magnitude =
      offset < 0 ? static_cast<unsigned __int128>(-static_cast<__int128>(offset))
                 : static_cast<unsigned __int128>(offset);
  const unsigned __int128 scaled =
      (2 * magnitude * to_rate + from_rate) / (2 * static_cast<unsigned __int128>(from_rate));
  if (scaled > std::numeric_limits<std::uint64_t>::max())
    return std::unexpected(EngineError::invalid_input("harmony offset exceeds the mix clock"));
  const auto value = static_cast<__int128>(scaled);
  return offset < 0 ? -value : value;
}

// Compares values with ==, so 0.0 equals -0.0 and a NaN differs even from itself; identical()
// below compares bits instead.
bool automation_segments_equal(std::span<const AutomationEntry> a,
                               std::span<const AutomationEntry> b) {
  return std::ranges::equal(a, b, [](const AutomationEntry& x, const AutomationEntry& y) {
    return x.start == y.start && x.end == y.end && x.values[0] == y.values[0] &&
           x.values[1] == y.values[1] && x.values[2] == y.values[2];
  });
}

// Finds the first entry that ends after the position, which needs entries in order and without
// overlap. An entry covers its start but not its end: for 10 to 20, position 10 gets its values
// and 20 gets the defaults, unless another entry starts there.
std::array<float, 3> automation_value_at(const AutomationList& list, std::uint64_t position) {
  auto it = std::upper_bound(list.entries.begin(), list.entries.end(), position,
                             [](std::uint64_t p, const AutomationEntry& e) { return p < e.end; });
  if (it != list.entries.end() && it->start <= position) return it->values;
  return list.default_values;
}

namespace {

// By bits, 0.0 and -0.0 differ while a NaN matches a copy of itself.
bool same_bits(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  for (std::size_t i = 0; i < 3; ++i)
    if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
  return true;
}

bool identical(const AutomationList& a, const AutomationList& b) {
  if (!same_bits(a.default_values, b.default_values) || a.entries.size() != b.entries.size())
    return false;
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    const auto& x = a.entries[i];
    const auto& y = b.entries[i];
    if (x.start != y.start || x.end != y.end || !same_bits(x.values, y.values)) return false;
  }
  return true;
}

}  // namespace

std::vector<std::pair<std::uint64_t, std::uint64_t>> changed_automation_spans(
    const AutomationList& old_list, const AutomationList& new_list) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
  // Besides saving work, this keeps equal lists that hold a NaN from being reported as changed,
  // since the != below is true for NaN.
  if (identical(old_list, new_list)) return spans;
  const std::vector<std::uint64_t> bounds = span_boundaries(old_list.entries, new_list.entries);
  // Written as i + 1 so that an empty list of bounds does not wrap the unsigned size.
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    const std::uint64_t b = bounds[i];
    const std::uint64_t e = bounds[i + 1];
    // Only the first position of a stretch is tested, which relies on the bounds holding every
    // point where either list changes value. Neighbouring changed stretches are returned
    // separately, not merged.
    if (automation_value_at(old_list, b) != automation_value_at(new_list, b))
      spans.emplace_back(b, e);
  }
  return spans;
}

std::uint8_t labelled_slot(std::size_t existing) noexcept {
  // Cycles through 15 slots and leaves out 9: 8 stays 8, 9 becomes 10, 14 becomes 15, and 15
  // starts again at 0.
  const auto c = static_cast<std::uint8_t>(existing % 15);
  return c > 8 ? c + 1 : c;
}

}  // namespace ludmark
