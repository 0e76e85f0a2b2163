// The plug-in's render worker with hand-made render and export steps, and the
// playback steps it shares with capture import and state restore.
#include "ludmark/api/pluginoutput/render_worker.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "base/thread_name.h"
#include "ludmark/service/render/workers.h"
#include "testing/thread_watch.h"

namespace ludmark {
namespace {

using namespace std::chrono_literals;

// The fake clock: a debounce wait lasts until the test opens the gate.
struct Gate {
  // Guards `open` and `waiting`. Both sides share one condition variable, hence `notify_all`: the
  // test waits for a waiter and the worker waits for the opening.
  std::mutex mutex;
  std::condition_variable cv;
  // Never reset, so after one release every later debounce passes at once. A test that has no
  // interest in the debounce can release before its first request.
  bool open = false;
  int waiting = 0;
  void pass() {
    std::unique_lock<std::mutex> lock(mutex);
    ++waiting;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
    --waiting;
  }
  bool wait_for_waiter() {
    std::unique_lock<std::mutex> lock(mutex);
    // The limit of ten seconds turns a worker that never reaches its debounce into a failed
    // assertion instead of a hang.
    return cv.wait_for(lock, 10s, [&] { return waiting > 0; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    cv.notify_all();
  }
};

// Polls for about ten seconds, 2000 tries 5 ms apart. `done` runs many times and should have no
// side effects that matter. Some callers ignore the result and use this as a bounded wait.
template <class F>
bool eventually(F&& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// The session pointer carries a plain int as a tag, which lets the fake render log which request
// it was given.
RenderInputs inputs_of(int id) {
  RenderInputs in;
  in.session = std::make_shared<const int>(id);
  in.sample_rate = 48000;
  return in;
}
int id_of(const RenderInputs& in) {
  // The cast is valid only for inputs made by `inputs_of`, whose session really points to an int.
  return *static_cast<const int*>(in.session.get());
}

// A render worker wired to fake steps. The steps run on the worker thread and write what they did
// to `log`, and the test thread reads that through `entries()`, with `mutex` between the two.
struct Rig {
  Gate gate;
  std::mutex mutex;
  std::vector<std::string> log;  // "render N", "export PATH"
  // The hooks are called without the lock, so a test has to set them before it queues the work
  // that will reach them.
  std::function<void(const pcm::CancelToken&)> during_render = [](const pcm::CancelToken&) {};
  std::function<void(const pcm::CancelToken&)> during_export = [](const pcm::CancelToken&) {};
  // Shared ownership lets a test read the count after the worker has been destroyed.
  std::shared_ptr<std::atomic<std::uint64_t>> counter =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<PluginShared> shared = std::make_shared<PluginShared>(48000);
  std::shared_ptr<RenderHandoff> handoff = std::make_shared<RenderHandoff>();
  PlaybackQueues queues = PlaybackQueues::create();
  // Declared last so that it is destroyed first: the worker's steps use the gate, the log and the
  // hooks, which have to be there until the worker has stopped.
  std::unique_ptr<RenderWorker> worker;

  void note(std::string s) {
    std::lock_guard<std::mutex> lock(mutex);
    log.push_back(std::move(s));
  }
  std::vector<std::string> entries() {
    std::lock_guard<std::mutex> lock(mutex);
    return log;
  }

  Rig() {
    // Most steps capture `this`, so the rig has to stay at one address for as long as the worker
    // runs.
    WorkerSteps steps;
    steps.render_project_vocal =
        [this](const RenderInputs& in, bool corrected,
               const pcm::CancelToken& token) -> std::expected<pcm::AudioBuffer, EngineError> {
      // For playback the worker asks for the corrected vocal only, and any other request fails the
      // test from inside the step.
      EXPECT_TRUE(corrected);
      note("render " + std::to_string(id_of(in)));
      during_render(token);
      // Checked after the hook, so a hook that waits for a cancel turns into a render ending with
      // the cancelled error.
      if (token.is_cancelled()) return std::unexpected(EngineError::cancelled());
      return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(480, 0.5f), 48000);
    };
    steps.waveform_overview =
        [](const pcm::AudioBuffer&,
           std::size_t bins) -> std::expected<std::vector<float>, EngineError> {
      // Returning exactly as many values as were asked for lets a test read the requested bin
      // count off the outcome.
      return std::vector<float>(bins, 0.5f);
    };
    // The dither flag is logged from the request the worker built and not from the job, so the log
    // shows what the worker decided.
    steps.export_audio = [this](const AudioExportRequest& r) -> std::expected<void, EngineError> {
      note("export " + r.job->path.string() + (r.dither ? " dither" : ""));
      during_export(r.job->token);
      return {};
    };
    steps.export_outputs = [this](const MidiExportRequest& r) -> std::expected<void, EngineError> {
      note("midi " + r.job->path.string() + " " + std::to_string(r.tempo_micros) + " " +
           std::to_string(r.ticks_per_quarter) + " " + std::to_string(r.sample_rate));
      // MIDI export always fails here, which gives the tests an export that ends in a Failed
      // outcome.
      return std::unexpected(EngineError::invalid_input("no notes"));
    };
    steps.has_edits = [](const RenderInputs&) { return true; };
    steps.debounce_wait = [this](std::unique_lock<std::mutex>& lock, std::condition_variable&,
                                 std::chrono::nanoseconds timeout) {
      EXPECT_EQ(timeout, 45ms);
      // The step is entered with the worker's lock held. It has to be let go before blocking at
      // the gate, or the test could not queue more requests meanwhile, and taken again because the
      // caller goes on under it. The condition variable is ignored, so only the gate ends the
      // wait.
      lock.unlock();
      gate.pass();
      lock.lock();
    };
    worker = RenderWorker::spawn(EngineConfig{}, std::move(steps), counter, shared, handoff,
                                 queues.retire);
  }

  AudioExportJob audio_job(const char* path, ExportAudioEncoding encoding, bool dither) {
    AudioExportJob job;
    job.path = path;
    job.encoding = encoding;
    job.dither = dither;
    job.inputs = inputs_of(0);
    return job;
  }
};

TEST(RenderWorker, TenRequestsInOneDebounceRenderOnceTheNewest) {
  Rig rig;
  ASSERT_TRUE(rig.worker->running());
  rig.worker->request_playback_render(inputs_of(1), 1, 48000);
  // Waiting until the worker stands in the debounce makes sure that requests 2 to 10 arrive inside
  // it and not before or after.
  ASSERT_TRUE(rig.gate.wait_for_waiter());
  for (int i = 2; i <= 10; ++i) rig.worker->request_playback_render(inputs_of(i), i, 44100);
  rig.gate.release();
  ASSERT_TRUE(eventually([&] { return rig.counter->load() == 1; }));
  auto outcomes = rig.worker->drain_outcomes();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].kind, RenderOutcome::Kind::Rendered);
  // Revision, inputs and host rate all have to come from the tenth request. The first one asked
  // for 48000 Hz, so the 44100 Hz buffer checked below shows that its rate was replaced too.
  EXPECT_EQ(outcomes[0].revision, 10u);
  EXPECT_EQ(outcomes[0].overview.size(), 420u);
  EXPECT_TRUE(rig.shared->has_edits.load());
  // Published at the host rate, corrected only.
  auto pair = rig.handoff->try_take();
  ASSERT_TRUE(pair);
  EXPECT_FALSE(pair->original);
  ASSERT_TRUE(pair->corrected);
  EXPECT_EQ(pair->corrected->sample_rate, 44100u);
  // A fence: a request after the debounce renders next, so a second render of the ten
  // would have come before it.
  rig.worker->request_playback_render(inputs_of(11), 11, 48000);
  ASSERT_TRUE(eventually([&] { return rig.counter->load() == 2; }));
  EXPECT_EQ(rig.entries(), (std::vector<std::string>{"render 10", "render 11"}));
}

TEST(RenderWorker, AnExportQueuedBehindAPendingRequestRunsFirst) {
  Rig rig;
  rig.worker->request_playback_render(inputs_of(7), 7, 48000);
  ASSERT_TRUE(rig.gate.wait_for_waiter());
  // The exports arrive while the render request is still in its debounce. They are expected in the
  // order they were queued, all ahead of that render.
  rig.worker->enqueue_export(rig.audio_job("/tmp/a.wav", ExportAudioEncoding::Wav24, true));
  MidiExportJob midi;
  midi.path = "/tmp/a.mid";
  midi.inputs = inputs_of(0);
  rig.worker->enqueue_export(midi);
  // Dither is asked for but the target is float, and the log expects no dither for this path,
  // while the 24-bit export keeps it.
  rig.worker->enqueue_export(rig.audio_job("/tmp/b.wav", ExportAudioEncoding::WavFloat, true));
  rig.gate.release();
  // Three exports and one render make four. The failed MIDI export counts like the others.
  ASSERT_TRUE(eventually([&] { return rig.counter->load() == 4; }));
  EXPECT_EQ(rig.entries(), (std::vector<std::string>{"export /tmp/a.wav dither",
                                                     "midi /tmp/a.mid 500000 480 48000",
                                                     "export /tmp/b.wav", "render 7"}));
  auto outcomes = rig.worker->drain_outcomes();
  ASSERT_EQ(outcomes.size(), 4u);
  EXPECT_EQ(outcomes[0].kind, RenderOutcome::Kind::Exported);
  EXPECT_EQ(outcomes[0].text, "Exported /tmp/a.wav");
  EXPECT_EQ(outcomes[1].kind, RenderOutcome::Kind::Failed);
  EXPECT_EQ(outcomes[1].text, "invalid input: no notes");
  EXPECT_EQ(outcomes[3].kind, RenderOutcome::Kind::Rendered);
}

TEST(RenderWorker, CancelAllDuringARenderReportsNothingAndKeepsTheWorker) {
  Rig rig;
  // The gate is opened up front, because this test is about a cancel during the render and not
  // during the debounce.
  rig.gate.release();
  std::atomic<bool> rendering{false};
  std::atomic<bool> stop_blocking{false};
  // The first render blocks until its token is cancelled. `stop_blocking` lets the later render
  // through, which would otherwise wait for a cancel that never comes.
  rig.during_render = [&](const pcm::CancelToken& token) {
    if (stop_blocking) return;
    rendering = true;
    eventually([&] { return token.is_cancelled(); });
  };
  rig.worker->request_playback_render(inputs_of(1), 1, 48000);
  ASSERT_TRUE(eventually([&] { return rendering.load(); }));
  // Queued while the render is busy, so the cancel finds it waiting and throws it away. Its path
  // must not show up in the log.
  rig.worker->enqueue_export(rig.audio_job("/tmp/dropped.wav", ExportAudioEncoding::Wav16, false));
  rig.worker->cancel_all();
  stop_blocking = true;
  // A fence: an export after the cancel runs once the cancelled render ended, so
  // anything that render reported would come before the export's outcome.
  rig.worker->enqueue_export(rig.audio_job("/tmp/fence.wav", ExportAudioEncoding::Wav16, false));
  ASSERT_TRUE(eventually([&] { return rig.counter->load() == 1; }));
  const auto fenced = rig.worker->drain_outcomes();
  // One outcome and a counter of 1 belong to the fence export alone: neither the cancelled render
  // nor the dropped export is counted or reported.
  ASSERT_EQ(fenced.size(), 1u);
  EXPECT_EQ(fenced[0].text, "Exported /tmp/fence.wav");
  EXPECT_FALSE(rig.handoff->try_take());

  rig.worker->request_playback_render(inputs_of(2), 2, 48000);
  ASSERT_TRUE(eventually([&] { return rig.counter->load() == 2; }));
  EXPECT_EQ(rig.entries(),
            (std::vector<std::string>{"render 1", "export /tmp/fence.wav", "render 2"}));
  EXPECT_EQ(rig.worker->drain_outcomes().at(0).revision, 2u);
}

TEST(RenderWorker, TheSeventeenthUnreadOutcomeIsDroppedButCounted) {
  Rig rig;
  for (int i = 0; i < 17; ++i)
    rig.worker->enqueue_export(rig.audio_job("/tmp/x.wav", ExportAudioEncoding::Wav16, false));
  ASSERT_TRUE(eventually([&] { return rig.counter->load() == 17; }));
  // The outcome list holds 16 unread entries, yet the counter reached 17, so a counter step does
  // not promise an outcome to read.
  EXPECT_EQ(rig.worker->drain_outcomes().size(), 16u);
  // Draining makes room again: the next export is reported as usual, and the dropped outcome does
  // not turn up later.
  rig.worker->enqueue_export(rig.audio_job("/tmp/y.wav", ExportAudioEncoding::Wav16, false));
  ASSERT_TRUE(eventually([&] { return rig.counter->load() == 18; }));
  auto later = rig.worker->drain_outcomes();
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].text, "Exported /tmp/y.wav");
}

