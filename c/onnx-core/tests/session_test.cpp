// Sessions on the real ONNX Runtime (fetched by scripts/setup): these tests
// also prove our declarations of the runtime's function table.

#include "onnx/session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "onnx/model_session.h"
#include "onnx/packed_model.h"
#include "onnx/pinned_runtime.h"
#include "onnx/runtime_binding.h"
#include "onnx/session_options.h"
#include "test_files.h"
#include "testing/private_home.h"
#include "testing/temp_dir.h"
#include "testing/thread_watch.h"

namespace {

namespace fs = std::filesystem;

// Runs models end to end on a real runtime library. SetUp loads and binds the library, builder()
// hands out a fresh builder, a commit call turns that builder into a session, and the session is
// run directly or through expect_identity. The binding belongs to the process, not to the fixture,
// so SetUp repeats the load for each fixture test and must find a bound runtime each time.
// Failures come back as values: a text from building and committing, or a message with a cancelled
// flag from a run. The plain TEST cases at the end do without the fixture and do any loading
// themselves.
class RealRuntime : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no body runs with a null
    // runtime.
    ASSERT_TRUE(onnx_test::real_runtime_present());
    onnx::RuntimeRequest request;
    request.explicit_path = onnx_test::real_runtime_path();
    auto located = onnx::load_verified_runtime(request);
    ASSERT_TRUE(located.has_value()) << located.error();
    runtime = onnx::bound_runtime();
    ASSERT_NE(runtime, nullptr);
  }

  onnx::SessionBuilder builder() {
    auto b = onnx::SessionBuilder::create(*runtime);
    // EXPECT, not ASSERT: the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_TRUE(b.has_value()) << b.error();
    EXPECT_TRUE(b->set_intra_op_threads(1).has_value());
    // Spinning workers would burn CPU time while idle, and the cancellation test below measures
    // the CPU time of the whole process.
    EXPECT_TRUE(b->disable_intra_op_spinning().has_value());
    return std::move(*b);
  }

  // Runs the identity model and checks that both outputs equal the input.
  void expect_identity(const onnx::Session& session) {
    const std::vector<float> x = {0.5f, -1.25f, 3.0f, 1e-7f, -0.0f};
    const onnx::InputTensor inputs[] = {{"x", {1, 5}, x}};
    const std::string names[] = {"y", "y_double"};
    auto outputs = session.run(inputs, names);
    // ASSERT leaves only this helper; the calling test goes on after a failure here.
    ASSERT_TRUE(outputs.has_value()) << outputs.error().message;
    ASSERT_EQ(outputs->size(), 2u);
    // Outputs are read by position, in the order they were requested: [0] is y and [1] is
    // y_double.
    const auto& y = (*outputs)[0];
    const auto& yd = (*outputs)[1];
    EXPECT_EQ(y.name, "y");
    EXPECT_EQ(y.element_type, onnx::ElementType::Float32);
    EXPECT_EQ(y.shape, (std::vector<std::int64_t>{1, 5}));
    EXPECT_EQ(y.f32, x);
    EXPECT_EQ(yd.element_type, onnx::ElementType::Float64);
    EXPECT_EQ(yd.shape, (std::vector<std::int64_t>{1, 5}));
    // Stops here on a short result, since the loop indexes f64 by the length of x.
    ASSERT_EQ(yd.f64.size(), x.size());
    // Each float is exactly representable as a double, so the widened values are compared without
    // a tolerance.
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(yd.f64[i], double(x[i]));
  }

  // Borrowed from the process-wide binding and not freed here; null until SetUp assigns it.
  const onnx::Runtime* runtime = nullptr;
};

TEST_F(RealRuntime, BindsThePinnedVersionOnceAndAgainWithoutReloading) {
  // Has to change together with the pinned library.
  EXPECT_EQ(runtime->version(), "1.30.0");
  auto identity = onnx::RuntimeIdentity::measure(onnx_test::real_runtime_path());
  ASSERT_TRUE(identity.has_value());
  // SetUp has already bound this file. Binding the same identity again must succeed and leave the
  // pointer unchanged, so pointers taken earlier stay usable.
  EXPECT_TRUE(onnx::bind_exact_onnx_runtime(*identity).has_value());
  EXPECT_EQ(onnx::bound_runtime(), runtime);
}

TEST_F(RealRuntime, IdentityModelRunsFromPathAndFromBytes) {
  auto from_path = builder().commit_from_file(onnx_test::model_path("identity.onnx"));
  ASSERT_TRUE(from_path.has_value()) << from_path.error();
  expect_identity(*from_path);

  const auto bytes = onnx_test::read_bytes(onnx_test::model_path("identity.onnx"));
  // The buffer outlives the session in this test, so nothing here shows that a session may outlive
  // its bytes.
  auto from_bytes = builder().commit_from_memory(bytes);
  ASSERT_TRUE(from_bytes.has_value()) << from_bytes.error();
  expect_identity(*from_bytes);
}

