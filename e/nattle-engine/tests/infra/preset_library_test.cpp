/*
 * Exercises the preset store, a folder with one file per preset, named by its id, and a lock file
 * that writers take. Most tests use the Library fixture, which calls handle_library_request on the
 * test's own thread, so a reply is there as soon as the call returns. A successful write returns a
 * PresetKey of id and revision, and later changes must present the current key or they are refused
 * as a conflict. The last tests cover the worker thread that answers the same requests, and how
 * the folder is found.
 */
#include "nattle/infra/preset_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/lock_file.h"
#include "infra/worker_checks.h"
#include "nattle/model/project_documents.h"
#include "project/bundle/preset_library.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace nattle {
namespace {

using worker_checks::has_thread;
using worker_checks::thread_ended;

namespace fs = std::filesystem;
namespace mb = fx::mixbus;
namespace req = library_requests;
using testing_support::checked_output;
using testing_support::run_shell;
using testing_support::shell_quoted;
using testing_support::TempDir;

// A folder of presets handled on the test's own thread.
struct Library {
  // Members are initialised in the order declared, so dir has to stand before folder, which is
  // built from it. The folder itself is not created here; the first save does that.
  TempDir dir;
  fs::path folder = dir / "Orvath Software" / "Nattle" / "Presets";
  mb::Patch heard = mb::Patch::default_patch();

  LibraryReply operator()(const LibraryRequest& request) {
    // Passes the current heard patch with each request, so a test changes library.heard first and
    // then sends the Save or Overwrite that should store it.
    return handle_library_request(folder, request, heard);
  }
  PresetKey save(const std::string& name) {
    auto reply = (*this)(req::Save{name});
    EXPECT_TRUE(reply) << name;
    // A failed save is recorded above and gives an empty key, so the test goes on and a later
    // request with that key can fail too.
    return reply ? *reply->written : PresetKey{};
  }
};

// Writes `document` as the project document of entry `id`, a bundle as the library
// writes one.
bool bundle_entry_written(const project::bundle::PresetLibrary& folder, const char* id,
                          const std::string& document) {
  // Writes the text as it is, without the checks a Save request makes, which is how a test gets a
  // document onto disk that the library would refuse to store. The callback always succeeds, so a
  // false result means that the write failed.
  return project::bundle::write_library_entry(
             folder, id,
             [&] { return std::expected<std::string, base::json::JsonError>(document); })
      .has_value();
}

TEST(PresetLibrary, NamesFollowTheRules) {
  struct Case {
    const char* name;
    std::string text;
    bool kept;
  };
  const std::string e_acute = "\xC3\xA9";  // two bytes, one scalar
  // The limit counts characters, not bytes: 56 accented letters take 112 bytes and are kept, while
  // 57 plain letters take only 57 bytes and are refused.
  std::string accents56, accents57;
  for (int i = 0; i < 56; ++i) accents56 += e_acute;
  accents57 = accents56 + e_acute;
  const Case cases[] = {
      {"plain", "Warm bus", true},
      {"56 characters", std::string(56, 'a'), true},
      {"56 two-byte characters", accents56, true},
      {"57 characters", std::string(57, 'a'), false},
      {"57 two-byte characters", accents57, false},
      {"empty", "", false},
      {"leading space", " Warm", false},
      {"trailing space", "Warm ", false},
      {"no-break space at the end", "Warm\xC2\xA0", false},
      {"tab inside", "Wa\trm", false},
      {"C1 control", "Wa\xC2\x85rm", false},
      {"line separator", "Wa\xE2\x80\xA8rm", false},
      {"isolate", "Wa\xE2\x81\xA6rm", false},
      {"not UTF-8", "Wa\xFFrm", false},
      {"space inside", "Warm  bus", true},
  };
  // One library serves all cases, so the kept names must differ by more than case. "Warm bus" with
  // one space and with two are both saved, which shows that inner spaces are not collapsed;
  // otherwise the second would be a duplicate.
  Library library;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_preset_name(c.text), c.kept);
    auto reply = library(req::Save{c.text});
    if (c.kept) {
      EXPECT_TRUE(reply);
    } else {
      ASSERT_FALSE(reply);
      EXPECT_EQ(reply.error(), FailureKind::PresetName);
    }
  }
}