TEST(RenderWorker, ShutdownLetsARunningExportFinishAndReport) {
  Rig rig;
  std::atomic<bool> exporting{false};
  std::atomic<bool> finish{false};
  std::atomic<bool> cancelled_seen{false};
  rig.during_export = [&](const pcm::CancelToken& token) {
    exporting = true;
    eventually([&] { return finish.load(); });
    // Read only after the test has set `finish`, when the shutdown is already under way. A
    // shutdown that cancelled the running export would be seen here.
    cancelled_seen = token.is_cancelled();
  };
  rig.worker->enqueue_export(rig.audio_job("/tmp/kept.wav", ExportAudioEncoding::Wav16, false));
  rig.worker->enqueue_export(rig.audio_job("/tmp/queued.wav", ExportAudioEncoding::Wav16, false));
  ASSERT_TRUE(eventually([&] { return exporting.load(); }));
  // The export goes on only once the closer is seen blocked (in the worker's join):
  // by then the shutdown has thrown the queued export away.
  std::promise<pid_t> closer_id;
  // Destroying the worker blocks until the running export ends, so it needs a thread of its own,
  // and the promise hands that thread's id to the test. Done on the test thread, `finish` could
  // never be set.
  std::thread closer([&] {
    closer_id.set_value(testing_support::current_thread_id());
    rig.worker.reset();
  });
  EXPECT_TRUE(testing_support::wait_until_blocked(closer_id.get_future().get()));
  finish = true;
  closer.join();
  // These checks come after the join, when the worker is gone and nothing writes to the log or the
  // counter any more.
  EXPECT_FALSE(cancelled_seen.load());
  EXPECT_EQ(rig.counter->load(), 1u);
  EXPECT_EQ(rig.entries(), std::vector<std::string>{"export /tmp/kept.wav"});
}