TEST_F(RealRuntime, RuntimeFailuresBecomeItsTexts) {
  const std::vector<std::byte> garbage(100, std::byte{0x5a});
  auto bad_model = builder().commit_from_memory(garbage);
  ASSERT_FALSE(bad_model.has_value());
  // Only some text is required, because its wording is the runtime's own.
  EXPECT_FALSE(bad_model.error().empty());

  auto session = builder().commit_from_file(onnx_test::model_path("identity.onnx"));
  ASSERT_TRUE(session.has_value());
  const std::vector<float> x = {1, 2, 3};
  const std::string y[] = {"y"};
  // Three values fit shape [1, 3], so the name is the only thing wrong with this input.
  const onnx::InputTensor wrong_name[] = {{"not_x", {1, 3}, x}};
  auto run = session->run(wrong_name, y);
  ASSERT_FALSE(run.has_value());
  EXPECT_FALSE(run.error().cancelled);
  EXPECT_NE(run.error().message.find("not_x"), std::string::npos) << run.error().message;

  // 1 x 4 asks for four values and x holds three. The whole message is compared, so its wording is
  // fixed by this test.
  const onnx::InputTensor wrong_shape[] = {{"x", {1, 4}, x}};
  EXPECT_EQ(session->run(wrong_shape, y).error().message, "input x has 3 values for shape [1, 4]");
  // -1 is not a dimension to be inferred: read that way, three values would fit as [1, 3] and be
  // accepted.
  const onnx::InputTensor negative[] = {{"x", {-1, 3}, x}};
  EXPECT_EQ(session->run(negative, y).error().message, "input x has 3 values for shape [-1, 3]");

  // Kept in a named variable so it can be used after the move: a builder spent by a commit must
  // answer a setter with an error.
  auto consumed = builder();
  auto first = std::move(consumed).commit_from_file(onnx_test::model_path("identity.onnx"));
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(consumed.set_intra_op_threads(2).has_value());
}

// The same expectation goes with each call below, so the different outcomes come from the files
// alone.
const onnx::ModelExpectation kAnyModel{UINT64_MAX, std::nullopt};

TEST_F(RealRuntime, ModelPathOpensPlainFileOrItsPackedTwin) {
  testing_support::TempDir dir;
  const fs::path model = dir / "m.onnx";
  // The steps share one directory and depend on their order: no file, packed twin only, damaged
  // twin, then plain file beside it. With neither present, the error names the plain path.
  EXPECT_EQ(onnx::commit_model_session(builder(), model, kAnyModel).error(),
            "ONNX model file was not found: " + model.string());

  fs::copy_file(onnx_test::model_path("identity_stride4.onnx.opak"),
                onnx::packed_model_path(model));
  auto twin = onnx::commit_model_session(builder(), model, kAnyModel);
  ASSERT_TRUE(twin.has_value()) << twin.error();
  expect_identity(*twin);

  // A damaged twin is refused before the runtime sees it ...
  auto damaged = onnx_test::read_bytes(onnx::packed_model_path(model));
  // XOR with 1 changes the last byte whatever its value, and the length stays the same.
  damaged.back() ^= std::byte{0x01};
  onnx_test::write_bytes(onnx::packed_model_path(model), damaged);
  auto refused = onnx::commit_model_session(builder(), model, kAnyModel);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().starts_with("packed-model ")) << refused.error();

  // ... and the plain file wins over it.
  fs::copy_file(onnx_test::model_path("identity.onnx"), model);
  // The damaged twin is still in place, so this success cannot have come from it.
  auto plain = onnx::commit_model_session(builder(), model, kAnyModel);
  ASSERT_TRUE(plain.has_value()) << plain.error();
  expect_identity(*plain);
}

TEST_F(RealRuntime, CancelledTokenTerminatesTheRun) {
  auto session = builder().commit_from_file(onnx_test::model_path("slow_matmul.onnx"));
  ASSERT_TRUE(session.has_value()) << session.error();
  const std::int64_t n = 1024;  // an uninterrupted run takes several seconds
  // 1024 x 1024 is 1,048,576 floats, matching the shape given below.
  const std::vector<float> x(n * n, 0.0f);
  const onnx::InputTensor inputs[] = {{"x", {n, n}, x}};
  const std::string y[] = {"y"};

  // Already cancelled: the run stops at its start.
  pcm::CancelToken early;
  early.cancel();
  auto stopped = session->run(inputs, y, &early);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_TRUE(stopped.error().cancelled);

  // Cancelled from another thread while the run is in progress: the run gives no sign
  // of its progress, so the canceller waits for the event that the process has spent
  // 50 ms of CPU time since the run began (the whole run takes seconds; it is
  // interrupted long before).
  pcm::CancelToken token;
  std::promise<void> run_begins;
  std::thread canceller([&, begun = run_begins.get_future()] {
    begun.wait();
    EXPECT_TRUE(testing_support::wait_until_process_worked(std::chrono::milliseconds(50)));
    token.cancel();
  });
  // Must come before run(), which blocks this thread. Signalled afterwards, the canceller would
  // still be waiting while the run went its full length.
  run_begins.set_value();
  const auto start = std::chrono::steady_clock::now();
  auto interrupted = session->run(inputs, y, &token);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Joined before the assertions: an ASSERT that returned early would destroy a joinable thread,
  // which ends the process. The thread also uses token by reference.
  canceller.join();
  ASSERT_FALSE(interrupted.has_value());
  EXPECT_TRUE(interrupted.error().cancelled);
  // A loose bound against a hang. An uninterrupted run of several seconds would meet it too, so
  // the cancelled flag is what shows the interruption.
  EXPECT_LT(elapsed, std::chrono::seconds(30));
}

}  // namespace

