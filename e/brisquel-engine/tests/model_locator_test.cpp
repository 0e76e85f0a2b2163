// The melody engine's resource roots, note-model lookup, runtime source and
// model sessions, with the generated stand-ins (trusted by their own identity).

#include "brisquel/infra/roots/model_locator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "base/program_path.h"
#include "base/sha256.h"
#include "onnx/packed_model.h"
#include "pitch/transcription/basic_pitch_decode.h"
#include "testing/temp_dir.h"

namespace brisquel {
namespace {

namespace fs = std::filesystem;

// Has the length of a SHA-256 in hex, but the files written by touch() do not hash to it. The
// lookup still reports them ready, so it quotes the digest it is given and leaves the comparison
// with the file's bytes to session creation.
constexpr const char* kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Sets (or unsets, for null) an environment variable for one scope.
class ScopedEnv {
 public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // not survive a change of the environment.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // An old value, even an empty one, is written back; a variable that was not set is removed
  // again. Nested scopes unwind in reverse order, so an inner one gives back the value the outer
  // one had set.
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Held as a bare pointer, so the name must outlive the object; the callers pass string literals.
  const char* name_;
  // Empty when the variable was not set at all, which the destructor must tell apart from a
  // variable set to no text.
  std::optional<std::string> old_;
};

// The text written is no loadable model, which is enough for tests that look files up by path
// without opening a session. The temporary stream closes at the end of its statement, so the file
// is complete on return.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "placeholder";
}

TEST(ResourceRoots, OrderWithoutRepeats) {
  testing_support::TempDir dir;
  const fs::path exe = *base::running_executable_folder();
  // Both XDG folders move into the temporary directory, so the expected list does not depend on
  // the user's own settings. The c_str() of a temporary is enough here, since setenv copies the
  // text within the constructor call.
  ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
  ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
  {
    ScopedEnv resources("BRISQUEL_RESOURCES", exe.c_str());
    const auto roots = locate_resource_roots();
    // Comparing the whole vector fixes the order and also fails on a path listed twice. The
    // program's own folder, named through the variable, must therefore appear once, at the front.
    const std::vector<fs::path> want = {exe,
                                        exe / "assets",
                                        exe / "resources",
                                        exe.parent_path() / "Resources" / "resources",
                                        exe.parent_path() / "Resources",
                                        dir / "config/brisquel",
                                        dir / "config/Brisquel/resources",
                                        dir / "data/Programs/Brisquel/resources",
                                        "/usr/lib/brisquel/resources",
                                        "/usr/share/brisquel/resources",
                                        "/Applications/Brisquel.app/Contents/Resources/resources"};
    EXPECT_EQ(roots, want);
  }
  // The inner scope has ended and restored whatever the variable held before the test, so it has
  // to be removed explicitly. Without it the list starts at the assets folder, which shows that
  // the bare program folder led the earlier list because the variable named it.
  ScopedEnv none("BRISQUEL_RESOURCES", nullptr);
  EXPECT_EQ(locate_resource_roots().front(), exe / "assets");
  // A plug-in's own bundle comes first, before the host's folders.
  const fs::path bundle = "/x/Brisquel.vst3/Contents/Resources";
  const auto roots = locate_resource_roots(bundle);
  // Fatal on purpose: the three index reads below would run past the end of a shorter list.
  ASSERT_GE(roots.size(), 3u);
  EXPECT_EQ(roots[0], bundle / "resources");
  EXPECT_EQ(roots[1], bundle);
  EXPECT_EQ(roots[2], exe / "assets");
}

TEST(BasicPitchLocator, CandidatesExtensionsAndMessages) {
  testing_support::TempDir dir;
  // This folder has no model.onnx beside the .ort file, so a hit proves that the .ort name is a
  // candidate of its own.
  touch(dir / "only-ort/models/basic-pitch-onnx/model.ort");
  touch(dir / "capitals/models/basic-pitch-onnx/model.ONNX");
  // Lies outside the models/basic-pitch-onnx layout, so the search under the roots cannot reach it
  // and it has to be named explicitly.
  touch(dir / "x/model.ONNX");
  const std::string ready =
      std::string("Basic Pitch ONNX model is ready (SHA-256 ") + kDigest + ").";
  const std::string missing =
      "Basic Pitch ONNX model is not available in the explicitly configured model paths.";

  // Goes through the environment variable and locate_resource_roots() rather than a hand-made
  // list, so the root search and the model lookup are tested together.
  ScopedEnv resources("BRISQUEL_RESOURCES", (dir / "only-ort").c_str());
  const ModelStatus found =
      locate_basic_pitch_model(locate_resource_roots(), std::nullopt, kDigest);
  EXPECT_EQ(found, (ModelStatus{"onnx", "basic-pitch-onnx", ready,
                                dir / "only-ort/models/basic-pitch-onnx/model.ort", true}));

  // Under a root only the exact names count; an explicit file may be in capitals.
  const std::vector<fs::path> capitals = {dir / "capitals"};
  EXPECT_EQ(locate_basic_pitch_model(capitals, std::nullopt, kDigest),
            (ModelStatus{"onnx", "basic-pitch-onnx", missing, std::nullopt, false}));
  // The detour through x/.. shows that a named file comes back in canonical form. The expected
  // value below is canonicalised too, since the temporary directory may itself lie behind a
  // symbolic link.
  const ModelStatus named = locate_basic_pitch_model(capitals, dir / "x/../x/model.ONNX", kDigest);
  EXPECT_TRUE(named.ready);
  EXPECT_EQ(named.model_path, fs::canonical(dir / "x/model.ONNX"));
  // A named file that is no model leaves the search to the roots.
  EXPECT_FALSE(locate_basic_pitch_model(capitals, dir / "x/none.onnx", kDigest).ready);
  // Nothing trusted: nothing is found.
  const std::vector<fs::path> ort = {dir / "only-ort"};
  EXPECT_FALSE(locate_basic_pitch_model(ort, std::nullopt, "").ready);
}

TEST(ModelRuntime, ExplicitLibraryThenTheModelPathsFolders) {
  ScopedEnv library("ORT_DYLIB_PATH", "/opt/ort/libonnxruntime.so.1");
  const auto source = model_runtime("/x/models/basic-pitch-onnx/model.onnx");
  // model_runtime() returns a variant; get_if yields null if it holds another alternative, and the
  // assertion stops the test before the pointer is used.
  const auto* request = std::get_if<onnx::RuntimeRequest>(&source);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->explicit_path, fs::path("/opt/ort/libonnxruntime.so.1"));
  const auto& dirs = request->search_dirs;
  // Guards front() and the end() - 3 arithmetic below, which need a list at least that long.
  ASSERT_GE(dirs.size(), 6u);
  // The walk starts at the model path itself, treated as a folder, and climbs to the file system
  // root. Its last three entries are the folders tried under the root, which also shows their
  // order: Frameworks, models/onnxruntime, onnxruntime.
  EXPECT_EQ(dirs.front(), "/x/models/basic-pitch-onnx/model.onnx/Frameworks");
  EXPECT_EQ(std::vector<fs::path>(dirs.end() - 3, dirs.end()),
            (std::vector<fs::path>{"/Frameworks", "/models/onnxruntime", "/onnxruntime"}));
}

