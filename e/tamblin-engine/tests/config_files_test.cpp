/*
 * Checks how settings and project files are found, read and written, using real files in a
 * temporary folder. The ConfigFiles fixture points XDG_CONFIG_HOME into that folder and restores
 * the environment afterwards, so the tamblin calls resolve their paths there. Tests plant a file,
 * link, FIFO or folder at such a path, call the load, save, update or open function, then compare
 * the result, the error text and what is left on disk.
 */
#include "tamblin/config_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "tamblin/session_json.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Binary mode hands back the exact bytes, which the comparisons with to_json() rely on. A file
// that cannot be opened reads as an empty string.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_all(const fs::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// The iterator gives no fixed order, so callers compare a whole list only where one name is
// expected. A missing folder throws.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

// Points the configuration folder into a temporary folder for one test.
class ConfigFiles : public ::testing::Test {
 protected:
  // HOME is saved too, though not changed here, because a test overwrites and unsets it. Saving
  // must come before the first setenv, or the temporary value would be restored later.
  void SetUp() override {
    save("XDG_CONFIG_HOME", xdg_);
    save("HOME", home_);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  }
  // Runs after a failed ASSERT too, so the changed variables cannot reach the next test in the
  // same process.
  void TearDown() override {
    restore("XDG_CONFIG_HOME", xdg_);
    restore("HOME", home_);
  }
  // An empty slot means the variable was not set, which differs from set to "". The value is
  // copied because a later setenv may invalidate the pointer getenv returned.
  static void save(const char* name, std::optional<std::string>& slot) {
    if (const char* v = std::getenv(name)) slot = v;
  }
  static void restore(const char* name, const std::optional<std::string>& slot) {
    if (slot) {
      ::setenv(name, slot->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  fs::path config() const { return dir_ / "config" / "orvath-software" / "tamblin"; }

  testing_support::TempDir dir_;
  std::optional<std::string> xdg_, home_;
};

// Walks down the fallbacks in order: an absolute XDG_CONFIG_HOME, then .config under HOME, then no
// folder at all. Without a folder, loading counts as having no settings, while saving reports an
// error.
TEST_F(ConfigFiles, FindsTheConfigurationFolder) {
  EXPECT_EQ(tamblin::user_config_dir(), config());
  EXPECT_EQ(tamblin::settings_path(), config() / "settings.json");
  ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);  // not absolute: ignored
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(tamblin::user_config_dir(), fs::path("/home/someone/.config/orvath-software/tamblin"));
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  EXPECT_FALSE(tamblin::user_config_dir());
  EXPECT_FALSE(tamblin::load_app_settings());
  EXPECT_EQ(tamblin::save_app_settings({}).error(), "User configuration directory is unavailable");
  EXPECT_EQ(tamblin::default_stems_base_dir("/no/such/folder/song.mp3"), fs::temp_directory_path());
}

TEST_F(ConfigFiles, SavesAndLoadsSettings) {
  // load_app_settings has two layers: the outer one is empty when there is no file, the inner one
  // holds either the settings or the error for a file that is there.
  EXPECT_FALSE(tamblin::load_app_settings());  // no file: nothing, no message
  tamblin::AppSettings s = tamblin::AppSettings::with_locale(tamblin::Language::German);
  s.recentFiles = {"/music/a.mp3"};
  ASSERT_TRUE(tamblin::save_app_settings(s));  // creates "orvath-software" and "tamblin"
  // The single name also shows that the save left neither a temporary file nor a settings.lock in
  // the folder.
  EXPECT_EQ(names_in(config()), std::vector<std::string>{"settings.json"});
  EXPECT_EQ(read_all(config() / "settings.json"), s.to_json());
  auto loaded = tamblin::load_app_settings();
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(**loaded, s);

  // An empty file counts as malformed, not as missing, so the outer layer is filled and the inner
  // one holds the error.
  write_all(config() / "settings.json", "");
  EXPECT_EQ(tamblin::load_app_settings()->error(),
            "Settings file is malformed: EOF while parsing a value at line 1 column 1");
  write_all(config() / "settings.json", R"({"locale":"EN"})");
  EXPECT_EQ(tamblin::load_app_settings()->error().rfind("Settings file is malformed: ", 0), 0u);
  fs::remove(config() / "settings.json");
  // Making the child "x" turns settings.json itself into a non-empty folder, which serves both the
  // refused read here and the failed rename below.
  fs::create_directories(config() / "settings.json" / "x");
  EXPECT_EQ(tamblin::load_app_settings()->error(), "Could not read settings: not a regular file: " +
                                                       (config() / "settings.json").string());

  // The rename cannot replace a non-empty folder: the error names the step, and no
  // temporary file is left behind.
  auto saved = tamblin::save_app_settings(s);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().rfind("failed to persist temporary file: ", 0), 0u) << saved.error();
  EXPECT_EQ(names_in(config()), std::vector<std::string>{"settings.json"});
}

// Each read-change-write holds the lock file beside settings.json from the read to
// the rename (another open of it cannot take the lock meanwhile), starts from the
// given record when there is no file, changes only the field it is asked to, and
// never writes over a file it could not read.
TEST_F(ConfigFiles, UpdatesSettingsFieldByFieldUnderTheLock) {
  // flock ties a lock to the open file, not to the process, so a second open conflicts even with a
  // lock this process holds. LOCK_NB matters: the probe runs inside the change callback, where a
  // waiting flock would never return. A missing lock file answers false.
  const auto lock_taken_elsewhere = [&] {
    const int fd = ::open((config() / "settings.lock").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return taken;
  };
  bool held = false;
  ASSERT_TRUE(tamblin::update_app_settings(
      [&](tamblin::AppSettings& s) {
        held = lock_taken_elsewhere();
        s.followPlayhead = false;
      },
      tamblin::AppSettings::with_locale(tamblin::Language::Japanese)));
  EXPECT_TRUE(held) << "locked while the change runs";
  EXPECT_FALSE(lock_taken_elsewhere()) << "released afterwards";
  auto loaded = tamblin::load_app_settings();
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->locale, tamblin::Language::Japanese) << "the record for a missing file";
  EXPECT_FALSE((*loaded)->followPlayhead);

  // A second writer's field survives the first one's next change.
  tamblin::AppSettings other = **loaded;
  other.chordDisplay = tamblin::ChordDisplay::Degree;
  ASSERT_TRUE(tamblin::save_app_settings(other));
  // The fallback {} must go unused now that a file exists: the checks below expect Degree and a
  // false followPlayhead, both from the file as it stands on disk.
  ASSERT_TRUE(tamblin::update_app_settings(
      [](tamblin::AppSettings& s) { s.locale = tamblin::Language::French; }, {}));
  loaded = tamblin::load_app_settings();
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->chordDisplay, tamblin::ChordDisplay::Degree);
  EXPECT_EQ((*loaded)->locale, tamblin::Language::French);
  EXPECT_FALSE((*loaded)->followPlayhead);