TEST(PlaybackSteps, HostRatesClampAndResampleOnlyWhenNeeded) {
  auto buffer = std::make_shared<const pcm::AudioBuffer>(pcm::ChannelLayout::mono(),
                                                         std::vector<float>(4800, 0.25f), 48000);
  struct Case {
    std::uint32_t rate, expected;
  };
  // Rates are held between 8000 and 384000 Hz: 500000 becomes 384000 and 4000 becomes 8000, while
  // 44100 is used as it is.
  for (const Case c : {Case{500000, 384000}, Case{4000, 8000}, Case{44100, 44100}}) {
    auto out = to_host_rate(buffer, c.rate);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ((*out)->sample_rate, c.expected);
    EXPECT_NE(out->get(), buffer.get());
  }
  // At an equal rate the same buffer comes back without a copy. An empty buffer is handed back as
  // well, still marked 22050 Hz, so a caller cannot rely on the rate when there are no samples.
  EXPECT_EQ(to_host_rate(buffer, 48000)->get(), buffer.get());
  auto empty = std::make_shared<const pcm::AudioBuffer>(pcm::ChannelLayout::stereo(),
                                                        std::vector<float>{}, 22050);
  EXPECT_EQ(to_host_rate(empty, 48000)->get(), empty.get());
  // A layout the resampler refuses gives the worker's text.
  auto wide = std::make_shared<const pcm::AudioBuffer>(pcm::ChannelLayout::multi(3),
                                                       std::vector<float>(30, 0.0f), 48000);
  auto refused = to_host_rate(wide, 44100);
  ASSERT_FALSE(refused);
  // `rfind` with position 0 matches only at the start, so this checks the prefix and leaves the
  // resampler's own wording open.
  EXPECT_EQ(refused.error().rfind("Failed resampling vocal buffer to 44100 Hz: ", 0), 0u);
}

