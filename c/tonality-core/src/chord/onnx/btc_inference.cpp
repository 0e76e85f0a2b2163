/*
 * Turns a recording into chord posterior frames with a pair of ONNX models. load_btc_models checks
 * both files, binds a runtime and then opens the sessions; infer_btc_posteriors needs the
 * resulting pair. There the audio is conformed to the model's rate and cut into ten-second chunks,
 * and each chunk passes through the front end (samples to log_cqt) and the classifier (log_cqt to
 * logits). A softmax over each row of logits gives one PosteriorFrame. The first failure ends the
 * run and no partial frames are returned.
 */
#include <fmt/format.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "codec/conform.h"
#include "onnx/model_search.h"
#include "onnx/model_session.h"
#include "onnx/packed_model.h"
#include "onnx/runtime_binding.h"
#include "onnx/session_options.h"
#include "tonality/btc_models.h"
#include "tonality/spectral_frames.h"

namespace tonality {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "BTC chord inference: ";

ChordInferenceError inference_error(std::string_view text) {
  return ChordInferenceError::inference(fmt::format("{}{}", kPrefix, text));
}

// Counts the processors this process may run on, not those of the machine: a process confined to 2
// of 16 cores gets 2. If the affinity call fails, hardware_concurrency stands in, and since that
// may return 0 the result is held at 1 or more.
int available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

// Output names of a session, or the missing-output error for `name`.
std::expected<void, ChordInferenceError> require_output(const onnx::Session& session,
                                                        std::string_view name) {
  auto names = session.output_names();
  if (!names) return std::unexpected(inference_error(names.error()));
  // Asked before the first chunk, so a model with other output names fails with a clear message
  // before any inference is run.
  if (std::find(names->begin(), names->end(), name) == names->end()) {
    return std::unexpected(inference_error(fmt::format("missing output {}", name)));
  }
  return {};
}

}  // namespace

// Resampling errors keep their own wording; the other kinds already carry kPrefix when
// inference_error built them.
std::string error_text(const ChordInferenceError& e) {
  return e.kind == ChordInferenceError::Kind::Resample ? resample::error_text(e.resample) : e.text;
}

std::ostream& operator<<(std::ostream& os, const ChordInferenceError& e) {
  return os << error_text(e);
}

// Sets the digests only; the sizes keep whatever default the identity type gives them.
BtcModelIdentities shipped_btc_model_identities() {
  BtcModelIdentities ids;
  ids.classifier.sha256 = TAMBLIN_BTC_CLASSIFIER_SHA256;
  ids.front_end.sha256 = TAMBLIN_BTC_FRONT_END_SHA256;
  return ids;
}

std::expected<void, ChordInferenceError> check_model_file(const fs::path& path,
                                                          std::uint64_t expected_size,
                                                          std::string_view expected_digest) {
  // Only the verdict is used and the read result is dropped. open_btc_session hands size and
  // digest over again when it commits the session.
  auto checked = onnx::read_checked_model(path, expected_size, expected_digest);
  if (checked) return {};
  switch (checked.error().kind) {
    case onnx::ModelCheckError::Kind::Unreadable:
      return std::unexpected(inference_error(checked.error().message));
    case onnx::ModelCheckError::Kind::Size:
      return std::unexpected(
          inference_error(fmt::format("model size mismatch: {}", path.string())));
    // Leaves the switch for the return below it, which also gives the function a result on every
    // path.
    case onnx::ModelCheckError::Kind::Digest:
      break;
  }
  return std::unexpected(inference_error(fmt::format("model SHA-256 mismatch: {}", path.string())));
}

std::expected<onnx::SessionBuilder, ChordInferenceError> btc_session_builder() {
  // Caps the request at 8: 16 usable processors give 8, 4 give 4.
  auto builder = onnx::build_session_options(std::min(available_processors(), 8), {});
  if (!builder) return std::unexpected(inference_error(onnx::error_text(builder.error())));
  return std::move(*builder);
}

std::expected<onnx::Session, ChordInferenceError> open_btc_session(
    const fs::path& path, const ModelFileIdentity& identity) {
  auto builder = btc_session_builder();
  if (!builder) return std::unexpected(std::move(builder.error()));
  // The builder is moved into the session, so each session needs a fresh one from
  // btc_session_builder.
  auto session = onnx::commit_model_session(
      std::move(*builder), path, {identity.size, onnx::parse_sha256_hex(identity.sha256)});
  if (!session) return std::unexpected(inference_error(session.error()));
  return std::move(*session);
}

