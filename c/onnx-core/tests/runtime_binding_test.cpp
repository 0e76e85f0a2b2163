/*
 * Drives RuntimeBinding against fake runtime libraries and checks which libraries it accepts,
 * loads or refuses. A test copies a fake into its temporary folder, measures the copy's identity
 * and asks the binding for exactly that identity. The outcome is read from the error text, from
 * the binding's own state and from probe functions that the loaded copy exports. That state
 * carries over between calls: a success binds an identity, a failed load latches its path, and
 * later requests are judged against either.
 */
#include "onnx/runtime_binding.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "onnx/session.h"
#include "test_files.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Every test binds its own copies of the fake libraries (fresh files, so
// nothing loaded by an earlier test counts as already present) in a binding of
// its own.
class Binding : public testing::Test {
 protected:
  // `name` may contain folders, which are created first. The path comes back canonical because
  // measured identities hold canonical paths, and tests compare the two and their texts. copy_file
  // throws when the target exists, so a test needs a new name for each copy.
  fs::path copy_of(const fs::path& library, const std::string& name) {
    const fs::path target = dir / name;
    fs::create_directories(target.parent_path());
    fs::copy_file(library, target);
    return fs::canonical(target);
  }
  onnx::RuntimeIdentity measured(const fs::path& path) {
    auto identity = onnx::RuntimeIdentity::measure(path);
    EXPECT_TRUE(identity.has_value()) << identity.error();
    // An ASSERT cannot be used in a function that returns a value, so a failed measurement is
    // recorded and an empty identity lets the test go on.
    return identity.value_or(onnx::RuntimeIdentity{});
  }
  // What the probe `symbol` of the loaded copy at `path` answers; `absent` when the
  // copy is not loaded.
  template <class T>
  static T probe(const fs::path& path, const char* symbol, T absent) {
    // RTLD_NOLOAD finds a library that is already loaded and never loads it, so asking does not
    // change the answer. The handle still adds a reference, which the dlclose below gives back.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return absent;
    // Nothing checks T against the exported function; the caller has to name the type it really
    // returns. A missing symbol also answers `absent`.
    auto read = reinterpret_cast<T (*)()>(::dlsym(handle, symbol));
    const T value = read ? read() : absent;
    ::dlclose(handle);
    return value;
  }
  // How many environments the copy at `path` created; -1 when it is not loaded.
  static int environments_created(const fs::path& path) {
    return probe(path, "fake_runtime_environments_created", -1);
  }
  static std::string unavailable(const std::string& message) {
    return "model runtime unavailable: " + message;
  }

  // Declared before `binding` and therefore destroyed after it, so the copies stay on disk as long
  // as the binding exists.
  testing_support::TempDir dir;
  onnx::RuntimeBinding binding;
};

TEST_F(Binding, SameIdentityTwiceLoadsOnce) {
  const auto lib = copy_of(onnx_test::fake_runtime_ok(), "a/libonnxruntime.so.1");
  const auto identity = measured(lib);
  ASSERT_TRUE(binding.bind_exact_onnx_runtime(identity).has_value());
  ASSERT_TRUE(binding.bind_exact_onnx_runtime(identity).has_value());
  // The count is kept by the library itself, so a second load that built another environment would
  // be seen even if both calls reported success.
  EXPECT_EQ(environments_created(lib), 1);
  EXPECT_EQ(binding.bound_identity(), identity);
  ASSERT_NE(binding.runtime(), nullptr);
  EXPECT_EQ(binding.runtime()->version(), "0.0.0-fake");
}

// Size and digest of the two copies agree, so the path alone makes the second one a different
// library.
TEST_F(Binding, IdenticalCopyAtAnotherPathIsRefused) {
  const auto first = copy_of(onnx_test::fake_runtime_ok(), "a/libonnxruntime.so.1");
  const auto second = copy_of(onnx_test::fake_runtime_ok(), "b/libonnxruntime.so.1");
  ASSERT_TRUE(binding.bind_exact_onnx_runtime(measured(first)).has_value());
  const auto copy = measured(second);
  auto refused = binding.bind_exact_onnx_runtime(copy);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(error_text(refused.error()),
            unavailable("ONNX Runtime is already bound to " + first.string() +
                        "; refusing different exact library " + second.string()));
  EXPECT_EQ(environments_created(second), -1);  // never loaded
}