// Only the channel count of each asset is filled in, as the gain rule looks at how many assets
// there are and whether the single one is mono.
Project project_with(std::vector<std::uint8_t> channels) {
  Project p = *Project::create("Song", 48000);
  for (std::uint8_t c : channels) {
    AudioAsset a;
    a.channels = c;
    p.assets.push_back(a);
  }
  return p;
}

TEST(PlaybackSteps, OnlyASingleMonoAssetIsRaisedThreeDecibels) {
  struct Case {
    std::vector<std::uint8_t> channels;
    float gain;
  };
  // 1.4142135 is the square root of 2, about 3 dB. Two mono assets get no gain, and neither does a
  // project without assets.
  const Case cases[] = {{{1}, 1.4142135f}, {{2}, 1.0f}, {{1, 1}, 1.0f}, {{}, 1.0f}};
  for (const Case& c : cases) {
    pcm::AudioBuffer b(pcm::ChannelLayout::stereo(), {0.5f, -0.25f}, 48000);
    mono_source_gain(project_with(c.channels), b);
    // Exact float comparison works because the expected values are made by the same single
    // multiplication; 0.5 becomes about 0.7071.
    EXPECT_EQ(b.samples, (std::vector<float>{0.5f * c.gain, -0.25f * c.gain}));
  }

  // The pair renders original then corrected, both raised, both at the host rate.
  std::vector<bool> asked;
  WorkerSteps steps;
  steps.render_project_vocal =
      [&](const RenderInputs&, bool corrected,
          const pcm::CancelToken&) -> std::expected<pcm::AudioBuffer, EngineError> {
    asked.push_back(corrected);
    return pcm::AudioBuffer(pcm::ChannelLayout::mono(),
                            std::vector<float>(100, corrected ? 0.5f : 0.25f), 48000);
  };
  RenderInputs in;
  in.project = std::make_shared<const Project>(project_with({1}));
  pcm::CancelToken token;
  auto pair = render_playback_pair(steps, in, 48000, token);
  ASSERT_TRUE(pair) << pair.error();
  EXPECT_EQ(asked, (std::vector<bool>{false, true}));
  // The host rate equals the render rate, so no resampling blurs the samples and the gain can be
  // compared exactly.
  EXPECT_EQ(pair->original->samples[0], 0.25f * 1.4142135f);
  EXPECT_EQ(pair->corrected->samples[0], 0.5f * 1.4142135f);

  steps.render_project_vocal =
      [](const RenderInputs&, bool corrected,
         const pcm::CancelToken&) -> std::expected<pcm::AudioBuffer, EngineError> {
    // The original succeeds and only the corrected render fails. The pair has to fail as a whole,
    // with the error passed on as text.
    if (corrected) return std::unexpected(EngineError::cancelled());
    return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(10), 48000);
  };
  auto failed = render_playback_pair(steps, in, 48000, token);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), EngineError::cancelled().text());
}

