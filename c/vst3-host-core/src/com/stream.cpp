#include "com/stream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vst3host {

using namespace vst3::abi;

ComPtr<IBStream> HostByteStream::create(std::span<const std::uint8_t> bytes) {
  HostByteStream* stream = nullptr;
  try {
    stream = new HostByteStream();
    stream->data_.assign(bytes.begin(), bytes.end());
  } catch (const std::bad_alloc&) {
    if (stream != nullptr) stream->release();
    return {};
  }
  return ComPtr<IBStream>::adopt(stream->face_as<IBStream, 0>());
}

std::vector<std::uint8_t> HostByteStream::contents() {
  std::vector<std::uint8_t> copy;
  lock_.with_lock([&] { copy = data_; });
  return copy;
}

template <class F>
tresult HostByteStream::locked(F&& f) noexcept {
  try {
    tresult result = kResultFalse;
    if (!lock_.with_lock([&] { result = f(); })) return kResultFalse;
    return result;
  } catch (...) {
    return kInternalError;
  }
}

tresult HostByteStream::read(void* buffer, int32 numBytes, int32* numBytesRead) noexcept {
  if (buffer == nullptr || numBytes < 0) return kInvalidArgument;
  return locked([&] {
    const std::uint64_t size = data_.size();
    const std::uint64_t available = position_ < size ? size - position_ : 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(numBytes, available));
    if (n != 0) std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    if (numBytesRead != nullptr) *numBytesRead = static_cast<int32>(n);
    return kResultOk;
  });
}

tresult HostByteStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) noexcept {
  if (buffer == nullptr || numBytes < 0) return kInvalidArgument;
  return locked([&] {
    if (numBytes == 0) {
      if (numBytesWritten != nullptr) *numBytesWritten = 0;
      return kResultOk;
    }
    // position_ never passes the limit, so the sum cannot overflow.
    const std::uint64_t end = position_ + static_cast<std::uint64_t>(numBytes);
    if (end > kMaxStreamBytes) return kOutOfMemory;
    if (data_.size() < end) {
      try {
        data_.resize(static_cast<std::size_t>(end), 0);
      } catch (const std::bad_alloc&) {
        return kOutOfMemory;
      }
    }
    std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(numBytes));
    position_ = end;
    if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
    return kResultOk;
  });
}

tresult HostByteStream::seek(int64 pos, int32 mode, int64* result) noexcept {
  return locked([&] {
    int64 base = 0;
    switch (mode) {
      case kIBSeekSet:
        base = 0;
        break;
      case kIBSeekCur:
        base = static_cast<int64>(position_);
        break;
      case kIBSeekEnd:
        base = static_cast<int64>(data_.size());
        break;
      default:
        return kInvalidArgument;
    }
    int64 target = 0;
    if (__builtin_add_overflow(base, pos, &target) || target < 0) return kInvalidArgument;
    if (static_cast<std::uint64_t>(target) > kMaxStreamBytes) return kOutOfMemory;
    position_ = static_cast<std::uint64_t>(target);
    if (result != nullptr) *result = target;
    return kResultOk;
  });
}

tresult HostByteStream::tell(int64* pos) noexcept {
  if (pos == nullptr) return kInvalidArgument;
  return locked([&] {
    *pos = static_cast<int64>(position_);
    return kResultOk;
  });
}

}  // namespace vst3host
