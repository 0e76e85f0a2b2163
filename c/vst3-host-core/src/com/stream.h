#pragma once
// HostByteStream: the in-memory IBStream through which plug-ins read and write their
// states. Its data and position sit behind one lock, so a plug-in may use it from
// another thread while the host waits; it never holds more than 128 MiB.

#include <cstdint>
#include <span>
#include <vector>

#include "base/poison_mutex.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/stream.h"

namespace vst3host {

// Most bytes a stream holds, and the largest position it accepts.
inline constexpr std::uint64_t kMaxStreamBytes = 134'217'728;

class HostByteStream final : public vst3::abi::ComObject<HostByteStream, 1> {
  friend ComObject;

 public:
  static constexpr vst3::abi::FaceOf kInterfaceMap[] = {{vst3::abi::FUnknown::iid, 0},
                                                        {vst3::abi::IBStream::iid, 0}};

  // A new stream at position 0, empty or holding a copy of `bytes`; empty holder when
  // memory runs out. [any thread]
  static vst3::abi::ComPtr<vst3::abi::IBStream> create(std::span<const std::uint8_t> bytes = {});
  static HostByteStream& of(vst3::abi::IBStream* face) noexcept { return *from_face<0>(face); }

  // Every byte written so far, whatever the position; empty when the lock is unusable.
  // [any thread]
  std::vector<std::uint8_t> contents();

  // [any thread] What a plug-in calls.
  vst3::abi::tresult read(void* buffer, vst3::abi::int32 numBytes,
                          vst3::abi::int32* numBytesRead) noexcept;
  vst3::abi::tresult write(void* buffer, vst3::abi::int32 numBytes,
                           vst3::abi::int32* numBytesWritten) noexcept;
  vst3::abi::tresult seek(vst3::abi::int64 pos, vst3::abi::int32 mode,
                          vst3::abi::int64* result) noexcept;
  vst3::abi::tresult tell(vst3::abi::int64* pos) noexcept;

  static constexpr vst3::abi::IBStreamVtbl kTable{
      unknown_slots<0>(), entry<0, &HostByteStream::read>, entry<0, &HostByteStream::write>,
      entry<0, &HostByteStream::seek>, entry<0, &HostByteStream::tell>};

 private:
  HostByteStream() : ComObject({&kTable}) {}
  ~HostByteStream() = default;

  // Runs `f` under the lock: kResultFalse when the lock is unusable, kInternalError when
  // a failure escapes `f`.
  template <class F>
  vst3::abi::tresult locked(F&& f) noexcept;

  base::PoisonMutex lock_;
  std::vector<std::uint8_t> data_;  // guarded by lock_
  std::uint64_t position_ = 0;      // guarded by lock_
};

}  // namespace vst3host