  // An update on an unreadable file must stop before the callback: changed stays false and the
  // single brace stays on disk.
  write_all(config() / "settings.json", "{");
  bool changed = false;
  const auto failed =
      tamblin::update_app_settings([&](tamblin::AppSettings&) { changed = true; }, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().rfind("Settings file is malformed: ", 0), 0u) << failed.error();
  EXPECT_FALSE(changed);
  EXPECT_EQ(read_all(config() / "settings.json"), "{");
}

// What stands in the settings file's place when it is not a small regular file:
// a FIFO (which a blocking open would wait on forever), a link to /dev/zero
// (which a reader would take until memory runs out), a file above the ceiling.
// A file an editor saved with a byte order mark reads as its JSON.
TEST_F(ConfigFiles, SettingsReaderRefusesWhatIsNoSettingsFile) {
  const fs::path file = config() / "settings.json";
  const std::string not_regular = "Could not read settings: not a regular file: " + file.string();
  struct Case {
    const char* name;
    std::function<void()> make;
    std::optional<std::string> error;  // nothing: reads as German settings
  };
  const Case cases[] = {
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, not_regular},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, not_regular},
      {"above the ceiling",
       [&] {
         write_all(file, "{}");
         fs::resize_file(file, tamblin::kMaxSettingsFileBytes + 1);
       },
       "Could not read settings: file is larger than 1048576 bytes: " + file.string()},
      {"byte order mark", [&] { write_all(file, "\xEF\xBB\xBF{\"locale\":\"de\"}"); },
       std::nullopt},
  };
  fs::create_directories(config());
  for (const Case& c : cases) {
    // Clears the previous case's entry; for the link it removes the link, not /dev/zero. In the
    // first round nothing is there, and remove just returns false.
    fs::remove(file);
    c.make();
    auto loaded = tamblin::load_app_settings();
    ASSERT_TRUE(loaded) << c.name;
    if (c.error) {
      ASSERT_FALSE(*loaded) << c.name;
      EXPECT_EQ(loaded->error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(*loaded) << c.name << ": " << loaded->error();
      EXPECT_EQ((*loaded)->locale, tamblin::Language::German) << c.name;
    }
  }
}