TEST(PlaybackSteps, VoiceListsCountTheirBytesAgainstTheLimit) {
  auto voice = [](std::size_t) -> std::expected<pcm::AudioBuffer, EngineError> {
    return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(10), 48000);
  };
  VoiceListJob job;
  // Each voice is 10 floats, 40 bytes. Two make 80 and fit into 100; the third would make 120. The
  // job carries its byte count from call to call, so the limit covers the whole list and not one
  // call.
  job.limit = 100;
  ASSERT_TRUE(render_voice_list(2, voice, job));
  EXPECT_EQ(job.rendered.size(), 2u);
  auto over = render_voice_list(1, voice, job);  // 120 bytes
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text(),
            "decoded audio needs 120 PCM bytes, configured import limit is 100");
  // The voice that went over the limit is not added, and the two accepted earlier remain.
  EXPECT_EQ(job.rendered.size(), 2u);

  VoiceListJob empty;
  EXPECT_TRUE(render_voice_list(0, voice, empty));
  EXPECT_TRUE(empty.rendered.empty());

  VoiceListJob huge;
  huge.limit = UINT64_MAX;
  // 40 more bytes carry the sum past 64 bits. In a 64-bit count it would wrap round to 31 and pass
  // the limit, so the count has to be 128 bits wide.
  huge.pcm_bytes = static_cast<unsigned __int128>(UINT64_MAX) - 8;
  auto beyond = render_voice_list(1, voice, huge);
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().kind(), EngineError::Kind::ImportLimit);

  auto failing = [](std::size_t i) -> std::expected<pcm::AudioBuffer, EngineError> {
    if (i == 1) return std::unexpected(EngineError::invalid_input("voice"));
    return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(1), 48000);
  };
  VoiceListJob partial;
  partial.limit = 1000;
  EXPECT_FALSE(render_voice_list(3, failing, partial));
  // Voice 0 stays in the list after voice 1 fails, and nothing is added for voice 2. A caller must
  // not take a non-empty list as a sign of success.
  EXPECT_EQ(partial.rendered.size(), 1u);
}

}  // namespace
}  // namespace ludmark