TEST(PresetLibrary, NamesDifferingOnlyInCaseAreDuplicates) {
  Library library;
  const PresetKey warm = library.save("Warm \xC3\x89t\xC3\xA9");  // "Warm Été"
  library.save("Bright");
  const PresetKey other = library.save("Other");
  // The twins change the case of the accented letters as well, C3 89 against C3 A9, so a
  // comparison that folds only ASCII would let them through.
  for (const char* twin : {"WARM \xC3\x89T\xC3\x89", "warm \xC3\xA9t\xC3\xA9"}) {
    auto reply = library(req::Save{twin});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), FailureKind::Duplicate);
    // Renaming a different entry to a taken name is refused just like saving a new one.
    auto rename = library(req::Rename{twin, other});
    ASSERT_FALSE(rename);
    EXPECT_EQ(rename.error(), FailureKind::Duplicate);
  }
  // Its own name in other case is a rename, keeping the id.
  auto renamed = library(req::Rename{"WARM \xC3\x89T\xC3\x89", warm});
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->written->id, warm.id);
  // Each write gives a new revision, so the old key is stale from here on even though the id and
  // the file name stay the same.
  EXPECT_NE(renamed->written->revision, warm.revision);
  EXPECT_TRUE(fs::exists(library.folder / (base::to_string(warm.id) + ".ntlvoice")));
  // Sorted by lower-case name.
  std::vector<std::string> names;
  for (const auto& e : renamed->entries) names.push_back(e.name);
  EXPECT_EQ(names.front(), "Bright");
  EXPECT_EQ(names.back(), "WARM \xC3\x89T\xC3\x89");
}

TEST(PresetLibrary, StaleKeysConflictAndChangeNothing) {
  Library library;
  const PresetKey first = library.save("Warm");
  const fs::path file = library.folder / (base::to_string(first.id) + ".ntlvoice");
  library.heard.set_param(mb::kAmount, 70.0f);
  // Overwrite replaces the patch but keeps the name and the id. It also moves the revision on,
  // which turns first into the stale key used below.
  auto overwritten = library(req::Overwrite{first});
  ASSERT_TRUE(overwritten);
  EXPECT_EQ(overwritten->written->id, first.id);
  EXPECT_EQ(overwritten->entries.size(), 1u);
  EXPECT_EQ(overwritten->entries[0].name, "Warm");
  EXPECT_EQ(overwritten->entries[0].patch.param(mb::kAmount), 70.0f);

  // All three requests name an entry that still exists, so only the outdated revision can be the
  // reason for refusing them.
  const LibraryRequest stale[] = {req::Delete{first}, req::Overwrite{first},
                                  req::Rename{"Cold", first}};
  for (const auto& request : stale) {
    auto reply = library(request);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), FailureKind::Conflict);
  }
  auto listed = library(req::List{});
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->entries.size(), 1u);
  EXPECT_EQ(listed->entries[0].name, "Warm");
  EXPECT_EQ(listed->entries[0].key(), *overwritten->written);

  // The same delete goes through once it carries the revision returned by the overwrite.
  auto deleted = library(req::Delete{*overwritten->written});
  ASSERT_TRUE(deleted);
  EXPECT_TRUE(deleted->entries.empty());
  EXPECT_FALSE(fs::exists(file));
}

