/*
 * Saves project records with save_project, reads them back with open_project, and checks the file
 * between the two with the bundle reader and with command-line tools. Records are built by tone
 * and record_of, then changed in one respect where a case needs a refusal or a difference.
 * hand_made goes round save_project and writes a bundle from given text and bytes, so that
 * open_project can be handed contradictory content. Save and open calls take the progress cell and
 * throttle of an Observed, which records the reported progress and can raise the cancel flag
 * midway.
 */
#include "nattle/infra/project_bundle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "infra/worker_checks.h"
#include "nattle/model/project_documents.h"
#include "project/bundle/bundle_reader.h"
#include "project/bundle/bundle_writer.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace nattle {
namespace {

namespace fs = std::filesystem;
namespace bundle = project::bundle;
using testing_support::checked_output;
using testing_support::shell_quoted;
using testing_support::TempDir;
using worker_checks::Observed;

// Samples are interleaved, with frame i at 2i (left) and 2i + 1 (right), and the right channel is
// half the left, so swapped channels would show in a comparison. A frame takes 8 bytes: tone(100,
// a) holds 200 floats, or 800 bytes.
SharedTrack tone(std::uint64_t frames, float amplitude) {
  std::vector<float> samples(2 * frames);
  for (std::uint64_t i = 0; i < frames; ++i) {
    samples[2 * i] = amplitude * std::sin(0.05f * static_cast<float>(i));
    samples[2 * i + 1] = 0.5f * samples[2 * i];
  }
  return TrackAudio::create(48000, std::move(samples)).value();
}

// A null reference leaves record.reference empty rather than holding a track with no audio. The
// remaining values satisfy the save rules, so a test can break one of them and know what caused
// the refusal.
ProjectRecord record_of(SharedTrack source, SharedTrack reference = nullptr) {
  ProjectRecord record;
  record.source = {"song.wav", std::move(source)};
  if (reference) record.reference = ProjectTrack{"reference.flac", std::move(reference)};
  record.selection = Passage{0.25f, 0.5f, -14.0f};
  record.position = 0.3f;
  record.repeat = true;
  record.program = initial_program();
  return record;
}

// Compares floats exactly. The quarter marks looked for here have exact binary values, so no
// tolerance is needed.
bool saw(const std::vector<float>& seen, float value) {
  return std::find(seen.begin(), seen.end(), value) != seen.end();
}

TEST(ProjectBundle, SavesAndOpensWithAndWithoutReference) {
  TempDir dir;
  const auto source = tone(3000, 0.5f);
  const auto reference = tone(2000, 0.25f);
  for (bool with_reference : {false, true}) {
    SCOPED_TRACE(with_reference ? "with reference" : "without reference");
    const auto record = record_of(source, with_reference ? reference : nullptr);
    Observed save;
    // The target is given without an extension and the returned path carries .ntlproject, so later
    // steps must use the returned path and not the one passed in.
    auto path =
        save_project(dir / (with_reference ? "two" : "one"), record, save.cell, save.throttle);
    ASSERT_TRUE(path) << static_cast<int>(path.error());
    EXPECT_EQ(path->extension(), ".ntlproject");
    if (with_reference) {
      for (float mark : {0.25f, 0.5f, 0.75f, 1.0f}) EXPECT_TRUE(saw(save.seen, mark)) << mark;
      // Checked over the whole save, so progress may not fall back when the work moves from one
      // track to the other.
      EXPECT_TRUE(std::ranges::is_sorted(save.seen));
    }
    const auto manifest = bundle::read_bundle(project_bundle_spec(), *path).value().manifest;
    // The bundle layer keeps assets in entry-name order.
    ASSERT_EQ(manifest.assets.size(), with_reference ? 2u : 1u);
    // "audio/reference.f32" sorts before "audio/source.f32", so the source is the last asset with
    // one track or with two.
    EXPECT_EQ(manifest.assets.back().entry, "audio/source.f32");

    Observed open;
    auto opened = open_project(*path, open.cell, open.throttle);
    ASSERT_TRUE(opened) << static_cast<int>(opened.error());
    EXPECT_EQ(opened->source.name, "song.wav");
    EXPECT_TRUE(std::ranges::equal(opened->source.track->samples(), source->samples()));
    EXPECT_EQ(opened->reference.has_value(), with_reference);
    if (with_reference) {
      EXPECT_TRUE(std::ranges::equal(opened->reference->track->samples(), reference->samples()));
    }
    EXPECT_EQ(opened->program, record.program);
    EXPECT_EQ(opened->position, 0.3f);
    EXPECT_TRUE(opened->repeat);
    ASSERT_TRUE(opened->selection);
    EXPECT_EQ(opened->selection->end, 0.5f);
    EXPECT_EQ(open.cell.progress(), 1.0f);
    // The tracks have 3000 and 2000 frames, so a share counted in bytes would stand at 0.6 or 0.4
    // after the first one. The mark at exactly one half shows that each track gets an equal part
    // of the progress.
    if (with_reference) {
      EXPECT_TRUE(saw(open.seen, 0.5f));
    }
  }
}

TEST(ProjectBundle, OutsideToolsReadTheBundle) {
  TempDir dir;
  Observed o;
  const auto path =
      save_project(dir / "p", record_of(tone(48000, 0.5f), tone(100, 0.1f)), o.cell, o.throttle);
  ASSERT_TRUE(path);
  // Quoted once here because the path is pasted into several shell command lines below.
  const std::string p = shell_quoted(*path);
  EXPECT_NE(checked_output("unzip -t " + p).find("No errors detected"), std::string::npos);
  const std::string entries = checked_output("zipinfo -1 " + p);
  for (const char* name :
       {"manifest.json", "project.json", "audio/source.f32", "audio/reference.f32"})
    EXPECT_NE(entries.find(name), std::string::npos) << entries;
  // sha256sum prints 64 hex digits followed by a file name, and jq ends its line with a newline.
  // Cutting both to 64 characters leaves just the digests to compare.
  const std::string digest = checked_output("unzip -p " + p + " audio/source.f32 | sha256sum");
  const std::string declared = checked_output(
      "unzip -p " + p +
      " manifest.json | jq -r '.assets[] | select(.entry==\"audio/source.f32\") | .sha256'");
  EXPECT_EQ(digest.substr(0, 64), declared.substr(0, 64));
  // The entry is raw audio without a header, so sox must be told the sample type, rate, channel
  // count and little-endian order. 48000 frames of 8 bytes are 384000 bytes, which soxi counts as
  // 48000 samples per channel. The command changes into the temporary directory to keep s.f32 and
  // s.wav there, so the bundle path has to be absolute.
  const std::string stats =
      checked_output("cd " + shell_quoted(dir.path()) + " && unzip -p " + p +
                     " audio/source.f32 > s.f32 && sox -t f32 -r 48000 -c 2 -L s.f32 s.wav && "
                     "soxi -s s.wav");
  EXPECT_EQ(stats, "48000\n");
}

TEST(ProjectBundle, RefusesToSaveWhatBreaksTheRules) {
  TempDir dir;
  struct Case {
    const char* name;
    std::function<void(ProjectRecord&)> change;
  };
  // Each case sits just past a limit or breaks one rule: a passage must have its start below its
  // end, and 1.0001 is already too far for an end that may reach 1.
  const Case cases[] = {
      {"slash in the name", [](ProjectRecord& r) { r.source.name = "a/b.wav"; }},
      {"tab in the name", [](ProjectRecord& r) { r.source.name = "a\tb.wav"; }},
      {"1025-byte name", [](ProjectRecord& r) { r.source.name = std::string(1025, 'x'); }},
      {"start equal to end",
       [](ProjectRecord& r) {
         r.selection = Passage{0.5f, 0.5f, -14.0f};
       }},
      {"end past 1",
       [](ProjectRecord& r) {
         r.selection = Passage{0.5f, 1.0001f, -14.0f};
       }},
      {"position past 1", [](ProjectRecord& r) { r.position = 1.5f; }},
      {"morph past 1", [](ProjectRecord& r) { r.program.morph = 2.0f; }},
  };
  const auto source = tone(100, 0.5f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so one case's change does not carry over to the next.
    auto record = record_of(source);
    c.change(record);
    Observed o;
    auto r = save_project(dir / "bad", record, o.cell, o.throttle);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), FailureKind::Project);
    // An empty directory proves more than a missing target: no temporary file was left by the
    // refused save either.
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
  // 1024 bytes is still a name.
  auto record = record_of(source);
  record.source.name = std::string(1024, 'x');
  Observed o;
  EXPECT_TRUE(save_project(dir / "good", record, o.cell, o.throttle));
}

