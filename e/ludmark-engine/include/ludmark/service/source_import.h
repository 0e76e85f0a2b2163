#pragma once
// Pulling decoded PCM out of a source stream: every drain checks the stream's
// format before the first packet, each packet's position, size and samples, and
// (when it keeps the samples) the import budget before the store grows. Beside
// them the small frame and automation helpers the render services share.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "codec/decode.h"
#include "ludmark/api/engine_error.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pcm/level_pyramid.h"

namespace ludmark {

// What a stream says about itself; the drains copy it into their result.
struct SourceFormat {
  std::uint64_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::string name;
  std::optional<std::uint64_t> stated_frames;  // when the container states its length

  friend bool operator==(const SourceFormat&, const SourceFormat&) = default;
};

// Interleaved samples of whole frames starting at `first_frame`; valid until the
// next call on the stream.
struct SourcePacket {
  std::span<const float> samples;
  std::uint64_t first_frame = 0;
};

// A decoded source read packet by packet. [any thread] one at a time
class PcmSourceStream {
 public:
  virtual ~PcmSourceStream() = default;
  virtual SourceFormat format() const = 0;
  // The next packet, none at the end, or the stream's own error.
  virtual std::expected<std::optional<SourcePacket>, EngineError> next_packet() = 0;
};

// A media file through the streaming decoder; its failures are Codec errors.
class DecoderSourceStream final : public PcmSourceStream {
 public:
  DecoderSourceStream(codec::StreamingDecoder decoder, std::string name)
      : decoder_(std::move(decoder)), name_(std::move(name)) {}
  SourceFormat format() const override;
  std::expected<std::optional<SourcePacket>, EngineError> next_packet() override;

 private:
  codec::StreamingDecoder decoder_;
  std::string name_;
  std::uint64_t frames_ = 0;
};

struct DrainResult {
  SourceFormat format;
  std::uint64_t frames = 0;
};

using DrainProgress = std::function<void(const SourceFormat&, std::uint64_t frames_so_far)>;

// Keeps the samples in `store` (appended to), within `budget_bytes` / 4 samples.
// The token is polled before the first packet and after each appended one. On a
// failure `store` is released. [worker]
std::expected<DrainResult, EngineError> drain_source_collect(PcmSourceStream& stream,
                                                             std::vector<float>& store,
                                                             std::uint64_t budget_bytes,
                                                             const pcm::CancelToken& cancel);
// As drain_source_collect, reporting the frames so far after every packet.
std::expected<DrainResult, EngineError> drain_source_collect_reporting(
    PcmSourceStream& stream, std::vector<float>& store, std::uint64_t budget_bytes,
    const pcm::CancelToken& cancel, const DrainProgress& progress);
// Counts frames only; the token is polled before every packet.
std::expected<DrainResult, EngineError> drain_source_count(PcmSourceStream& stream,
                                                           const pcm::CancelToken& cancel);
// Hands every packet to `levels`, which must have the stream's channel count.
std::expected<DrainResult, EngineError> drain_source_levels(PcmSourceStream& stream,
                                                            pcm::LevelAccumulator& levels,
                                                            const pcm::CancelToken& cancel);

struct ImportedSource {
  SourceFormat format;
  pcm::AudioBuffer audio;  // Mono for one channel, else Stereo; interleaved
};

std::expected<ImportedSource, EngineError> import_source(PcmSourceStream& stream,
                                                         std::uint64_t budget_bytes,
                                                         const pcm::CancelToken& cancel);
std::expected<ImportedSource, EngineError> import_source_reporting(PcmSourceStream& stream,
                                                                   std::uint64_t budget_bytes,
                                                                   const pcm::CancelToken& cancel,
                                                                   const DrainProgress& progress);

// round(|offset| * to / from), halves away from zero, sign restored. Invalid
// input when from is 0 or the magnitude leaves 64 bits. [any thread]
std::expected<__int128, EngineError> scale_frames_by_rate(std::int64_t offset,
                                                          std::uint32_t from_rate,
                                                          std::uint32_t to_rate);

// Automation: ordered, non-overlapping entries over [start, end) and the value
// used outside all of them.
struct AutomationEntry {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::array<float, 3> values{};
};
struct AutomationList {
  std::vector<AutomationEntry> entries;
  std::array<float, 3> default_values{};
};

std::array<float, 3> automation_value_at(const AutomationList& list, std::uint64_t position);
// The same entries: bounds and values equal, floats compared as numbers (NaN
// never equal).
bool automation_segments_equal(std::span<const AutomationEntry> a,
                               std::span<const AutomationEntry> b);
// The spans between consecutive entry boundaries of both lists whose values
// differ; none when the lists are bit-identical. [any thread]
std::vector<std::pair<std::uint64_t, std::uint64_t>> changed_automation_spans(
    const AutomationList& old_list, const AutomationList& new_list);

// Slots of labelled entries: n mod 15, skipping 9 (0..8, 10..15).
std::uint8_t labelled_slot(std::size_t existing) noexcept;

template <class Entry>
struct LabelledEntry {
  std::string label;
  std::uint8_t slot = 0;
  Entry entry;
};

// Appends `entry` under its slot; an empty label adds nothing.
template <class Entry>
void push_labelled_entry(std::vector<LabelledEntry<Entry>>& list, std::string label, Entry entry) {
  if (label.empty()) return;
  const std::uint8_t slot = labelled_slot(list.size());
  list.push_back({std::move(label), slot, std::move(entry)});
}

}  // namespace ludmark
