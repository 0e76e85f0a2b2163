// Delivering an imported project as a user would: exports at another rate hold
// exactly the converted interval in the format their name says (checked by
// soxi, ffprobe and flac), a selection rendered converted matches the whole
// conversion there, a cancelled or refused commit leaves the folder as it
// was, and file overviews notice a file replaced between their two reads.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "codec/decode.h"
#include "codec/wav_writer.h"
#include "ludmark/api/delivery/delivery.h"
#include "ludmark/api/pluginoutput/render_steps.h"
#include "ludmark/api/pluginproc/vocal_import.h"
#include "ludmark/api/rendering/rendering.h"
#include "resample/convert.h"
#include "testing/commands.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"

namespace ludmark {
namespace {

namespace fs = std::filesystem;
using testing_support::checked_output;
using testing_support::shell_quoted;
// The takes are written at this rate and the exports ask for 48000, so the exported frames have to
// pass through rate conversion.
constexpr std::uint32_t kProjectRate = 44100;
constexpr std::uint64_t kTakeFrames = 132300;  // two notes of 1.5 s

// All channels get the same sample, interleaved frame by frame. The ASSERTs leave just this
// helper, so a caller runs on after a failure, and they are allowed here because the function
// returns nothing.
void write_wav(const fs::path& file, std::uint16_t channels, std::uint64_t frames) {
  std::vector<float> samples;
  for (std::uint64_t f = 0; f < frames; ++f) {
    // The pitch changes halfway through, from A to the B above it, which gives the import two
    // notes to find.
    const double pitch = f < frames / 2 ? 220.0 : 246.94;
    const float s = static_cast<float>(
        0.4 * std::sin(2.0 * M_PI * pitch * static_cast<double>(f) / kProjectRate));
    for (std::uint16_t c = 0; c < channels; ++c) samples.push_back(s);
  }
  auto wav = codec::WavWriter::create(file, {channels, kProjectRate, 32, true});
  ASSERT_TRUE(wav);
  // The floats go out as raw bytes, so the header above has to declare 32-bit float for the file
  // to be readable.
  ASSERT_TRUE(wav->write_bytes(reinterpret_cast<const std::uint8_t*>(samples.data()),
                               samples.size() * sizeof(float)));
  ASSERT_TRUE(wav->finalize());
}

// Comparing the whole set of names before and after also reveals a stray temporary file, whatever
// it is called. Contents are not compared.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
  return names;
}

std::string soxi(const char* flag, const fs::path& file) {
  std::string out = checked_output(std::string("soxi ") + flag + " " + shell_quoted(file));
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Half the project rate is added before the integer division to round to the nearest frame.
// Position 12345 is 13436.73 at 48 kHz and becomes 13437; 60000 becomes 65306.
std::uint64_t converted(std::uint64_t p) {
  return (p * 48000 + 22050) / kProjectRate;
}

// A two-note take imported at 44.1 kHz, its folder and a runtime.
struct Delivered {
  testing_support::TempDir dir;
  std::shared_ptr<RenderRuntime> runtime;
  std::optional<VocalImport> imported;
  pcm::CancelToken cancel;

  Delivered() {
    EngineConfig config;
    // The path leads into a folder that is not created, so the import has to work without loading
    // ONNX Runtime from there.
    config.onnx_runtime = dir / "missing" / "libonnxruntime.so.1";
    runtime = *RenderRuntime::create(config);
    write_wav(dir / "take.wav", 1, kTakeFrames);
    std::atomic<std::uint64_t> changes{0};
    vst3::JobProgress progress(changes);
    auto done = import_vocal_file(*runtime, dir / "take.wav", 48000, cancel, progress);
    // ASSERT cannot be used in a constructor, so a failed import leaves `imported` empty and the
    // tests check it before calling job().
    EXPECT_TRUE(done) << done.error();
    if (done) imported.emplace(std::move(*done));
  }
  JobContext job() const { return imported->engine.job_context(); }
};

// The file lengths are read by outside tools, so a mistake shared by the engine's own writer and
// reader would still be noticed. The second half compares the converted selection with the
// converted mix in memory.
TEST(DeliveryProject, ExportsAtAnotherRateHoldExactlyTheConvertedInterval) {
  Delivered s;
  ASSERT_TRUE(s.imported);
  const JobContext job = s.job();
  auto settings = [](ExportAudioEncoding encoding) {
    ExportSettings out;
    out.sample_rate = 48000;
    out.format = ExportFormat::audio(encoding);
    return out;
  };
  const std::pair<std::uint64_t, std::uint64_t> selection{12345, 60000};
  const std::vector<ExportFileRequest> requests = {
      {std::nullopt, settings(ExportAudioEncoding::Wav24), s.dir / "whole.wav", 1},
      {selection, settings(ExportAudioEncoding::Flac24), s.dir / "part.flac", 2},
      {selection, settings(ExportAudioEncoding::Wav16), s.dir / "part16.wav", 3},
      {selection, settings(ExportAudioEncoding::WavFloat), s.dir / "partf.wav", 4},
  };
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reported;
  auto written = export_files(
      *s.runtime, job, requests, false, s.cancel,
      [&](std::uint64_t done, std::uint64_t total) { reported.emplace_back(done, total); });
  ASSERT_TRUE(written) << written.error().text();
  // Progress is reported once after each file, in order, with the number of files as the total.
  EXPECT_EQ(reported,
            (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));

  const fs::path whole = s.dir / "whole.wav";
  // The take of 132300 frames lasts 3 s, which makes 144000 frames at 48 kHz.
  EXPECT_EQ(soxi("-s", whole), std::to_string(converted(kTakeFrames)));
  EXPECT_EQ(soxi("-r", whole), "48000");
  // The take is mono but the mix is delivered as stereo.
  EXPECT_EQ(soxi("-c", whole), "2");
  EXPECT_EQ(soxi("-b", whole), "24");
  // Both ends are rounded on their own and then subtracted, 65306 - 13437 = 51869. Rounding the
  // length instead can come out one frame different for other selections.
  const std::string part_frames =
      std::to_string(converted(selection.second) - converted(selection.first));
  for (const char* name : {"part.flac", "part16.wav", "partf.wav"})
    EXPECT_EQ(soxi("-s", s.dir / name), part_frames) << name;
  EXPECT_EQ(soxi("-b", s.dir / "part.flac"), "24");
  EXPECT_EQ(soxi("-b", s.dir / "part16.wav"), "16");
  // The test mode decodes the whole file and checks its integrity, which reading the header for a
  // frame count would not do.
  checked_output("flac -t -s " + shell_quoted(s.dir / "part.flac"));
  EXPECT_EQ(checked_output("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " +
                           shell_quoted(s.dir / "partf.wav")),
            "pcm_f32le\n");

  // The selection rendered at 48 kHz is the whole mix converted, over the
  // selection's converted interval, bit for bit.
  ProjectRenderRequest all;
  all.plan.corrected = true;
  auto mix = render_project_mix(*s.runtime, job, all, std::nullopt, 0, s.cancel);
  ASSERT_TRUE(mix) << mix.error().text();
  // The index into the reference below counts from frame 0, so the mix has to start there.
  ASSERT_EQ(mix->start, 0u);
  auto reference = resample::convert_rate(mix->audio, 48000);
  ASSERT_TRUE(reference);
  auto part =
      render_selection_converted(*s.runtime, job, selection, kProjectRate, 48000, 0, s.cancel);
  ASSERT_TRUE(part) << part.error().text();
  const std::uint64_t from = converted(selection.first);
  ASSERT_EQ(part->frames(), converted(selection.second) - from);
  ASSERT_EQ(part->sample_rate, 48000u);
  double worst = 0.0, loudest = 0.0;
  for (std::uint64_t i = 0; i < part->samples.size(); ++i) {
    // The samples are interleaved stereo, so the selection begins at twice its first frame, and i
    // then runs over both channels.
    const double want = reference->samples[2 * from + i];
    worst = std::max(worst, std::abs(double{part->samples[i]} - want));
    loudest = std::max(loudest, std::abs(want));
  }
  // Two silent buffers would also agree exactly; this makes sure there was sound to compare.
  EXPECT_GT(loudest, 0.1);
  EXPECT_EQ(worst, 0.0);  // bit for bit: the window sees the same source frames
}

// The progress callback is used as a hook into the running export: its report with nothing done
// yet comes while the new file is being made, before the destination is replaced.
TEST(DeliveryProject, CancelledOrRefusedCommitsLeaveTheFolderAsItWas) {
  Delivered s;
  ASSERT_TRUE(s.imported);
  const JobContext job = s.job();
  ExportOutputSpec spec;
  spec.destination = s.dir / "mix.flac";
  spec.encoding = ExportAudioEncoding::Flac24;
  spec.sample_rate = 48000;
  // The list is taken once the take is in place and before the first export, so any new name must
  // have come from the export.
  const auto before = names_in(s.dir.path());

  // Cancelled once the encoder has started: no destination, no temporary.
  pcm::CancelToken stop;
  auto cancelled = export_audio_file(*s.runtime, job, std::nullopt, spec, true, stop,
                                     [&](std::uint64_t done, std::uint64_t) {
                                       if (done == 0) stop.cancel();
                                     });
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind(), EngineError::Kind::Cancelled);
  EXPECT_EQ(names_in(s.dir.path()), before);

  // The old file turns read-only while the new one is encoded: it keeps its bytes.
  std::ofstream(spec.destination) << "the previous mix";
  const auto with_old = names_in(s.dir.path());
  auto refused = export_audio_file(*s.runtime, job, std::nullopt, spec, true, s.cancel,
                                   [&](std::uint64_t done, std::uint64_t) {
                                     // A rename can replace a read-only file on Linux, since it
                                     // depends on the folder's permissions. The export therefore
                                     // has to look at the file itself, and do so after encoding,
                                     // because it was writable at the start.
                                     if (done == 0) ::chmod(spec.destination.c_str(), 0444);
                                   });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), EngineError::Kind::Io);
  std::ifstream in(spec.destination, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the previous mix");
  EXPECT_EQ(names_in(s.dir.path()), with_old);
}