namespace {

// Also proves the option, name and allocator slots of our table declarations:
// a wrong slot crashes, returns garbage names or refuses valid values.
TEST_F(RealRuntime, SharedSessionOptionsAndModelNames) {
  const std::vector<std::string> no_providers;
  auto options = onnx::build_session_options(onnx::intra_op_threads_for(2), no_providers);
  ASSERT_TRUE(options.has_value()) << options.error();
  // Whole settings are compared, so fields not set here must still have their defaults in the
  // built options.
  onnx::SessionSettings shared;
  shared.intra_op_threads = 2;
  shared.inter_op_threads = 1;
  shared.memory_pattern = false;
  shared.cpu_arena = false;
  EXPECT_EQ(options->settings(), shared);
  // Setting 0 first gives the refused 5 a known value to be checked against.
  ASSERT_TRUE(options->set_graph_optimization_level(0).has_value());
  auto refused = options->set_graph_optimization_level(5);
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().find("graph_optimization_level"), std::string::npos) << refused.error();
  EXPECT_EQ(options->settings().graph_optimization_level, 0);  // the refused value is not kept

  // The commit follows a refused setter, so it also shows that a refusal leaves the builder
  // usable.
  auto session = std::move(*options).commit_from_file(onnx_test::model_path("identity.onnx"));
  ASSERT_TRUE(session.has_value()) << session.error();
  expect_identity(*session);
  EXPECT_EQ(session->input_names(), (std::vector<std::string>{"x"}));
  EXPECT_EQ(session->output_names(), (std::vector<std::string>{"y", "y_double"}));
}

// Started as it is on a user's machine (no CI markers, no switches in the
// environment), the runtime writes nothing in the user's home: no device id, no
// usage record, no log of its own.
TEST(RealRuntimeAtHome, LoadingAndRunningWriteNothing) {
  // The RealRuntime fixture would load the library in SetUp, before the home directory is being
  // watched. Loading therefore happens inside the callback, under a suite name of its own, as
  // GoogleTest does not allow TEST and TEST_F in one suite.
  ASSERT_TRUE(onnx_test::real_runtime_present());
  testing_support::expect_nothing_written_at_home([](const fs::path&) {
    onnx::RuntimeRequest request;
    request.explicit_path = onnx_test::real_runtime_path();
    auto located = onnx::load_verified_runtime(request);
    ASSERT_TRUE(located.has_value()) << located.error();
    auto builder = onnx::SessionBuilder::create(*onnx::bound_runtime());
    ASSERT_TRUE(builder.has_value()) << builder.error();
    auto session = std::move(*builder).commit_from_file(onnx_test::model_path("identity.onnx"));
    ASSERT_TRUE(session.has_value()) << session.error();
    const std::vector<float> x = {0.25f, -2.0f, 1.0f, 0.0f, 8.0f};
    const onnx::InputTensor inputs[] = {{"x", {1, 5}, x}};
    const std::string names[] = {"y"};
    auto outputs = session->run(inputs, names);
    ASSERT_TRUE(outputs.has_value()) << outputs.error().message;
    EXPECT_EQ((*outputs)[0].f32, x);
  });
}

TEST(SessionOptions, IntraOpThreadsAreBetweenOneAndEight) {
  // Pairs of hardware threads and expected result. 0, which the standard library reports when the
  // count is unknown, still gives one thread; 5 passes through; 32 is capped at 8.
  const std::pair<unsigned, int> cases[] = {{0, 1}, {1, 1}, {5, 5}, {8, 8}, {32, 8}};
  for (auto [hardware, threads] : cases) EXPECT_EQ(onnx::intra_op_threads_for(hardware), threads);
}

TEST(PinnedRuntime, DefaultBuildPinsTheFetchedLibrary) {
  ASSERT_TRUE(onnx_test::real_runtime_present());
  const auto pinned = onnx::pinned_runtime();
  ASSERT_TRUE(pinned.has_value());
  // The path follows ORT_DYLIB_PATH when that is set, so it is that library which must match the
  // pinned size and digest.
  auto measured = onnx::RuntimeIdentity::measure(onnx_test::real_runtime_path());
  ASSERT_TRUE(measured.has_value());
  EXPECT_EQ(pinned->bytes, measured->bytes);
  EXPECT_EQ(pinned->sha256, measured->sha256);
}

}  // namespace