fs::path stand_in(const std::string& name) {
  return fs::path(BRISQUEL_TEST_MODELS_DIR) / name;
}

// A file that cannot be opened gives an empty vector, not an error. The extra parentheses around
// the first iterator keep the line from being parsed as a function declaration.
std::vector<std::byte> bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) bytes[i] = std::byte(chars[i]);
  return bytes;
}

// Taken from the file's present bytes, so a file matches its own identity by construction. A
// mismatch is made by passing the identity of a different file.
pitch::ModelFileIdentity identity_of(const fs::path& path) {
  const auto bytes = bytes_of(path);
  return {bytes.size(), base::lower_hex(onnx::sha256_digest(bytes))};
}

// A fatal failure in SetUp keeps the test body from running, so a missing runtime library shows up
// as a failure with the hint below, not as a skipped test.
class MelodyModels : public testing::Test {
 protected:
  void SetUp() override {
    const char* library = std::getenv("ORT_DYLIB_PATH");
    ASSERT_TRUE(library && *library) << "ORT_DYLIB_PATH unset: source scripts/test-env";
  }
};

TEST_F(MelodyModels, TheTrustedNoteModelTranscribesAChangedOneFailsSetup) {
  const fs::path model = stand_in("basic_pitch_melody.onnx");
  auto session = create_basic_pitch_session(model, identity_of(model));
  ASSERT_TRUE(session) << session.error();
  // A constant mono signal of 36164 samples, about 1.64 seconds at 22050 Hz.
  const pcm::AudioBuffer audio(pcm::ChannelLayout::mono(), std::vector<float>(36164, 0.1f), 22050);
  auto activations = pitch::run_basic_pitch(*session, audio, pcm::CancelToken(), {});
  ASSERT_TRUE(activations) << activations.error();
  auto notes = pitch::decode_basic_pitch_notes(*activations, {});
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->size(), 1u);
  EXPECT_EQ((*notes)[0].pitch, 69);
  EXPECT_EQ((*notes)[0].start_ms,
            pitch::basic_pitch_frame_ms(5));  // frame 20 of the window, less 15

  testing_support::TempDir dir;
  auto bytes = bytes_of(model);
  // XOR with a non-zero mask is certain to change the byte while the file keeps its length. A size
  // comparison would therefore pass, and the digest has to catch the change.
  bytes[100] ^= std::byte{0x20};
  {
    // The inner block closes the stream, so the bytes are on disk before the session opens the
    // file.
    std::ofstream out(dir / "model.onnx", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  auto changed = create_basic_pitch_session(dir / "model.onnx", identity_of(model));
  ASSERT_FALSE(changed);
  // The missing runtime in the next test gives the same code 6, so the code names the failed stage
  // and the text tells the causes apart.
  EXPECT_EQ(pitch::stage_code(changed.error()), 6);
  EXPECT_EQ(model_stage_text(changed.error()),
            "Basic Pitch model SHA-256 mismatch: " + (dir / "model.onnx").string());
}

TEST_F(MelodyModels, TheRuntimeIsFoundBesideTheModelOrNamedInOneSentence) {
  testing_support::TempDir dir;
  const fs::path model = dir / "Resources/models/basic-pitch-onnx/model.onnx";
  fs::create_directories(model.parent_path());
  fs::copy_file(stand_in("basic_pitch_melody.onnx"), model);
  // Must come before the variable is unset: the path is still needed as the link's target, and the
  // string keeps a copy of its own.
  const std::string library = std::getenv("ORT_DYLIB_PATH");
  ScopedEnv none("ORT_DYLIB_PATH", nullptr);

  testing::internal::CaptureStderr();
  // The identity matches the file, so the refusal can come from the missing runtime alone.
  // Standard error is captured around this call because the tried paths are expected in the log,
  // while the returned error stays one sentence.
  auto missing = create_basic_pitch_session(model, identity_of(model));
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(missing);
  EXPECT_EQ(pitch::stage_code(missing.error()), 6);
  EXPECT_EQ(model_stage_text(missing.error()),
            "ONNX Runtime was not found next to the program (resources/onnxruntime).");
  EXPECT_NE(log.find((dir / "Resources/onnxruntime/libonnxruntime.so.1").string()),
            std::string::npos)
      << log;

  // The pinned build in the resources folder above the model is found.
  fs::create_directories(dir / "Resources/onnxruntime");
  fs::create_symlink(library, dir / "Resources/onnxruntime/libonnxruntime.so.1");
  // Same arguments as the failing call; the link created above is the one difference.
  auto found = create_basic_pitch_session(model, identity_of(model));
  EXPECT_TRUE(found) << found.error();
}

TEST_F(MelodyModels, SalienceSessionAndStageTexts) {
  auto crepe = create_crepe_session(stand_in("crepe_stand_in.onnx"));
  ASSERT_TRUE(crepe) << crepe.error();
  EXPECT_EQ(crepe->batch_size, 256u);
  EXPECT_EQ(model_stage_text(pitch::ModelStageError::cancelled()), "operation cancelled");
  EXPECT_EQ(model_stage_text(pitch::ModelStageError::run("Basic Pitch output x missing")),
            "Basic Pitch output x missing");
  // A resampling error passes through the stage error with its own text unchanged, as the run
  // error above does, with no prefix added.
  EXPECT_EQ(model_stage_text(pitch::ModelStageError::from_resample(
                resample::ResampleError::unsupported_sample_rate(0))),
            "unsupported sample rate: 0");
}

}  // namespace
}  // namespace brisquel
