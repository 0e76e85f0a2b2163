// The drum kit as the preview voices play it and the stem conversion checked with sox: the rendered
// kit must read back as a clean 48 kHz stereo file, and a pattern sox makes must come back as hits
// at its bursts. scripts/setup installs sox.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "codec/wav_export.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"
#include "zephyne/infra/drum_synth.h"
#include "zephyne/service/capture_conversion.h"
#include "zephyne/service/preview_synth.h"
#include "zephyne/service/score_exports.h"

namespace zephyne {
namespace {

using onset::Articulation;
using onset::DrumPiece;
using testing_support::checked_output;
using testing_support::shell_quoted;

double stat_of(const std::string& stats, const std::string& name) {
  std::smatch m;
  const std::regex line(name + R"(\s+(-?[0-9.]+|-inf))");
  if (!std::regex_search(stats, m, line)) return NAN;
  return m[1] == "-inf" ? -INFINITY : std::stod(m[1]);
}

TEST(OutsideTools, ARenderedBarOfTheKitIsACleanStereoFile) {
  // One bar of 4/4 at 120 BPM as the preview voices play it at the default synth
  // level: eighth-note hats, kick and snare on the beats, a tom fill into a crash,
  // the ride's bell and a pedal hat at the end. (The voices are summed without a
  // limiter: kick, crash and hat struck together at this level peak near 1.14.)
  struct Note {
    std::uint64_t ms;
    std::uint8_t key;
  };
  std::vector<Note> notes = {{0, 36},    {1750, 49}, {500, 38},  {1000, 36}, {1250, 46}, {1500, 37},
                             {1500, 50}, {1625, 47}, {1750, 43}, {1875, 53}, {1875, 44}, {750, 38}};
  for (std::uint64_t ms = 0; ms < 1250; ms += 250) notes.push_back({ms, 42});
  const std::uint32_t rate = 48000;
  const std::size_t block = 480;        // 10 ms
  const std::size_t frames = 3 * rate;  // the bar and its ring-out
  PreviewSynth synth(rate);
  std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
  for (std::size_t at = 0; at < frames; at += block) {
    for (const Note& n : notes)
      if (n.ms * rate / 1000 == at) synth.note_on(n.key, 100);
    synth.render(std::span(left).subspan(at, block), std::span(right).subspan(at, block), 0.78f);
  }
  std::vector<float> mix;
  for (std::size_t f = 0; f < frames; ++f) {
    mix.push_back(left[f]);
    mix.push_back(right[f]);
  }
  float peak = 0.0f;
  for (float s : mix) peak = std::max(peak, std::fabs(s));
  ASSERT_LE(peak, 1.0f);  // nothing the 16-bit writer would have to clip
  ASSERT_GT(peak, 0.1f);

  testing_support::TempDir dir;
  const auto wav = dir / "kit.wav";
  ASSERT_TRUE(
      codec::write_wav_export(wav, pcm::AudioBuffer(pcm::ChannelLayout::stereo(), mix, rate)));
  EXPECT_EQ(checked_output("soxi -r " + shell_quoted(wav)), "48000\n");
  EXPECT_EQ(checked_output("soxi -c " + shell_quoted(wav)), "2\n");
  const std::string stats = checked_output("sox " + shell_quoted(wav) + " -n stats 2>&1");
  EXPECT_LE(stat_of(stats, "Pk lev dB"), 0.0) << stats;
  EXPECT_GT(stat_of(stats, "Pk lev dB"), -20.0) << stats;
  EXPECT_EQ(stat_of(stats, "Flat factor"), 0.0) << stats;  // no run of clipped samples
}

TEST(OutsideTools, ASoxMadeStemBecomesHitsAtItsBursts) {
  // Eight bars at 120 BPM from 0.25 s on, in two channels: a decaying 60 Hz burst on
  // the beats 1 and 3, a log-faded noise burst on 2 and 4.
  testing_support::TempDir dir;
  const auto stem = testing_support::sox_drum_pattern(dir.path(), "Stem.wav", 2);

  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress(changes);
  pcm::CancelToken token;
  AnalysisOptions options;
  options.quantizeStrength = 0.0f;  // the detected times, not the grid's
  const auto score = convert_audio_file(stem, options, std::nullopt, token, progress);
  ASSERT_TRUE(score) << score.error();
  EXPECT_EQ(score->title, "Stem");
  EXPECT_NEAR(score->tempoBpm, 120.0f, 1.0f);
  std::vector<double> bursts;
  for (int beat = 0; beat < 32; ++beat) bursts.push_back(250.0 + 500.0 * beat);
  const auto nearest = [](double ms, const std::vector<double>& list) {
    double best = 1e9;
    for (double t : list) best = std::min(best, std::fabs(t - ms));
    return best;
  };
  std::vector<double> hits;
  for (const onset::DrumScoreEvent& e : score->events) hits.push_back(double(e.timestampMs));
  for (double b : bursts) EXPECT_LE(nearest(b, hits), 12.0) << "burst at " << b;
  for (double h : hits) EXPECT_LE(nearest(h, bursts), 12.0) << "hit at " << h;
}

onset::DrumScore groove_score() {
  onset::DrumScore score;
  score.title = "Groove";
  score.durationMs = 4000;
  const std::pair<DrumPiece, Articulation> pieces[] = {
      {DrumPiece::kick, Articulation::normal},
      {DrumPiece::closed_hat, Articulation::normal},
      {DrumPiece::snare, Articulation::rimshot},
      {DrumPiece::closed_hat, Articulation::normal}};
  for (std::uint64_t i = 0; i < 16; ++i) {
    onset::DrumScoreEvent e;
    e.id = "g" + std::to_string(i);
    e.timestampMs = 250 * i;
    e.piece = pieces[i % 4].first;
    e.articulation = pieces[i % 4].second;
    e.velocity = 100;
    score.events.push_back(e);
  }
  return score;
}

TEST(OutsideTools, TheMidiExportPlaysInMidoAndFluidsynth) {
  testing_support::TempDir dir;
  const auto mid = dir / "groove.mid";
  ASSERT_TRUE(export_midi_file(groove_score(), dir / "groove.wav"));
  const std::string script =
      "import mido, sys\n"
      "m = mido.MidiFile(sys.argv[1])\n"
      "print(m.type, m.ticks_per_beat, len(m.tracks))\n"
      "print(sorted({x.channel for t in m.tracks for x in t if x.type in ('note_on', "
      "'note_off')}))\n"
      "print(sum(1 for t in m.tracks for x in t if x.type == 'note_on'),\n"
      "      sum(1 for t in m.tracks for x in t if x.type == 'note_off'))\n";
  std::ofstream(dir / "read.py") << script;
  EXPECT_EQ(
      checked_output("/usr/bin/python3 " + shell_quoted(dir / "read.py") + " " + shell_quoted(mid)),
      "1 480 2\n[9]\n16 16\n");

  // midicsv prints the header record and every note event with its channel.
  const std::string csv = checked_output("midicsv " + shell_quoted(mid));
  EXPECT_NE(csv.find("0, 0, Header, 1, 2, 480\n"), std::string::npos) << csv;
  EXPECT_TRUE(std::regex_search(csv, std::regex(R"(, Note_on_c, 9, 36, )"))) << csv;
  EXPECT_TRUE(std::regex_search(csv, std::regex(R"(, Note_off_c, 9, 36, )"))) << csv;
  EXPECT_FALSE(std::regex_search(csv, std::regex(R"(, Note_o(n|ff)_c, ([0-8]|1[0-5]), )"))) << csv;

  const auto wav = dir / "groove-render.wav";
  checked_output("fluidsynth -n -i -q -F " + shell_quoted(wav) +
                 " -r 44100 /usr/share/sounds/sf2/FluidR3_GM.sf2 " + shell_quoted(mid) +
                 " >/dev/null 2>&1");
  const std::string stats = checked_output("sox " + shell_quoted(wav) + " -n stats 2>&1");
  EXPECT_GT(stat_of(stats, "RMS lev dB"), -60.0) << stats;
}

TEST(OutsideTools, TheDrumSheetOpensInThePdfTools) {
  testing_support::TempDir dir;
  onset::DrumScore score = groove_score();
  score.durationMs = 44000;  // 22 measures: two pages
  ASSERT_TRUE(export_pdf_file(score, dir / "groove.txt"));
  const auto pdf = shell_quoted(dir / "groove.pdf");
  checked_output("qpdf --check " + pdf + " >/dev/null");
  const std::string info = checked_output("pdfinfo " + pdf);
  for (const char* line : {R"(PDF version:\s+1\.5\n)", R"(Page size:\s+595 x 842 pts \(A4\))",
                           R"(Pages:\s+2\n)", R"(Title:\s+Groove\n)"})
    EXPECT_TRUE(std::regex_search(info, std::regex(line))) << line << "\n" << info;
  const std::string fonts = checked_output("pdffonts " + pdf);
  EXPECT_TRUE(std::regex_search(fonts, std::regex(R"(Helvetica\s+Type 1\s+WinAnsi\s+no)")))
      << fonts;
  EXPECT_TRUE(std::regex_search(fonts, std::regex(R"(Helvetica-Bold\s+Type 1\s+WinAnsi\s+no)")))
      << fonts;
  const std::string text = checked_output("pdftotext " + pdf + " -");
  EXPECT_NE(text.find("Zephyne - Drum score"), std::string::npos) << text;
  EXPECT_NE(text.find("Page 1 of 2"), std::string::npos) << text;
  EXPECT_NE(text.find("Page 2 of 2"), std::string::npos) << text;
  EXPECT_NE(text.find("Tempo: quarter = 120 BPM"), std::string::npos) << text;
  checked_output("pdftoppm -r 40 -f 1 -l 1 -png " + pdf + " " + shell_quoted(dir / "page"));
  const std::string mean = checked_output("convert " + shell_quoted(dir / "page-1.png") +
                                          " -colorspace Gray -format '%[fx:mean]' info:");
  EXPECT_LT(std::stod(mean), 0.999) << "page 1 is blank";
}

// The export run under strace: each export creates its temporary in the target's
// folder and renames it over the target once. The test binary runs its own file test.
TEST(OutsideTools, EachExportCreatesOneTemporaryAndRenamesItOnce) {
  testing_support::TempDir dir;
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  const auto log = dir / "trace.log";
  checked_output("strace -f -qq -e trace=openat,rename,renameat,renameat2 -o " + shell_quoted(log) +
                 " " + shell_quoted(self) +
                 " --gtest_filter=ExportFiles.WritesNewAndReplacedFilesWithTheirModes >/dev/null");
  std::ifstream in(log);
  std::vector<std::string> temporaries;
  int renames = 0;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(
            line, m,
            std::regex(
                R"re(openat\(.*"([^"]*/?\.zephyne-project-[^"]*\.tmp)".*O_CREAT\|O_EXCL)re")))
      temporaries.push_back(m[1]);
    if (std::regex_search(line, m,
                          std::regex(R"re(rename\w*\((?:[^"]*)"([^"]+)", (?:[^"]*)"([^"]+)")re"))) {
      ++renames;
      ASSERT_FALSE(temporaries.empty()) << line;
      EXPECT_NE(std::string(m[1]).find(".zephyne-project-"), std::string::npos) << line;
      EXPECT_EQ(std::string(m[1]), temporaries.back()) << line;
    }
  }
  EXPECT_EQ(temporaries.size(), 3u);  // a new file, a replaced one, a bare name
  EXPECT_EQ(renames, 3);
}

}  // namespace
}  // namespace zephyne