TEST_F(Binding, ReplacedFileFailsVerificationBeforeTheBindingIsConsulted) {
  const auto lib = copy_of(onnx_test::fake_runtime_ok(), "a/libonnxruntime.so.1");
  const auto identity = measured(lib);
  // copy_file does not overwrite, so the old file goes first. `identity` still describes the
  // earlier content at the same path.
  fs::remove(lib);
  fs::copy_file(onnx_test::fake_runtime_env_fails(), lib);
  auto refused = binding.bind_exact_onnx_runtime(identity);
  ASSERT_FALSE(refused.has_value());
  // Only the beginning is compared; the expected and actual sizes and digests follow it.
  EXPECT_TRUE(
      error_text(refused.error())
          .starts_with(unavailable("exact ONNX Runtime integrity failed at " + lib.string())))
      << refused.error();
  // Verification failed before any load was tried, so no path is latched, unlike after a failed
  // load.
  EXPECT_EQ(binding.latched_path(), std::nullopt);
}

// Three calls on one binding: the first load fails and latches its path, another library is then
// refused because of that, and the first path is let through to a new attempt. The retry has to
// repeat the load failure, not the latch message.
TEST_F(Binding, FailedFirstLoadLatchesItsPath) {
  const auto failing = copy_of(onnx_test::fake_runtime_env_fails(), "x/libonnxruntime.so.1");
  const auto good = copy_of(onnx_test::fake_runtime_ok(), "y/libonnxruntime.so.1");
  const std::string load_failure =
      unavailable("ONNX Runtime failed to load exact library " + failing.string() +
                  ": fake runtime refused to create its environment");

  auto first = binding.bind_exact_onnx_runtime(measured(failing));
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(error_text(first.error()), load_failure);

  auto other = binding.bind_exact_onnx_runtime(measured(good));
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(error_text(other.error()),
            unavailable("ONNX Runtime library path is already latched to " + failing.string() +
                        "; refusing different exact library " + good.string()));

  auto retry = binding.bind_exact_onnx_runtime(measured(failing));  // loads again
  ASSERT_FALSE(retry.has_value());
  EXPECT_EQ(error_text(retry.error()), load_failure);
  // A latched path is not a bound one: after failures alone there is neither an identity nor a
  // runtime.
  EXPECT_EQ(binding.bound_identity(), std::nullopt);
  EXPECT_EQ(binding.runtime(), nullptr);
}

TEST_F(Binding, FileThatIsNoLibraryFailsToLoad) {
  const auto bogus = dir / "libonnxruntime.so.1";
  // Measuring asks for a regular, non-empty file, so 64 letters pass it and the loader is the
  // first to object. What follows the prefix is left unchecked.
  onnx_test::write_bytes(bogus, std::vector<std::byte>(64, std::byte{'x'}));
  auto refused = binding.bind_exact_onnx_runtime(measured(bogus));
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(error_text(refused.error())
                  .starts_with(unavailable("ONNX Runtime failed to load exact library " +
                                           fs::canonical(bogus).string() + ": ")))
      << refused.error();
}

TEST_F(Binding, AbnormalEndOfTheLoadIsCaughtAndReported) {
  struct Case {
    fs::path library;
    std::string payload;
  };
  // A text payload is passed on in the message; the thrown number is replaced by a fixed text.
  const Case cases[] = {
      {onnx_test::fake_runtime_throws_text(), "fake runtime aborted while starting"},
      {onnx_test::fake_runtime_throws_number(), "non-string panic payload"},
  };
  for (const Case& c : cases) {
    // The first case leaves its path latched, so the shared `binding` would refuse the second
    // library before loading it.
    onnx::RuntimeBinding fresh;
    const auto lib = copy_of(c.library, c.library.filename().string());
    auto refused = fresh.bind_exact_onnx_runtime(measured(lib));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(error_text(refused.error()),
              unavailable("ONNX Runtime panicked while loading exact library " + lib.string() +
                          ": " + c.payload));
    EXPECT_EQ(fresh.latched_path(), lib);  // the binding itself stays usable
  }
}

