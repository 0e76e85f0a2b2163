#pragma once
// The layout every COM object of ours has, host objects and plug-in objects alike:
//
//   offset 0          one method-table pointer per face (face k at byte 8·k)
//   offset 8·faces    the one shared reference count, signed 64-bit, atomic
//   after that        the object's own state
//
// A face pointer handed out is the address of its table pointer; each method finds the
// object from it by the face's fixed index. Objects start with a count of 1 owned by
// their creator and are destroyed (with delete) by the release that reaches 0.
//
// Usage:
//   class HostMessage final : public ComObject<HostMessage, 1> {
//     friend ComObject;
//    public:
//     static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0}, {IMessage::iid, 0}};
//     HostMessage() : ComObject({&kTable}) {}
//     FIDString getMessageID();
//     static constexpr IMessageVtbl kTable{unknown_slots<0>(), entry<0,
//     &HostMessage::getMessageID>, …};
//   };

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "vst3/abi/funknown.h"

namespace vst3::abi {

// Ends the process at once with `what` on stderr. For broken invariants only (a
// reference count that overflowed, a failure that would unwind into a peer).
[[noreturn]] void broken_invariant(const char* what) noexcept;

// Runs `f` and answers its result; any failure it raises answers `on_failure` instead.
// For methods whose contract names the result of an internal failure.
template <class F>
tresult contain_failure(tresult on_failure, F&& f) noexcept {
  try {
    return f();
  } catch (...) {
    return on_failure;
  }
}

// One entry of an object's interface map: the face that answers an interface id.
struct FaceOf {
  Uid iid;
  std::size_t face;
};

template <std::size_t FaceCount>
struct ComHeader {
  const void* faces[FaceCount];
  std::atomic<int64> count;
};
static_assert(offsetof(ComHeader<1>, count) == 8);
static_assert(offsetof(ComHeader<6>, count) == 48);
static_assert(sizeof(std::atomic<int64>) == 8 && std::atomic<int64>::is_always_lock_free);

namespace detail {
template <class Object, std::size_t K, auto Method>
struct FaceEntry;
}

template <class Derived, std::size_t FaceCount>
class ComObject {
  static_assert(FaceCount >= 1);

 public:
  static constexpr std::size_t kFaceCount = FaceCount;

  // Public so that layout tests can look at it; nothing else touches it directly.
  ComHeader<FaceCount> com_;

  // The interface pointer of face K (no reference added).
  template <std::size_t K>
  FUnknown* face() noexcept {
    static_assert(K < FaceCount);
    return reinterpret_cast<FUnknown*>(&com_.faces[K]);
  }
  template <class I, std::size_t K>
  I* face_as() noexcept {
    static_assert(K < FaceCount);
    return reinterpret_cast<I*>(&com_.faces[K]);
  }

  // [any thread] Adds one reference; answers the new count cut to 32 bits. A count that
  // was negative or would pass the largest signed 64-bit value ends the process.
  uint32 add_ref() noexcept {
    const int64 before = com_.count.fetch_add(1, std::memory_order_seq_cst);
    if (before < 0 || before == std::numeric_limits<int64>::max())
      broken_invariant("COM reference count overflow");
    return static_cast<uint32>(static_cast<uint64>(before + 1));
  }

  // [any thread] Drops one reference; the release that brings the count from 1 to 0
  // destroys the object and answers 0.
  uint32 release() noexcept {
    const int64 before = com_.count.fetch_sub(1, std::memory_order_seq_cst);
    if (before <= 0) broken_invariant("COM object released more often than referenced");
    if (before != 1) return static_cast<uint32>(static_cast<uint64>(before - 1));
    delete static_cast<Derived*>(this);
    return 0;
  }

  // [any thread] obj null: kInvalidArgument. Otherwise *obj is cleared first; iid null:
  // kInvalidArgument. An id in Derived::kInterfaceMap adds a reference and answers its
  // face; any other id is kNoInterface.
  tresult query_interface(const char* iid, void** obj) noexcept {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (iid == nullptr) return kInvalidArgument;
    for (const FaceOf& entry : Derived::kInterfaceMap) {
      if (uid_equals(iid, entry.iid)) {
        if (entry.face >= FaceCount) broken_invariant("interface map names a missing face");
        add_ref();
        *obj = &com_.faces[entry.face];
        return kResultOk;
      }
    }
    return kNoInterface;
  }

  int64 reference_count() const noexcept { return com_.count.load(std::memory_order_seq_cst); }

  // The object behind face pointer `face` of face index K.
  template <std::size_t K>
  static Derived* from_face(void* face) noexcept {
    static_assert(K < FaceCount);
    const void** first = static_cast<const void**>(face) - K;
    auto* header = reinterpret_cast<ComHeader<FaceCount>*>(first);
    return static_cast<Derived*>(reinterpret_cast<ComObject*>(header));
  }

  // The three FUnknown slots of face K's table.
  template <std::size_t K>
  static constexpr FUnknownVtbl unknown_slots() {
    return FUnknownVtbl{&query_entry<K>, &add_ref_entry<K>, &release_entry<K>};
  }

  // The table slot for member function `Method` on face K: a thin entry that finds the
  // object and calls the method. A failure that reaches the entry ends the process
  // rather than unwinding into the peer.
  template <std::size_t K, auto Method>
  static constexpr auto entry = &detail::FaceEntry<Derived, K, Method>::call;

 protected:
  // `tables[k]` is the method table of face k. The count starts at 1.
  explicit ComObject(const std::array<const void*, FaceCount>& tables) noexcept {
    for (std::size_t k = 0; k < FaceCount; ++k) com_.faces[k] = tables[k];
    com_.count.store(1, std::memory_order_relaxed);
  }
  ~ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

 private:
  template <std::size_t K>
  static tresult VST3_API query_entry(void* self, const char* iid, void** obj) noexcept {
    return from_face<K>(self)->query_interface(iid, obj);
  }
  template <std::size_t K>
  static uint32 VST3_API add_ref_entry(void* self) noexcept {
    return from_face<K>(self)->add_ref();
  }
  template <std::size_t K>
  static uint32 VST3_API release_entry(void* self) noexcept {
    return from_face<K>(self)->release();
  }
};

namespace detail {

#define VST3_ABI_FACE_ENTRY(QUALIFIERS)                                              \
  template <class Object, std::size_t K, class C, class R, class... A, bool NoThrow, \
            R (C::*Method)(A...) QUALIFIERS noexcept(NoThrow)>                       \
  struct FaceEntry<Object, K, Method> {                                              \
    static R VST3_API call(void* self, A... args) noexcept {                         \
      try {                                                                          \
        return (Object::template from_face<K>(self)->*Method)(args...);              \
      } catch (...) {                                                                \
        broken_invariant("a failure escaped a VST3 interface method");               \
      }                                                                              \
    }                                                                                \
  };
VST3_ABI_FACE_ENTRY()
VST3_ABI_FACE_ENTRY(const)
#undef VST3_ABI_FACE_ENTRY

}  // namespace detail

}  // namespace vst3::abi