// A saved settings file keeps what it was besides its bytes: a link stays a link
// to the file it names, private permissions stay private. Errors name the path.
TEST_F(ConfigFiles, SavingSettingsKeepsLinksAndPermissionsAndNamesThePath) {
  fs::create_directories(config());
  fs::create_directories(dir_ / "dotfiles");
  const fs::path real = dir_ / "dotfiles" / "tamblin-settings.json";
  write_all(real, "{}");
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(real, config() / "settings.json");
  const auto s = tamblin::AppSettings::with_locale(tamblin::Language::French);
  // The save has to follow the link: a rename onto settings.json itself would swap the link for a
  // plain file and leave the real one holding "{}".
  ASSERT_TRUE(tamblin::save_app_settings(s));
  EXPECT_TRUE(fs::is_symlink(config() / "settings.json"));
  EXPECT_EQ(read_all(real), s.to_json());
  EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(names_in(dir_ / "dotfiles"), std::vector<std::string>{"tamblin-settings.json"});

  // A file where the project's folder should be: the folder cannot be made.
  write_all(dir_ / "plain", "x");
  auto blocked = tamblin::save_project(dir_ / "plain" / "Song.wendra", tamblin::PracticeSession{});
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "Not a directory: " + (dir_ / "plain").string());
}

TEST_F(ConfigFiles, ClassifiesProjectPaths) {
  struct Case {
    const char* path;
    bool project;
  };
  const Case cases[] = {
      {"/a/Song.WENDRA", true}, {"/a/Song.Json", true}, {"/a/Song.wendra.mp3", false},
      {"/a/.wendra", false},    {"/a/..wendra", true},  {"/a/b.wendra/take", false},
      {"song.wendra", true},    {"/a/Song.", false},    {"/a/..", false},
  };
  for (const Case& c : cases) EXPECT_EQ(tamblin::is_project_file(c.path), c.project) << c.path;
  // A path that already has a project extension comes back unchanged, letter case included;
  // another extension is replaced, and a missing one is added.
  EXPECT_EQ(tamblin::with_project_extension("/a/Song.mp3"), fs::path("/a/Song.wendra"));
  EXPECT_EQ(tamblin::with_project_extension("/a/take"), fs::path("/a/take.wendra"));
  EXPECT_EQ(tamblin::with_project_extension("/a/Song.JSON"), fs::path("/a/Song.JSON"));
}