TEST(ProjectBundle, CancelledSaveAndOpenLeaveNothing) {
  TempDir dir;
  // 200000 frames make 1.6 MB of audio, which leaves work to be done after progress passes 0.3,
  // where the cancel flag goes up.
  const auto record = record_of(tone(200000, 0.5f));
  Observed save;
  // The notifier raises the flag during a report, on the saving thread's own call, so the test
  // needs no second thread and no timing.
  save.cancel_at = 0.3f;
  auto r = save_project(dir / "p", record, save.cell, save.throttle);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), FailureKind::Cancelled);
  EXPECT_TRUE(fs::is_empty(dir.path()));

  // A new Observed, since the first one's cell has had its cancel flag raised and its notifier
  // would raise it again at 0.3.
  Observed again;
  const auto path = save_project(dir / "p", record, again.cell, again.throttle).value();
  Observed open;
  open.cancel_at = 0.3f;
  auto opened = open_project(path, open.cell, open.throttle);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), FailureKind::Cancelled);
}

// A bundle written by hand: the document text and raw assets as given.
fs::path hand_made(const fs::path& target, std::string document,
                   std::vector<std::pair<std::string, std::vector<std::byte>>> assets) {
  std::vector<bundle::AssetSource> sources;
  for (auto& [entry, bytes] : assets) {
    // The original name is the last part of the entry: "audio/source.f32" gives "source.f32".
    const std::string original = fs::path(entry).filename();
    sources.push_back(
        {entry, original, "audio/x-interleaved-stereo-f32le", bundle::AssetData(std::move(bytes))});
  }
  // The callback returns the text as given, without passing it through the document encoder, which
  // is how an unknown member or a mismatched track count gets into the file. A failed write throws
  // from value(), so it cannot pass for a refusal by open_project.
  return bundle::write_bundle(
             project_bundle_spec(), target,
             [document] { return std::expected<std::string, base::json::JsonError>(document); },
             std::move(sources))
      .value();
}

