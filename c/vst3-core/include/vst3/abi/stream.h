#pragma once
// IBStream, the byte stream that carries states between host and plug-in, and the
// loops that read or write a whole buffer through it.

#include <cstddef>

#include "vst3/abi/funknown.h"

namespace vst3::abi {

// IBStream::seek modes.
inline constexpr int32 kIBSeekSet = 0;
inline constexpr int32 kIBSeekCur = 1;
inline constexpr int32 kIBSeekEnd = 2;

struct IBStreamVtbl {
  FUnknownVtbl unknown;
  tresult(VST3_API* read)(void* self, void* buffer, int32 numBytes, int32* numBytesRead);
  tresult(VST3_API* write)(void* self, void* buffer, int32 numBytes, int32* numBytesWritten);
  tresult(VST3_API* seek)(void* self, int64 pos, int32 mode, int64* result);
  tresult(VST3_API* tell)(void* self, int64* pos);
};
VST3_ABI_SLOT(IBStreamVtbl, read, 3);
VST3_ABI_SLOT(IBStreamVtbl, write, 4);
VST3_ABI_SLOT(IBStreamVtbl, seek, 5);
VST3_ABI_SLOT(IBStreamVtbl, tell, 6);

struct IBStream : FUnknown {
  static constexpr Uid iid = make_iid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);

  // [any thread, within the call that lent the stream]
  tresult read(void* buffer, int32 numBytes, int32* numBytesRead) {
    return table<IBStreamVtbl>()->read(this, buffer, numBytes, numBytesRead);
  }
  // [any thread, within the call that lent the stream]
  tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    return table<IBStreamVtbl>()->write(this, buffer, numBytes, numBytesWritten);
  }
  // [any thread, within the call that lent the stream]
  tresult seek(int64 pos, int32 mode, int64* result) {
    return table<IBStreamVtbl>()->seek(this, pos, mode, result);
  }
  // [any thread, within the call that lent the stream]
  tresult tell(int64* pos) { return table<IBStreamVtbl>()->tell(this, pos); }
};

// Largest chunk handed to one read or write call (the count is a signed 32-bit value).
inline constexpr std::size_t kStreamChunkLimit = 2147483647;

// Writes all `size` bytes in chunks of at most kStreamChunkLimit. A chunk counts only
// when `write` answers kResultOk and reports 1 to the requested number of bytes; the
// next chunk continues after the reported bytes. Returns false on any other answer
// (what was written stays written) and for a null stream. Size 0 succeeds at once.
// [any thread]
bool stream_write_all(IBStream* stream, const void* data, std::size_t size);

// Reads exactly `size` bytes in chunks of at most kStreamChunkLimit. A chunk counts
// when `read` answers kResultOk or kResultFalse (some streams answer false at their end
// while still delivering) and reports 1 to the requested number of bytes; any other
// outcome fails. Size 0 succeeds at once; a null stream fails otherwise. [any thread]
bool stream_read_exact(IBStream* stream, void* buffer, std::size_t size);

}  // namespace vst3::abi