fs::path btc_front_end_path(const fs::path& model_path) {
  // A bare file name has no parent path; "." then stands for the current folder.
  const fs::path folder = model_path.has_parent_path() ? model_path.parent_path() : fs::path(".");
  return folder / kBtcFrontEndFile;
}

bool btc_model_pair_present(const fs::path& model_path) {
  // The empty path is ruled out first, because btc_front_end_path would turn it into a lookup in
  // the current folder. This tests presence only; digests are compared in load_btc_models.
  return !model_path.empty() && onnx::find_model_or_packed_variant(model_path) &&
         onnx::find_model_or_packed_variant(btc_front_end_path(model_path));
}

std::expected<BtcModelPair, ChordInferenceError> load_btc_models(
    const fs::path& model_path, const std::optional<onnx::RuntimeIdentity>& runtime,
    const BtcModelIdentities& identities) {
  const fs::path front_end = btc_front_end_path(model_path);
  // Both files are checked before any runtime is loaded, so a missing or altered model is reported
  // without that side effect.
  if (auto r =
          check_model_file(model_path, identities.classifier.size, identities.classifier.sha256);
      !r) {
    return std::unexpected(std::move(r.error()));
  }
  if (auto r = check_model_file(front_end, identities.front_end.size, identities.front_end.sha256);
      !r) {
    return std::unexpected(std::move(r.error()));
  }
  // A given identity demands exactly that runtime; otherwise the pinned one is looked for in the
  // folders derived from the model path. Either way it must be in place before a session is
  // opened.
  if (runtime) {
    if (auto r = onnx::bind_exact_onnx_runtime(*runtime); !r) {
      return std::unexpected(inference_error(onnx::error_text(r.error())));
    }
  } else {
    onnx::RuntimeRequest request;
    for (const fs::path& dir : onnx::runtime_search_dirs(model_path)) request.add_search_dir(dir);
    if (auto r = onnx::load_pinned_runtime(request); !r) {
      return std::unexpected(inference_error(onnx::error_text(r.error())));
    }
  }
  auto front = open_btc_session(front_end, identities.front_end);
  if (!front) return std::unexpected(std::move(front.error()));
  auto classifier = open_btc_session(model_path, identities.classifier);
  if (!classifier) return std::unexpected(std::move(classifier.error()));
  return BtcModelPair{std::move(*front), std::move(*classifier)};
}

std::expected<std::vector<float>, ChordInferenceError> extract_frame_tensor(
    std::span<const onnx::OutputTensor> outputs, std::string_view name, std::size_t width) {
  const auto it = std::find_if(outputs.begin(), outputs.end(),
                               [&](const onnx::OutputTensor& t) { return t.name == name; });
  if (it == outputs.end()) {
    return std::unexpected(inference_error(fmt::format("missing output {}", name)));
  }
  if (it->element_type != onnx::ElementType::Float32) {
    return std::unexpected(
        inference_error(fmt::format("output {} is not a 32-bit float tensor", name)));
  }
  // The batch is one chunk, so the shape must be exactly {1, frames per chunk, width}. The element
  // count is compared as well, because callers index rows by i * width without further bounds
  // checks.
  const std::vector<std::int64_t> want = {1, static_cast<std::int64_t>(kBtcFramesPerChunk),
                                          static_cast<std::int64_t>(width)};
  const bool finite =
      std::all_of(it->f32.begin(), it->f32.end(), [](float v) { return std::isfinite(v); });
  if (it->shape != want || it->f32.size() != kBtcFramesPerChunk * width || !finite) {
    return std::unexpected(inference_error(fmt::format("invalid {} tensor shape or values", name)));
  }
  // Returns a copy, which lets the caller overwrite the padded frames without touching the model's
  // output.
  return it->f32;
}