TEST(ProjectBundle, OpenRefusesEveryFaultAsProject) {
  TempDir dir;
  const auto source = tone(10, 0.5f);
  const auto reference = tone(10, 0.5f);
  ProjectDocument base_document;
  base_document.product = "nattle";
  base_document.source = {"song.wav", 48000, 10};
  base_document.program = initial_program();
  const std::string plain = encode_project_document(base_document).value();
  auto with_reference = base_document;
  with_reference.reference = bundle::Audio{"ref.wav", 48000, 10};
  const std::string two = encode_project_document(with_reference).value();
  // Ten stereo float frames are 10 x 2 x 4 = 80 bytes, which matches the 10 frames declared in the
  // document. 84 bytes add one float, half a frame.
  const std::vector<std::byte> ten(80), ten_plus(84);

  // The last closing brace ends the root object, so inserting a comma and a member before it keeps
  // the JSON well formed. What is refused is then the unknown member, not the syntax.
  std::string notes = plain;
  notes.insert(notes.rfind('}'), ",\n  \"notes\": \"x\"\n");

  struct Case {
    const char* name;
    std::string document;
    std::vector<std::pair<std::string, std::vector<std::byte>>> assets;
  };
  const Case cases[] = {
      {"no reference but two assets",
       plain,
       {{"audio/source.f32", ten}, {"audio/reference.f32", ten}}},
      {"a reference but one asset", two, {{"audio/source.f32", ten}}},
      {"source of frames x 8 + 4 bytes", plain, {{"audio/source.f32", ten_plus}}},
      {"member notes", notes, {{"audio/source.f32", ten}}},
      {"source under another entry", plain, {{"audio/other.f32", ten}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter gives each case its own file, so no case writes over an earlier one.
    const fs::path path = hand_made(dir / ("bad" + std::to_string(n++)), c.document, c.assets);
    Observed o;
    auto opened = open_project(path, o.cell, o.throttle);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), FailureKind::Project);
  }
  // The same hand-made road with a consistent bundle opens.
  Observed o;
  EXPECT_TRUE(open_project(hand_made(dir / "good", plain, {{"audio/source.f32", ten}}), o.cell,
                           o.throttle));
  // A file that does not exist gives the same failure kind as one with faulty content.
  Observed missing;
  EXPECT_EQ(open_project(dir / "none.ntlproject", missing.cell, missing.throttle).error(),
            FailureKind::Project);
}

TEST(ProjectBundle, ChangesIgnoreThePositionButNotAFreshDecode) {
  const auto source = tone(100, 0.5f);
  const auto saved = record_of(source);
  struct Case {
    const char* name;
    std::function<void(ProjectRecord&)> change;
    bool changed;
  };
  const Case cases[] = {
      {"nothing", [](ProjectRecord&) {}, false},
      {"position moved", [](ProjectRecord& r) { r.position = 0.9f; }, false},
      {"same samples, new track",
       [](ProjectRecord& r) {
         // The samples are copied into a second TrackAudio, equal in content but a different
         // object. It counts as a change, so equal samples alone do not make two tracks the same.
         std::vector<float> copy(r.source.track->samples().begin(),
                                 r.source.track->samples().end());
         r.source.track = TrackAudio::create(48000, std::move(copy)).value();
       },
       true},
      {"renamed source", [](ProjectRecord& r) { r.source.name = "other.wav"; }, true},
      {"repeat off", [](ProjectRecord& r) { r.repeat = false; }, true},
      {"selection dropped", [](ProjectRecord& r) { r.selection.reset(); }, true},
      {"NaN loudness", [](ProjectRecord& r) { r.selection->loudness = std::nanf(""); }, true},
      {"morph moved", [](ProjectRecord& r) { r.program.morph = 0.5f; }, true},
      {"reference added",
       [](ProjectRecord& r) {
         r.reference = ProjectTrack{"ref", r.source.track};
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The copy shares the saved record's tracks, which is why the case that changes nothing
    // compares as unchanged.
    auto current = saved;
    c.change(current);
    EXPECT_EQ(project_has_changes(saved, current), c.changed);
  }
}

}  // namespace
}  // namespace nattle