TEST(PresetLibrary, FilesThatAreNotPresetsAreCountedNotListed) {
  Library library;
  auto empty = library(req::List{});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->entries.empty());
  EXPECT_EQ(empty->rejected, 0u);
  EXPECT_FALSE(fs::exists(library.folder));  // listing creates nothing

  const PresetKey key = library.save("Warm");
  const std::string id = base::to_string(key.id);
  std::string upper = id;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The copy has valid contents under an upper-case spelling of the id. Listing it would show one
  // preset twice, so only the lower-case file name is accepted.
  fs::copy_file(library.folder / (id + ".ntlvoice"), library.folder / (upper + ".ntlvoice"));
  std::ofstream(library.folder / "00000000-0000-4000-8000-000000000000.ntlvoice") << "junk";
  std::ofstream(library.folder / "notes.txt") << "not a preset";
  auto listed = library(req::List{});
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->entries.size(), 1u);
  EXPECT_EQ(listed->entries[0].id, key.id);
  // The two are the upper-case copy and the junk file. notes.txt and the lock file lack the preset
  // extension, so they are not counted.
  EXPECT_EQ(listed->rejected, 2u);
}

// A well-formed entry whose patch a sound could not hold (a value past its range, or
// past what a float holds) is counted as rejected, never listed: renaming it would
// write a patch the library refuses.
TEST(PresetLibrary, EntriesWithAnUncleanPatchAreCountedNotListed) {
  Library library;
  const PresetKey kept = library.save("Warm");
  const project::bundle::PresetLibrary folder{library.folder, preset_bundle_spec()};
  mb::Patch marked = mb::Patch::default_patch();
  // 123.25 is exact in binary, so the encoder can print it with just these six characters.
  marked.set_param(mb::kAmount, 123.25f);  // a value the text below finds once
  PresetEntry entry{"nattle", 1, base::random_uuid(), "Loud", marked};
  const std::string clean = encode_preset_entry(entry).value();
  // Guards the replace below, which would throw if the text were not found.
  ASSERT_NE(clean.find("123.25"), std::string::npos);
  const struct {
    const char* id;
    const char* amount;
  } cases[] = {{"00000000-0000-4000-8000-000000000001", "500.0"},
               {"00000000-0000-4000-8000-000000000002", "1e39"},
               {"00000000-0000-4000-8000-000000000003", "-0.5"}};
  for (const auto& c : cases) {
    // Each case starts again from the clean text and swaps in one amount: 500.0 and -0.5 are past
    // the range, and 1e39 is above the largest float, about 3.4e38.
    std::string text = clean;
    text.replace(text.find("123.25"), 6, c.amount);
    ASSERT_TRUE(bundle_entry_written(folder, c.id, text)) << c.amount;
  }
  auto listed = library(req::List{});
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->entries.size(), 1u);
  EXPECT_EQ(listed->entries[0].key(), kept);
  EXPECT_EQ(listed->rejected, std::size(cases));
}

TEST(PresetLibrary, StoresInputAtZeroAndBypassOffInEveryFile) {
  Library library;
  // Input and Bypass are set away from their stored values, so the zeros read back below prove
  // that saving reset them. Amount shows that the other parameters are kept.
  library.heard.set_param(mb::kInput, 6.0f);
  library.heard.set_param(mb::kBypass, 1.0f);
  library.heard.set_param(mb::kAmount, 40.0f);
  const PresetKey key = library.save("Loud");
  auto listed = library(req::List{});
  ASSERT_TRUE(listed);
  const LibraryEntry* entry = find_entry(listed->entries, key);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->patch.param(mb::kInput), 0.0f);
  EXPECT_EQ(entry->patch.param(mb::kBypass), 0.0f);
  EXPECT_EQ(entry->patch.param(mb::kAmount), 40.0f);
  EXPECT_TRUE(entry->matches(library.heard));  // live Input and Bypass do not count
  mb::Patch other = library.heard;
  other.set_param(mb::kAmount, 41.0f);
  EXPECT_FALSE(entry->matches(other));

  const std::string file = shell_quoted(library.folder / (base::to_string(key.id) + ".ntlvoice"));
  // The preset file is a zip archive; unzip -p prints one member to the pipe. jq -e turns a false
  // result into a non-zero exit status, so 0 means that both conditions held.
  EXPECT_EQ(run_shell("unzip -p " + file +
                      " project.json | jq -e '.product==\"nattle\" and "
                      "(.patch.values|length)==32' >/dev/null")
                .status,
            0);
  struct stat st {};
  ASSERT_EQ(::stat((library.folder / ".library.lock").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions, here read and write for the
  // owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(PresetLibrary, AHeldLockMakesWritersBusyButListingWorks) {
  Library library;
  // The first save creates the folder and the lock file, which must exist before the test can hold
  // the lock.
  library.save("Warm");
  // Another open of the lock file in this process excludes as another process does.
  auto holder = base::LockFile::open(library.folder / ".library.lock").value();
  ASSERT_TRUE(holder.try_lock_exclusive());
  auto busy = library(req::Save{"Cold"});
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), FailureKind::Busy);
  auto listed = library(req::List{});
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->entries.size(), 1u);
}