TEST_F(Binding, LibraryLoadedOutsideTheBindingIsRefused) {
  const auto lib = copy_of(onnx_test::fake_runtime_ok(), "a/libonnxruntime.so.1");
  // Stands for a host that loaded the same file on its own. Even a matching identity is refused
  // then.
  void* foreign = ::dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(foreign, nullptr);
  auto refused = binding.bind_exact_onnx_runtime(measured(lib));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(error_text(refused.error()),
            unavailable("ONNX Runtime was initialized outside the exact runtime boundary before " +
                        lib.string()));
  // 0 rather than -1: the handle above keeps the copy loaded, and no environment was created in
  // it. That is why it is closed only after this check.
  EXPECT_EQ(environments_created(lib), 0);
  ::dlclose(foreign);
}

TEST_F(Binding, ConcurrentBindersLoadTheLibraryOnce) {
  const auto lib = copy_of(onnx_test::fake_runtime_ok(), "a/libonnxruntime.so.1");
  const auto identity = measured(lib);
  std::vector<std::thread> threads;
  std::atomic<int> succeeded{0};
  for (int i = 0; i < 4; ++i) {
    // Threads only count successes; the checks follow after the joins. All four calls must
    // succeed, so a thread that comes second gets the finished binding and not an error.
    threads.emplace_back([&] {
      if (binding.bind_exact_onnx_runtime(identity)) succeeded.fetch_add(1);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(succeeded.load(), 4);
  EXPECT_EQ(environments_created(lib), 1);
}

// The runtime starts its usage reporting (a device id and an event database in the
// user's home) while it creates the environment unless the variable it reads says
// no: the binding sets it for the creation alone, puts back what the host had, and
// switches the environment's events off as well.
TEST_F(Binding, UsageReportingIsOffFromTheEnvironmentsCreationOn) {
  constexpr const char* kVariable = "ORT_DISABLE_TELEMETRY";
  struct Case {
    const char* host_value;  // nullptr: unset
    const char* folder;
  };
  // "0" shows that a host value saying otherwise is overridden during creation and still put back,
  // "1" that a value already set is not removed afterwards, and nullptr that an unset variable
  // ends up unset, not empty.
  for (const Case& c : {Case{nullptr, "unset"}, Case{"0", "zero"}, Case{"1", "one"}}) {
    SCOPED_TRACE(c.folder);
    const testing_support::ScopedEnv host(kVariable, c.host_value);
    // The folder gives each round a library file of its own, so neither counters nor settings of
    // an earlier round are read.
    const auto lib = copy_of(onnx_test::fake_runtime_ok(), std::string(c.folder) + "/libort.so");
    onnx::RuntimeBinding fresh;
    ASSERT_TRUE(fresh.bind_exact_onnx_runtime(measured(lib)).has_value());
    EXPECT_STREQ(probe<const char*>(lib, "fake_runtime_telemetry_variable_at_creation", "unloaded"),
                 "1");
    EXPECT_EQ(probe(lib, "fake_runtime_telemetry_disabled", -1), 1);
    const char* after = std::getenv(kVariable);
    if (c.host_value) {
      EXPECT_STREQ(after, c.host_value);
    } else {
      EXPECT_EQ(after, nullptr);
    }
  }
}

// The two paths are compared with different forms: the call returns the path as it was put
// together from the search folder, while the bound identity holds the canonical one. They differ
// when the temporary folder is reached through a link.
TEST_F(Binding, LoadVerifiedRuntimeReturnsTheLocatedPath) {
  const auto lib = copy_of(onnx_test::fake_runtime_ok(), "res/linux-x64/libonnxruntime.so.1");
  onnx::RuntimeRequest request;
  request.add_search_dir(dir / "res");
  auto located = binding.load_verified_runtime(request);
  ASSERT_TRUE(located.has_value()) << located.error();
  EXPECT_EQ(*located, dir / "res/linux-x64/libonnxruntime.so.1");
  EXPECT_EQ(binding.bound_identity()->path, lib);
}

}  // namespace