// The plug-in worker's MIDI export writes the imported notes over an old file.
TEST(DeliveryProject, TheWorkerWritesTheNotesAsMidi) {
  Delivered s;
  ASSERT_TRUE(s.imported);
  const fs::path path = s.dir / "notes.mid";
  std::ofstream(path) << "old";
  // The old file already exists at this point, so equal lists mean it was replaced under its own
  // name with nothing left beside it.
  const auto before = names_in(s.dir.path());
  const WorkerSteps steps = engine_worker_steps(s.runtime);
  MidiExportJob job{path, render_inputs(s.job()), {}};
  MidiExportRequest request;
  // The request merely points at the job, which has to stay alive until the export returns.
  request.job = &job;
  request.sample_rate = kProjectRate;
  auto written = steps.export_outputs(request);
  ASSERT_TRUE(written) << written.error().text();
  std::ifstream in(path, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(bytes.substr(0, 4), "MThd");
  // 0x90 is the status byte of a note-on on the first channel. Counting raw bytes works here as
  // long as each note-on carries its own status byte and no other byte has that value.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\x90'), 2) << "one note-on a sung note";
  EXPECT_EQ(names_in(s.dir.path()), before);
}

// Opens `first` once, then `second` for every later open.
class SwappingOpener final : public MediaOpener {
 public:
  SwappingOpener(fs::path first, fs::path second)
      : first_(std::move(first)), second_(std::move(second)) {}
  // The path asked for is ignored, which makes the file appear to change between two opens. The
  // method is const, so the counter is mutable, and being atomic it hands out 0 just once.
  std::expected<codec::StreamingDecoder, EngineError> open(
      const fs::path&, const RenderRuntime& runtime) const override {
    return default_media_opener()->open(opens_++ == 0 ? first_ : second_, runtime);
  }

 private:
  fs::path first_, second_;
  mutable std::atomic<int> opens_{0};
};

// An overview read from a file in bins must match the one computed from the fully decoded buffer,
// at the file's own rate.
TEST(DeliveryProject, FileOverviewsMatchTheDecodedFileAndNoticeAReplacedOne) {
  testing_support::TempDir dir;
  write_wav(dir / "mono.wav", 1, 44100);
  write_wav(dir / "stereo.wav", 2, 44100);
  auto runtime = *RenderRuntime::create(EngineConfig{});
  const pcm::CancelToken cancel;
  // The two counts lie just outside the accepted range of 1 to 65536.
  for (std::size_t bins : {std::size_t{0}, kMaxWaveformBins + 1}) {
    auto refused = waveform_of_file(*runtime, dir / "mono.wav", bins, cancel);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "invalid input: waveform requires 1 to 65536 bins");
  }
  auto overview = waveform_of_file(*runtime, dir / "stereo.wav", 420, cancel);
  ASSERT_TRUE(overview) << overview.error().text();
  auto decoded = codec::decode_audio_file(dir / "stereo.wav");
  ASSERT_TRUE(decoded);
  auto expected = waveform_of_buffer(*decoded, 420);
  ASSERT_TRUE(expected);
  EXPECT_EQ(overview->peaks, expected->peaks);
  EXPECT_EQ(overview->sample_rate, kProjectRate);

  // The two files have the same rate and the same 44100 frames and differ in their channels, so
  // comparing lengths alone would not reveal the swap.
  auto swapped = *RenderRuntime::build(
      EngineConfig{}, std::make_shared<SwappingOpener>(dir / "mono.wav", dir / "stereo.wav"));
  auto changed = waveform_of_file(*swapped, dir / "mono.wav", 420, cancel);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().text(), "invalid input: waveform source changed between reads");
}

}  // namespace
}  // namespace ludmark