TEST(PresetLibrary, ALockHeldByAnotherProcessMakesSaveBusy) {
  Library library;
  library.save("Warm");
  const fs::path lock = library.folder / ".library.lock";
  // Touched by the command that flock starts once it has the lock, so waiting for this file rules
  // out a save that runs too early.
  const fs::path mark = library.dir / "held";
  // flock holds the lock and then marks it; its process group is ended below.
  const std::string pid =
      checked_output("setsid sh -c " +
                     shell_quoted("exec flock -n " + shell_quoted(lock).substr(0) +
                                  " sh -c 'touch " + mark.string() + "; exec sleep 60'") +
                     " >/dev/null 2>&1 & echo $!");
  while (!fs::exists(mark)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto busy = library(req::Save{"Cold"});
  auto listed = library(req::List{});
  // Ends the group before any assertion, because a failed ASSERT returns at once and would leave
  // the sleeping process holding the lock. The minus sign addresses the whole group that setsid
  // created, and substr cuts the newline off the echoed process id.
  run_shell("kill -- -" + pid.substr(0, pid.find('\n')) + " 2>/dev/null");
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), FailureKind::Busy);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->entries.size(), 1u);
}

TEST(PresetLibrary, WorkerAnswersOneRequestAtATime) {
  TempDir dir;
  // A relative folder is refused at start, before any thread exists, as the next check confirms.
  EXPECT_EQ(PresetLibrary::start("relative/Presets", {}).error().message, "preset directory");
  ASSERT_FALSE(has_thread("Nattle presets"));
  {
    auto worker = PresetLibrary::start(dir / "Presets", {}).value();
    EXPECT_TRUE(has_thread("Nattle presets"));
    const ProgramEditor editor(initial_program());
    EXPECT_FALSE(worker.poll());
    ASSERT_TRUE(worker.send(req::Save{"Warm"}, editor));
    // No poll comes between the two sends, so the first request still counts as pending even if
    // its save has already finished.
    auto again = worker.send(req::List{}, editor);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), FailureKind::Busy);
    std::optional<LibraryReply> reply;
    while (!(reply = worker.poll())) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The outer optional says that a reply has arrived; the inner value says whether the request
    // succeeded.
    ASSERT_TRUE(*reply);
    EXPECT_EQ((*reply)->entries.size(), 1u);
    EXPECT_FALSE(worker.pending());
  }
  EXPECT_TRUE(thread_ended("Nattle presets"));
}

TEST(PresetLibrary, FolderFollowsTheConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied before setenv, which may invalidate the pointer that getenv returned. Afterwards old
  // serves only to tell an unset variable from an empty one.
  const std::string kept = old ? old : "";
  setenv("XDG_CONFIG_HOME", "/tmp/config-home", 1);
  EXPECT_EQ(preset_folder().value(), fs::path("/tmp/config-home/Orvath Software/Nattle/Presets"));
  // The environment belongs to the whole process, so the old state is put back for later tests.
  // The check above is an EXPECT, so a mismatch still reaches this point.
  if (old) {
    setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace nattle