TEST_F(ConfigFiles, SavesAndOpensProjects) {
  tamblin::PracticeSession s;
  s.audioMetadata = tamblin::AudioMetadata{"/music/song.mp3", 60000, 44100, 2, "mp3", 99};
  std::vector<tamblin::WaveformPoint> points(1000);
  for (std::size_t i = 0; i < points.size(); ++i) points[i] = {i * 60, -0.5f, 0.5f, 0.25f};
  s.waveform = std::make_shared<const std::vector<tamblin::WaveformPoint>>(std::move(points));
  s.playerState = {true, 1234};
  s.masterVolume = 1.5f;

  auto path = tamblin::save_project(dir_ / "songs" / "Song.mp3", s);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, dir_ / "songs" / "Song.wendra");
  const std::string text = read_all(*path);
  EXPECT_EQ(text.find_first_of(" \n"), std::string::npos);  // compact
  // The session is playing when saved, yet the file says false: an opened project starts stopped
  // but keeps its position.
  EXPECT_NE(text.find(R"("playerState":{"playing":false,"positionMs":1234})"), std::string::npos);
  EXPECT_TRUE(s.playerState.playing);  // the caller's session is left as it was

  auto opened = tamblin::open_project(*path);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_FALSE(opened->playerState.playing);
  EXPECT_EQ(opened->playerState.positionMs, 1234u);
  EXPECT_EQ(opened->masterVolume, 1.5f);
  ASSERT_TRUE(opened->overviewLevels);
  ASSERT_EQ(opened->overviewLevels->size(), 2u);
  // The first level must share the waveform's own vector, so the pointers are equal, and not hold
  // a second copy of the points.
  EXPECT_EQ(opened->overviewLevels->front().points.get(), opened->waveform.get());
  EXPECT_EQ(opened->overviewLevels->front().spacingMs, 60.0f);

  // A rename onto a non-empty folder fails and leaves no ".wendra-*.tmp" behind.
  fs::create_directories(dir_ / "songs" / "Blocked.wendra" / "inside");
  auto blocked = tamblin::save_project(dir_ / "songs" / "Blocked.wav", s);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().rfind("failed to persist temporary file: ", 0), 0u) << blocked.error();
  for (const std::string& name : names_in(dir_ / "songs")) {
    EXPECT_FALSE(name.starts_with(".wendra-")) << name;
  }
}

TEST_F(ConfigFiles, OpeningABadProjectGivesTheReadersText) {
  EXPECT_EQ(tamblin::open_project(dir_ / "missing.wendra").error(), "No such file or directory");
  write_all(dir_ / "bytes.wendra", "{\"currentAudioPath\":\"\xff\"}");
  EXPECT_EQ(tamblin::open_project(dir_ / "bytes.wendra").error(),
            "stream did not contain valid UTF-8");
  // A repeated key is an error, not a case of the last one winning. Column 10 is the opening quote
  // of the second key, after the nine characters {"bpm":1, before it.
  write_all(dir_ / "dup.json", R"({"bpm":1,"bpm":2})");
  EXPECT_EQ(tamblin::open_project(dir_ / "dup.json").error(),
            "duplicate field `bpm` at line 1 column 10");
}

// The refusals match those of the settings reader, with a higher ceiling and no "Could not read
// settings: " in front. The error names the path that was opened, so zero.wendra and not
// /dev/zero.
TEST_F(ConfigFiles, ProjectReaderRefusesWhatIsNoProjectFile) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo.wendra").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir_ / "zero.wendra");
  write_all(dir_ / "huge.wendra", "{}");
  fs::resize_file(dir_ / "huge.wendra", tamblin::kMaxProjectFileBytes + 1);
  write_all(dir_ / "bom.wendra", "\xEF\xBB\xBF{\"bpm\":98}");
  for (const char* name : {"fifo.wendra", "zero.wendra"}) {
    EXPECT_EQ(tamblin::open_project(dir_ / name).error(),
              "not a regular file: " + (dir_ / name).string());
  }
  EXPECT_EQ(tamblin::open_project(dir_ / "huge.wendra").error(),
            "file is larger than 67108864 bytes: " + (dir_ / "huge.wendra").string());
  auto bom = tamblin::open_project(dir_ / "bom.wendra");
  ASSERT_TRUE(bom) << bom.error();
  EXPECT_EQ(bom->bpm, 98.0f);
}

TEST_F(ConfigFiles, ChoosesTheStemsFolder) {
  fs::create_directories(dir_ / "music");
  EXPECT_EQ(tamblin::default_stems_base_dir(dir_ / "music" / "song.mp3"), dir_ / "music");
  // fs::remove deletes only an empty folder and throws otherwise, so this also shows that nothing
  // was put into music.
  fs::remove(dir_ / "music");
  EXPECT_EQ(tamblin::default_stems_base_dir(dir_ / "music" / "song.mp3"), config() / "stems");
  EXPECT_FALSE(fs::exists(config() / "stems"));  // not created here
}

}  // namespace