namespace ludmark {
namespace {

// Reads the names of this process's threads from Linux's /proc. A set is enough, as the callers
// ask only whether a name is present.
std::set<std::string> thread_names() {
  std::set<std::string> names;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
      std::string name;
      // A thread may end between the listing and the read, and "." and ".." have no such file. In
      // both cases the read fails and the entry is skipped.
      if (std::getline(comm, name)) names.insert(name);
    }
    closedir(dir);
  }
  return names;
}

TEST(RenderWorker, TheThreadsCarryTheirNames) {
  Rig rig;
  // The wanted name has 17 characters, more than the 15 Linux keeps for a thread, so the
  // comparison uses the form the system reports.
  const std::string worker = base::os_thread_name("lmk-plugin-render");
  // Polled because a new thread may not have taken its name yet when the rig's constructor
  // returns.
  EXPECT_TRUE(eventually([&] { return thread_names().count(worker) == 1; }));

  RenderWorkers pool(3, 1u << 30);
  pcm::CancelToken token;
  auto chunk = [](std::uint64_t a,
                  std::uint64_t b) -> std::expected<pcm::AudioBuffer, EngineError> {
    return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(b - a), 48000);
  };
  ASSERT_TRUE(pool.render_blocks({0, 4096, 1024, 1, 1}, chunk, token));
  EXPECT_TRUE(eventually([&] {
    auto names = thread_names();
    // Numbering starts at 0, so a pool of three has names 0 to 2 and no 3. The pool is still in
    // scope here, so its threads are expected to be alive after the render has returned.
    return names.count("pitch-render-0") && names.count("pitch-render-1") &&
           names.count("pitch-render-2") && !names.count("pitch-render-3");
  }));
}

}  // namespace
}  // namespace ludmark
