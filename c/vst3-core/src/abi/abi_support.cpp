/*
 * Copies and compares class ids, and moves whole buffers through a host stream that may transfer
 * less than asked per call. Both stream loops advance by the count the stream reports, so a
 * failure can leave the stream part-way through the buffer.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/invariant.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/stream.h"
#include "vst3/abi/types.h"

namespace vst3::abi {

bool uid_equals(const char* raw, const Uid& id) {
  return raw != nullptr && std::memcmp(raw, id.bytes, sizeof id.bytes) == 0;
}

Uid uid_from_bytes(const void* raw) {
  Uid id{};
  std::memcpy(id.bytes, raw, sizeof id.bytes);
  return id;
}

void broken_invariant(const char* what) noexcept {
  base::fail_invariant(what);
}

bool stream_write_all(IBStream* stream, const void* data, std::size_t size) {
  if (size == 0) return true;
  if (stream == nullptr || data == nullptr) return false;
  // IBStream::write takes a non-const buffer; it only reads from it.
  auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
  std::size_t done = 0;
  while (done < size) {
    const auto want = static_cast<int32>(std::min(size - done, kStreamChunkLimit));
    int32 written = 0;
    if (stream->write(bytes + done, want, &written) != kResultOk) return false;
    // A success that reports no bytes would loop for ever, and a count above `want` would carry
    // `done` past the buffer, so both end the transfer.
    if (written < 1 || written > want) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

bool stream_read_exact(IBStream* stream, void* buffer, std::size_t size) {
  if (size == 0) return true;
  if (stream == nullptr || buffer == nullptr) return false;
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const auto want = static_cast<int32>(std::min(size - done, kStreamChunkLimit));
    int32 got = 0;
    const tresult r = stream->read(bytes + done, want, &got);
    // A read may deliver bytes and still answer kResultFalse; those bytes count, and the check on
    // `got` decides whether to go on.
    if (r != kResultOk && r != kResultFalse) return false;
    if (got < 1 || got > want) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace vst3::abi
