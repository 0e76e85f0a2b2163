/*
 * Starts audio output on a worker thread that opens the stream, keeps it alive and destroys it.
 * start_output hands the worker its inputs and waits on a StartupChannel for notices and one final
 * reply, up to a deadline. Once the reply is Ready, it takes the renderer's handles from a shared
 * slot and returns an OutputHandle. The worker then sleeps on a StopSignal until the handle is
 * stopped or destroyed. The slot must be filled before Ready is sent, because the caller reads it
 * straight after.
 */
#include <condition_variable>
#include <deque>
#include <system_error>
#include <variant>

#include "audio_device/audio_device_error.h"
#include "audio_device/output_format.h"
#include "audio_device/output_stream.h"
#include "base/thread_name.h"

namespace audio_device {

using playback::PlaybackError;

namespace {
// A sign of progress without content; the caller reads it and goes on waiting.
struct Notice {};
struct Ready {
  OutputStreamInfo info;
};
using Reply = std::variant<Notice, Ready, PlaybackError>;
}  // namespace

// Worker to caller: notices, then one final reply. The caller's side closes
// when it stops waiting; the worker's side closes when the worker ends.
class StartupChannel {
 public:
  // False when nobody waits any more.
  bool send(Reply reply) {
    std::lock_guard lock(mutex_);
    if (!receiver_alive_) return false;
    queue_.push_back(std::move(reply));
    ready_.notify_all();
    return true;
  }
  void close_sender() {
    std::lock_guard lock(mutex_);
    sender_alive_ = false;
    ready_.notify_all();
  }
  void close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_alive_ = false;
    // Replies nobody will read are dropped here, and later sends return false.
    queue_.clear();
  }
  enum class Wait { Got, TimedOut, Closed };
  Wait receive_until(std::chrono::steady_clock::time_point deadline, Reply& out) {
    std::unique_lock lock(mutex_);
    // The predicate covers both wake-up causes, so a reply or close that came before the wait is
    // seen at once, and a spurious wake-up doesn't end it.
    if (!ready_.wait_until(lock, deadline, [&] { return !queue_.empty() || !sender_alive_; }))
      return Wait::TimedOut;
    // The queue is checked before closure is reported, so a final reply sent just before
    // close_sender still reaches the caller.
    if (queue_.empty()) return Wait::Closed;
    out = std::move(queue_.front());
    queue_.pop_front();
    return Wait::Got;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Reply> queue_;
  bool receiver_alive_ = true;
  bool sender_alive_ = true;
};

// Caller to worker: ends the worker's wait when set or when the handle goes.
class StopSignal {
 public:
  void stop() {
    std::lock_guard lock(mutex_);
    // The flag stays set, so a stop that comes before the worker reaches wait() isn't lost.
    stopped_ = true;
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return stopped_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopped_ = false;
};

std::expected<void, PlaybackError> StartupNotifier::notify() {
  // A failed notice tells the renderer factory that the caller has gone, so it can give up early.
  if (!channel_ || !channel_->send(Notice{}))
    return std::unexpected(PlaybackError::stream("output startup is no longer being awaited"));
  return {};
}

OutputHandle::OutputHandle(OutputStreamInfo info, std::shared_ptr<StopSignal> stop,
                           std::shared_ptr<StreamStatus> status, RendererHandles handles,
                           std::thread worker)
    : info_(std::move(info)),
      stop_(std::move(stop)),
      status_(std::move(status)),
      handles_(std::move(handles)),
      worker_(std::move(worker)) {}

OutputHandle::OutputHandle(OutputHandle&&) noexcept = default;

OutputHandle& OutputHandle::operator=(OutputHandle&& other) noexcept {
  if (this != &other) {
    // The current stream must end before its members are replaced: assigning to a std::thread that
    // is still joinable calls std::terminate. The guard above keeps self-assignment from stopping
    // the stream.
    stop();
    info_ = std::move(other.info_);
    stop_ = std::move(other.stop_);
    status_ = std::move(other.status_);
    handles_ = std::move(other.handles_);
    worker_ = std::move(other.worker_);
  }
  return *this;
}

OutputHandle::~OutputHandle() {
  stop();
}

void OutputHandle::stop() {
  // Signal first, then join, since the worker sleeps until it is signalled. A second call, or a
  // call on a moved-from handle, does nothing harmful: the signal may be null and the thread is no
  // longer joinable.
  if (stop_) stop_->stop();
  if (worker_.joinable()) worker_.join();
}

namespace {

struct WorkerInputs {
  std::shared_ptr<DeviceHost> host;
  OutputRequest request;
  std::vector<PlaybackSource> tracks;
  RendererFactory factory;
  std::shared_ptr<StartupChannel> replies;
  std::shared_ptr<StopSignal> stop;
  std::shared_ptr<StreamStatus> status;
  std::shared_ptr<RendererResultSlot> slot;
};

std::string stream_text(const std::string& library_message) {
  return error_text(AudioDeviceError::stream(library_message));
}

// Steps 1 to 10; the stream on success.
std::expected<std::pair<std::unique_ptr<OutputStream>, OutputStreamInfo>, PlaybackError>
open_stream(WorkerInputs& in) {
  auto device = find_output_device(*in.host, in.request.device_name);
  if (!device) return std::unexpected(to_playback_error(device.error()));
  OutputStreamInfo info;
  // The label prefers the name the device reports, then the requested name, then "default".
  if (auto name = (*device)->name())
    info.device_label = *name;
  else
    info.device_label = in.request.device_name.value_or("default");
  auto format = output_format(**device, in.request.preferred_sample_rate);
  if (!format) return std::unexpected(to_playback_error(format.error()));
  info.sample_rate = format->sample_rate;
  info.buffer_frames = choose_buffer_frames(in.request.buffer_frames, format->buffer_range);
  info.channels = std::max<std::uint16_t>(format->channels, 1);

  StartupNotifier notifier(in.replies);
  // The tracks are moved into the factory, so it can run only once per start; a retry further down
  // has to reuse its renderer.
  auto renderer = in.factory(std::move(in.tracks), info, notifier, *in.slot);
  if (!renderer) return std::unexpected(renderer.error());

  auto buffer =
      std::make_unique<CallbackBuffer>(std::move(*renderer), info.channels, info.buffer_frames,
                                       info.sample_rate, in.request.raise_priority);
  // Both build attempts share this slot. Each make_data call wraps a new callback around it, so
  // the second attempt needs no new renderer or buffer.
  auto state_slot = std::make_shared<CallbackStateSlot>(std::move(buffer));
  auto make_data = [&] {
    auto callback = std::make_shared<OutputCallback>(state_slot, format->format);
    return DataCallback([callback](DeviceBuffer b, const CallbackInfo& i) { (*callback)(b, i); });
  };
  // The callback holds its own reference to the status, so it doesn't depend on the worker's
  // inputs staying alive.
  auto make_error = [status = in.status] {
    return ErrorCallback([status](const StreamError& e) {
      status->store(e.kind == StreamError::Kind::DeviceNotAvailable
                        ? StreamStatus::kDeviceUnavailable
                        : StreamStatus::kStreamError);
    });
  };
  StreamConfig config{format->channels, format->sample_rate, info.buffer_frames};
  auto stream = (*device)->build_output_stream(config, format->format, make_data(), make_error());
  if (!stream) {
    const std::string first = stream_text(stream.error());
    // The second attempt leaves the buffer length to the device. info.buffer_frames keeps the
    // chosen value, which is also the block size given to CallbackBuffer. If this fails too, the
    // error text carries both messages.
    config.buffer_frames.reset();
    stream = (*device)->build_output_stream(config, format->format, make_data(), make_error());
    if (!stream)
      return std::unexpected(
          PlaybackError::stream("output stream failed with fixed buffer (" + first +
                                "); default buffer also failed: " + stream_text(stream.error())));
  }
  if (auto played = (*stream)->play(); !played)
    return std::unexpected(
        PlaybackError::stream("could not start the output stream: " + played.error()));
  return std::pair{std::move(*stream), std::move(info)};
}

void run_worker(WorkerInputs in) {
  auto opened = open_stream(in);
  if (!opened) {
    in.replies->send(opened.error());
    in.replies->close_sender();
    return;
  }
  auto stream = std::move(opened->first);
  // The send fails once the caller has closed its side. The stream is then dropped here, as no
  // handle exists that could stop it.
  if (!in.replies->send(Ready{opened->second})) {
    stream.reset();
    in.replies->close_sender();
    return;
  }
  // Ready was the last reply, so the channel closes before the long wait. The stream is destroyed
  // on this same thread after the stop.
  in.replies->close_sender();
  in.stop->wait();
  stream.reset();
}

}  // namespace

std::expected<OutputHandle, PlaybackError> start_output(std::shared_ptr<DeviceHost> host,
                                                        const OutputRequest& request,
                                                        std::vector<PlaybackSource> tracks,
                                                        RendererFactory factory,
                                                        std::chrono::milliseconds timeout) {
  if (tracks.empty())
    return std::unexpected(PlaybackError::invalid_input("playback needs at least one track"));
  auto replies = std::make_shared<StartupChannel>();
  auto stop = std::make_shared<StopSignal>();
  auto status = std::make_shared<StreamStatus>();
  auto slot = std::make_shared<RendererResultSlot>();

  std::thread worker;
  try {
    worker =
        std::thread([in = WorkerInputs{std::move(host), request, std::move(tracks),
                                       std::move(factory), replies, stop, status, slot}]() mutable {
          base::set_current_thread_name("audio-core output worker");
          // A separate reference is taken because the next line moves the inputs away. The host
          // must still exist for thread_done, which runs after the worker's stream has been
          // released.
          auto host = in.host;
          run_worker(std::move(in));
          host->thread_done();
        });
  } catch (const std::system_error& e) {
    return std::unexpected(
        PlaybackError::stream(std::string("could not spawn output worker: ") + e.code().message()));
  }

  // One deadline covers the whole startup; notices don't extend it. With a timeout of 5000 ms and
  // a notice at 3000 ms, 2000 ms remain.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Reply reply;
  for (;;) {
    const auto got = replies->receive_until(deadline, reply);
    if (got == StartupChannel::Wait::TimedOut) {
      replies->close_receiver();
      // Joining here could block far beyond the timeout, for instance while the factory is still
      // preparing tracks, so the thread is left to finish alone.
      worker.detach();
      return std::unexpected(
          PlaybackError::start_timed_out(static_cast<std::uint64_t>(timeout.count())));
    }
    if (got == StartupChannel::Wait::Closed) {
      replies->close_receiver();
      worker.join();
      return std::unexpected(
          PlaybackError::stream("output worker exited before the stream became ready"));
    }
    if (std::holds_alternative<Notice>(reply)) continue;
    break;
  }
  replies->close_receiver();
  if (auto* error = std::get_if<PlaybackError>(&reply)) {
    // No stop signal is needed: after sending an error the worker returns without waiting.
    worker.join();
    return std::unexpected(std::move(*error));
  }
  OutputStreamInfo info = std::get<Ready>(reply).info;

  // For failures found after Ready. The worker is now asleep holding a running stream, so it must
  // be signalled before the join or the join would never return.
  auto fail = [&](PlaybackError e) -> std::expected<OutputHandle, PlaybackError> {
    stop->stop();
    worker.join();
    return std::unexpected(std::move(e));
  };
  std::optional<std::expected<RendererHandles, PlaybackError>> result;
  {
    // The factory stores its result before the worker sends Ready, so an empty slot here means it
    // stored nothing, not that it is late.
    std::lock_guard lock(slot->mutex);
    result = std::move(slot->result);
    slot->result.reset();
  }
  if (!result)
    return fail(PlaybackError::stream("pitch-shifted studio renderer factory did not return"));
  if (!*result) return fail(result->error());
  // Tracks without samples don't make the factory fail; it only counts the playable ones, and the
  // rejection happens here.
  if ((*result)->playable_tracks == 0)
    return fail(PlaybackError::invalid_input("the playback tracks contained no playable samples"));
  if (!(*result)->pitch)
    return fail(PlaybackError::stream("pitch-shift control never reported back"));
  return OutputHandle(std::move(info), std::move(stop), std::move(status), std::move(**result),
                      std::move(worker));
}

}  // namespace audio_device
