/*
 * A scripted audio host that opens no hardware: the caller drives the callbacks by hand and reads
 * back what was built. Each build attempt appends a record, and a successful one also adds a live
 * entry holding the stream's callbacks. Streams refer to their record by index, and destroying a
 * stream clears the record's flags and removes the live entry. One host mutex guards this state,
 * and a condition variable announces builds, destruction and the release of a hang.
 */
#include "audio_device/fake_backend.h"

#include <algorithm>

namespace audio_device {

class FakeStream final : public OutputStream {
 public:
  FakeStream(std::shared_ptr<FakeHost> host, std::size_t record,
             std::optional<std::string> play_failure)
      : host_(std::move(host)), record_(record), play_failure_(std::move(play_failure)) {}
  ~FakeStream() override {
    std::lock_guard lock(host_->mutex_);
    // The record itself stays in place, since the other streams hold indexes into the same list;
    // only its flags are cleared.
    host_->records_[record_].alive = false;
    host_->records_[record_].playing = false;
    std::erase_if(host_->live_, [&](const FakeHost::Live& l) { return l.record == record_; });
    host_->changed_.notify_all();
  }
  std::expected<void, std::string> play() override {
    // A scripted failure leaves the record not playing, so the drive calls pass over this stream.
    if (play_failure_) return std::unexpected(*play_failure_);
    std::lock_guard lock(host_->mutex_);
    host_->records_[record_].playing = true;
    return {};
  }

 private:
  std::shared_ptr<FakeHost> host_;
  std::size_t record_;
  std::optional<std::string> play_failure_;
};

class FakeDevice final : public OutputDevice {
 public:
  FakeDevice(std::shared_ptr<FakeHost> host, FakeDeviceScript script)
      : host_(std::move(host)), script_(std::move(script)) {}

  std::expected<std::string, std::string> name() const override {
    if (script_.name) return *script_.name;
    return std::unexpected(std::string("name unavailable"));
  }
  std::expected<DeviceConfig, std::string> default_output_config() const override {
    return script_.default_config;
  }
  std::expected<std::vector<SupportedConfigRange>, std::string> supported_output_configs()
      const override {
    return script_.ranges;
  }
  std::expected<std::unique_ptr<OutputStream>, std::string> build_output_stream(
      const StreamConfig& config, SampleFormat format, DataCallback data,
      ErrorCallback error) override {
    std::unique_lock lock(host_->mutex_);
    // The wait gives up the mutex, so release_hang and the other host calls can still run while a
    // build hangs.
    if (script_.hang_on_build) host_->changed_.wait(lock, [&] { return host_->hang_released_; });
    const std::size_t record = host_->records_.size();
    host_->records_.push_back({config, format, false, false});
    host_->changed_.notify_all();
    // The failure used depends on whether the caller asked for a fixed buffer size, so a script
    // can refuse a fixed size and still accept the default one. A refused attempt keeps its
    // record, with alive false.
    const auto& failure =
        config.buffer_frames ? script_.fixed_buffer_failure : script_.default_buffer_failure;
    if (failure) return std::unexpected(*failure);
    host_->records_[record].alive = true;
    host_->live_.push_back({record, std::move(data), std::move(error)});
    lock.unlock();
    return std::make_unique<FakeStream>(host_, record, script_.play_failure);
  }

 private:
  std::shared_ptr<FakeHost> host_;
  FakeDeviceScript script_;
};

std::unique_ptr<OutputDevice> FakeHost::default_output_device() {
  // An unset index and one past the end both mean that there is no default device.
  if (!default_index || *default_index >= devices.size()) return nullptr;
  return std::make_unique<FakeDevice>(shared_from_this(), devices[*default_index]);
}

std::expected<std::vector<std::unique_ptr<OutputDevice>>, std::string> FakeHost::output_devices() {
  if (enumeration_failure) return std::unexpected(*enumeration_failure);
  std::vector<std::unique_ptr<OutputDevice>> out;
  // Each device receives its own copy of the script, so later edits to devices do not reach
  // devices already handed out.
  for (const auto& script : devices)
    out.push_back(std::make_unique<FakeDevice>(shared_from_this(), script));
  return out;
}

std::vector<FakeStreamRecord> FakeHost::streams() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<std::byte> FakeHost::drive(std::size_t samples, const CallbackInfo& info) {
  DataCallback data;
  SampleFormat format = SampleFormat::F32;
  {
    std::lock_guard lock(mutex_);
    // Searches from the newest stream back, so the latest one that is playing wins.
    for (auto it = live_.rbegin(); it != live_.rend(); ++it) {
      if (records_[it->record].playing) {
        data = it->data;
        format = records_[it->record].format;
        break;
      }
    }
  }
  if (!data) return {};
  // The non-zero fill makes bytes that the callback leaves unwritten stand out from zeroed output.
  // The size follows the format: 100 samples of I16 take 200 bytes.
  std::vector<std::byte> bytes(samples * sample_bytes(format), std::byte{0xA5});
  data(DeviceBuffer{bytes.data(), samples}, info);
  return bytes;
}

// The caller supplies the memory here, so it must be sized and aligned for the format of the
// newest playing stream. Returns false when no stream is playing.
bool FakeHost::drive_into(DeviceBuffer buffer, const CallbackInfo& info) {
  const DataCallback* data = nullptr;
  {
    std::lock_guard lock(mutex_);
    for (auto it = live_.rbegin(); it != live_.rend(); ++it) {
      if (records_[it->record].playing) {
        data = &it->data;
        break;
      }
    }
  }
  // The stream stays alive while the test drives it (only its owner drops it).
  if (!data) return false;
  (*data)(buffer, info);
  return true;
}

void FakeHost::raise_error(const StreamError& error) {
  ErrorCallback callback;
  {
    std::lock_guard lock(mutex_);
    if (live_.empty()) return;
    // The newest live stream gets the error whether or not it is playing. The callback is copied
    // and run after the lock is released, because dropping the stream in response takes the same
    // mutex.
    callback = live_.back().error;
  }
  callback(error);
}

void FakeHost::release_hang() {
  std::lock_guard lock(mutex_);
  hang_released_ = true;
  changed_.notify_all();
}

bool FakeHost::wait_until_no_live_stream(std::chrono::milliseconds timeout, std::size_t min_built) {
  std::unique_lock lock(mutex_);
  // Without min_built the wait would succeed at once before anything was built. Refused builds
  // count: with min_built 1, a single failed attempt satisfies it. The result is false on timeout.
  return changed_.wait_for(lock, timeout,
                           [&] { return records_.size() >= min_built && live_.empty(); });
}

}  // namespace audio_device
