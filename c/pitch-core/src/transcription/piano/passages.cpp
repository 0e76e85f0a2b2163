/*
 * Marks the hops of a recording in which piano stands out, using a sound classification model.
 * detect conforms the audio, prepares a session and runs the model chunk by chunk, and
 * piano_dominates turns each row of scores into a raw mark. The marks of all chunks are gathered
 * before smooth_passage_marks runs, because its window reaches across chunk borders. The result
 * has one mark for each hop of audio, with a partial last hop counted as one.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "codec/conform.h"
#include "onnx/runtime_binding.h"
#include "pitch/transcription/piano.h"

namespace pitch {

namespace {

constexpr codec::AudioConformSpec kClassifierInput{pcm::ChannelLayout::mono(), true, kPianoRate,
                                                   false};
constexpr std::size_t kColumns = 521;
// Both ends of each column range are included. The highest column is 196, which fits in the
// kColumns scores that detect demands of each row.
constexpr std::pair<std::size_t, std::size_t> kCompetitors[] = {
    {0, 3}, {24, 30}, {134, 146}, {155, 171}, {180, 196}};

}  // namespace

// The piano score must reach 0.1 and be more than four times the strongest competitor. A score of
// 0.5 wins against 0.12 but not against 0.125, where the two sides are equal. NaN competitors are
// skipped, and a NaN piano score fails the comparison.
bool piano_dominates(std::span<const float> row) {
  float competitor = 0.0f;
  for (auto [from, to] : kCompetitors) {
    for (std::size_t c = from; c <= to; ++c) {
      if (!std::isnan(row[c])) competitor = std::max(competitor, row[c]);
    }
  }
  const float piano = row[kPianoScoreColumn];
  return 4.0f * competitor < piano && piano >= 0.1f;
}

// Two passes: a majority vote over up to two neighbours on each side, then the filling of single
// gaps. An empty input gives an empty result.
std::vector<std::uint8_t> smooth_passage_marks(std::span<const std::uint8_t> raw) {
  const std::size_t n = raw.size();
  std::vector<std::uint8_t> marks(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t from = k >= 2 ? k - 2 : 0;
    const std::size_t to = std::min(k + 2, n - 1);
    std::size_t ones = 0;
    for (std::size_t i = from; i <= to; ++i) ones += raw[i] != 0;
    // The window shrinks at the edges, so the majority is taken of its real length: the first of
    // many marks needs 2 of 3, the second 3 of 4 and inner ones 3 of 5. A tie gives 0.
    marks[k] = 2 * ones > to - from + 1 ? 1 : 0;
  }
  if (n >= 3) {
    // Only a gap of one is closed: 1 0 1 becomes 1 1 1, while 1 0 0 1 stays as it is. The first
    // and last marks have one neighbour and are left alone.
    for (std::size_t k = 1; k + 1 < n; ++k) {
      if (marks[k - 1] && marks[k + 1]) marks[k] = 1;
    }
  }
  return marks;
}

bool any_flag_set(std::span<const std::uint8_t> marks) noexcept {
  return std::any_of(marks.begin(), marks.end(), [](std::uint8_t m) { return m != 0; });
}

std::expected<std::vector<std::uint8_t>, TranscriptionError> PianoPassageDetector::detect(
    const pcm::AudioBuffer& audio, const onnx::RuntimeIdentity& runtime,
    const pcm::CancelToken& cancel, const StoredModel& model) {
  if (cancel.is_cancelled()) return std::unexpected(TranscriptionError::cancelled());
  auto mono = codec::conform_audio(audio, kClassifierInput);
  if (!mono) return std::unexpected(TranscriptionError::from_resample(std::move(mono.error())));
  const std::vector<float>& x = mono->samples;
  // Empty audio succeeds here, before a runtime or a stored model is needed.
  if (x.empty()) return std::vector<std::uint8_t>{};
  if (auto bound = onnx::bind_exact_onnx_runtime(runtime); !bound) {
    return std::unexpected(TranscriptionError::backend(onnx::error_text(bound.error())));
  }
  if (model.bytes.empty()) {
    return std::unexpected(
        TranscriptionError::backend("this build stores no sound classification model"));
  }
  // Owns the unpacked model that bytes then points into, so it must outlive the making of the
  // session.
  std::vector<std::byte> unpacked;
  std::span<const std::byte> bytes = model.bytes;
  if (model.packed) {
    auto u = onnx::unpack_packed_model(model.bytes, model.expected);
    if (!u) return std::unexpected(TranscriptionError::backend(std::move(u.error())));
    unpacked = std::move(*u);
    bytes = unpacked;
  }
  auto session = make_stage_session(bytes, 2);
  if (!session)
    return std::unexpected(TranscriptionError::backend(std::move(session.error().text)));
  auto declared = session->output_names();
  if (!declared) return std::unexpected(TranscriptionError::backend(std::move(declared.error())));

  const std::size_t n = x.size();
  const std::size_t chunk = kPassageHop * kPassageChunkHops;
  std::vector<std::uint8_t> raw;
  std::vector<float> input;
  for (std::size_t start = 0; start < n; start += chunk) {
    if (cancel.is_cancelled()) return std::unexpected(TranscriptionError::cancelled());
    // Rounded up so that a partial last hop gets a mark: two and a half hops left count as 3,
    // within the chunk limit.
    const std::size_t hops =
        std::min((n - start + kPassageHop - 1) / kPassageHop, kPassageChunkHops);
    // The model also gets samples past the chunk's last hop. These come from the following audio
    // where there is some, otherwise they stay zero; start moves on by chunk alone, so the next
    // run reads them again.
    const std::size_t length = kPassageHop * hops + kPassageLookAhead;
    input.assign(length, 0.0f);
    std::copy_n(x.begin() + static_cast<std::ptrdiff_t>(start), std::min(n - start, length),
                input.begin());
    const onnx::InputTensor tensor{"waveform", {static_cast<std::int64_t>(length)}, input};
    auto outputs = session->run(std::span(&tensor, 1), *declared, &cancel);
    if (!outputs) {
      if (outputs.error().cancelled || cancel.is_cancelled()) {
        return std::unexpected(TranscriptionError::cancelled());
      }
      return std::unexpected(TranscriptionError::analysis(std::move(outputs.error().message)));
    }
    const onnx::OutputTensor* scores = find_output(*outputs, "output_0");
    if (!scores) return std::unexpected(TranscriptionError::analysis("missing AudioSet scores"));
    if (scores->element_type != onnx::ElementType::Float32) {
      return std::unexpected(TranscriptionError::analysis("AudioSet scores are not 32-bit floats"));
    }
    const auto& dims = scores->shape;
    // One row more than the hops is accepted, but the loop below reads only the first hops rows.
    // Otherwise the marks of later chunks would slip in time.
    const bool rows_ok = dims.size() == 2 && (dims[0] == static_cast<std::int64_t>(hops) ||
                                              dims[0] == static_cast<std::int64_t>(hops + 1));
    if (!rows_ok || dims[1] != static_cast<std::int64_t>(kColumns) ||
        scores->f32.size() != static_cast<std::size_t>(dims[0]) * kColumns) {
      return std::unexpected(TranscriptionError::analysis(
          fmt::format("invalid AudioSet scores {}", bracketed_dims(dims))));
    }
    for (std::size_t r = 0; r < hops; ++r) {
      raw.push_back(piano_dominates(std::span(scores->f32).subspan(r * kColumns, kColumns)) ? 1
                                                                                            : 0);
    }
  }
  if (cancel.is_cancelled()) return std::unexpected(TranscriptionError::cancelled());
  return smooth_passage_marks(raw);
}

}  // namespace pitch