std::expected<std::vector<PosteriorFrame>, ChordInferenceError> infer_btc_posteriors(
    const BtcModelPair& models, const pcm::AudioBuffer& audio,
    const ChordInferenceProgressSink& progress) {
  if (audio.sample_rate < kMinAnalysisRate || audio.sample_rate > kMaxAnalysisRate) {
    return std::unexpected(ChordInferenceError::from_resample(
        resample::ResampleError::unsupported_sample_rate(audio.sample_rate)));
  }
  auto conformed = codec::conform_audio(audio, codec::kChordModelInput);
  if (!conformed) return std::unexpected(ChordInferenceError::from_resample(conformed.error()));
  const std::vector<float>& samples = conformed->samples;
  const std::size_t n = samples.size();
  // Rounds up, so two full chunks plus one sample count as 3. This total is the divisor of the
  // progress share.
  const std::size_t chunks =
      std::max<std::size_t>(1, (n + kBtcChunkSamples - 1) / kBtcChunkSamples);
  // Length of the conformed signal, not of the input buffer; frame times are cut off at this
  // value.
  const float duration = static_cast<float>(n) / static_cast<float>(kBtcModelRate);
  const auto report = [&](std::size_t k) {
    if (!progress) return;
    const float share = std::min(1.0f, static_cast<float>(k + 1) / static_cast<float>(chunks));
    progress({kBtcProgressShare * share, true, k + 1, chunks});
  };

  std::vector<PosteriorFrame> frames;
  if (n == 0) return frames;
  // A single sample never reaches the models, so their output names matter only from two samples
  // on.
  if (n > 1) {
    if (auto r = require_output(models.front_end, "log_cqt"); !r) return std::unexpected(r.error());
    if (auto r = require_output(models.classifier, "logits"); !r) return std::unexpected(r.error());
  }
  frames.reserve(chunks * kBtcFramesPerChunk);
  const std::string front_outputs[] = {"log_cqt"};
  const std::string classifier_outputs[] = {"logits"};
  for (std::size_t k = 0, offset = 0; offset < n; ++k, offset += kBtcChunkSamples) {
    const std::size_t f = std::min(n - offset, kBtcChunkSamples);
    // A lone last sample is not sent to the models, but its chunk is still reported so that
    // progress reaches the total. A one-sample signal therefore gives an empty list.
    if (f == 1) {
      report(k);
      break;
    }
    // The front end takes a fixed length, so a short last chunk is padded with zeros and
    // valid_samples tells it how many samples are real.
    std::vector<float> chunk(kBtcChunkSamples, 0.0f);
    std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(offset), f, chunk.begin());
    const std::int64_t valid[] = {static_cast<std::int64_t>(f)};
    const onnx::InputTensor front_inputs[] = {
        {"audio", {1, static_cast<std::int64_t>(kBtcChunkSamples)}, chunk, {}},
        {"valid_samples", {1}, {}, valid}};
    auto front = models.front_end.run(front_inputs, front_outputs);
    if (!front) return std::unexpected(inference_error(front.error().message));
    auto cqt = extract_frame_tensor(*front, "log_cqt", kBtcCqtBins);
    if (!cqt) return std::unexpected(std::move(cqt.error()));

    const std::size_t v = valid_frame_count(f);
    // Overwrites the rows past the valid frames with one fill value, so the classifier does not
    // see what the front end made of the zero padding.
    std::fill(cqt->begin() + static_cast<std::ptrdiff_t>(v * kBtcCqtBins), cqt->end(),
              kBtcFillValue);
    const onnx::InputTensor classifier_inputs[] = {
        {"log_cqt",
         {1, static_cast<std::int64_t>(kBtcFramesPerChunk), static_cast<std::int64_t>(kBtcCqtBins)},
         *cqt,
         {}}};
    auto scores = models.classifier.run(classifier_inputs, classifier_outputs);
    if (!scores) return std::unexpected(inference_error(scores.error().message));
    auto logits = extract_frame_tensor(*scores, "logits", kPosteriorClasses);
    if (!logits) return std::unexpected(std::move(logits.error()));

    const float chunk_start = static_cast<float>(k) * 10.0f;
    for (std::size_t i = 0; i < v; ++i) {
      const float start = chunk_start + static_cast<float>(i) * kBtcFrameStep;
      // A row starting at or after the end of the audio would get an end before its start, or no
      // length at all.
      if (start >= duration) break;
      const float* row = logits->data() + i * kPosteriorClasses;
      // Subtracting the row's maximum makes the largest term exp(0) = 1: large logits cannot
      // overflow and the sum is at least 1. Logits 1000 and 998 become 1 and 0.135, hence 0.88 and
      // 0.12 if the other classes are negligible.
      const float m = *std::max_element(row, row + kPosteriorClasses);
      PosteriorFrame frame;
      float sum = 0.0f;
      for (std::size_t j = 0; j < kPosteriorClasses; ++j) {
        frame.probabilities[j] = std::exp(row[j] - m);
        sum += frame.probabilities[j];
      }
      for (float& p : frame.probabilities) p /= sum;
      frame.start = start;
      // The last valid frame is stretched to the chunk's end, or to the end of the audio if that
      // is earlier, so that no gap opens before the next chunk. In chunk k = 2 it ends at 30 s at
      // the latest.
      frame.end = i + 1 == v ? std::min(duration, static_cast<float>(k + 1) * 10.0f)
                             : std::min(duration, start + kBtcFrameStep);
      frames.push_back(frame);
    }
    report(k);
  }
  return frames;
}

}  // namespace tonality
