/*
 * Provides reference-counted messages, each an id text with a list of integer, float, string and
 * binary attributes. create_host_message makes the list first and hands its one reference to the
 * message, which releases it when destroyed. Message and list have separate mutexes, so setting an
 * id does not wait for attribute access. Both hand out raw pointers into their own memory, and so
 * keep replaced ids and binary blocks until they are destroyed themselves.
 */
#include "vst3host/host_message.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/poison_mutex.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/text.h"

namespace vst3host {
namespace {

using namespace vst3::abi;

// Attribute ids are looked up without building a key text first.
struct IdHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct IdEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};
template <class V>
using IdMap = std::unordered_map<std::string, V, IdHash, IdEqual>;

using Block = std::shared_ptr<const std::vector<unsigned char>>;

// An attribute id must be present and valid UTF-8.
bool valid_id(AttrID id) {
  return id != nullptr && is_valid_utf8(std::string_view(id));
}

// Inserts or overwrites. The key text is built only for a new id, so overwriting a number
// allocates nothing.
template <class Map, class V>
void store(Map& map, AttrID id, V&& value) {
  auto it = map.find(std::string_view(id));
  if (it == map.end())
    map.emplace(std::string(id), std::forward<V>(value));
  else
    it->second = std::forward<V>(value);
}

// Each value type has its own map, so one id can hold an integer and a float at once, and getFloat
// does not see what setInt stored.
class HostAttributeList final : public ComObject<HostAttributeList, 1> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0}, {IAttributeList::iid, 0}};

  HostAttributeList() : ComObject({&kTable}) {}

  tresult setInt(AttrID id, int64 value) noexcept {
    // The key or map node may fail to allocate, and an exception leaving a noexcept method would
    // end the program, so the body runs inside contain_failure.
    return contain_failure(kInternalError, [&] {
      if (!valid_id(id)) return kInvalidArgument;
      return lock_.with_lock([&] { store(ints_, id, value); }) ? kResultOk : kInternalError;
    });
  }

  tresult getInt(AttrID id, int64* value) noexcept { return get_scalar(ints_, id, value); }

  tresult setFloat(AttrID id, double value) noexcept {
    return contain_failure(kInternalError, [&] {
      if (!valid_id(id)) return kInvalidArgument;
      return lock_.with_lock([&] { store(floats_, id, value); }) ? kResultOk : kInternalError;
    });
  }

  tresult getFloat(AttrID id, double* value) noexcept { return get_scalar(floats_, id, value); }

  tresult setString(AttrID id, const TChar* string) noexcept {
    return contain_failure(kInternalError, [&] {
      if (string == nullptr) return kInvalidArgument;
      if (!valid_id(id)) return kInvalidArgument;
      // The scan stops at kMaxAttributeStringUnits, so a longer text is cut there without an error
      // and nothing beyond is read.
      std::size_t n = 0;
      while (n < kMaxAttributeStringUnits && string[n] != 0) ++n;
      std::u16string copy(string, n);
      return lock_.with_lock([&] { store(strings_, id, std::move(copy)); }) ? kResultOk
                                                                            : kInternalError;
    });
  }

  tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) noexcept {
    return contain_failure(kInternalError, [&] {
      if (string == nullptr || sizeInBytes < 2) return kInvalidArgument;
      if (!valid_id(id)) return kInvalidArgument;
      bool found = false;
      // The size is in bytes, the room in UTF-16 units including the closing zero: 7 bytes give
      // capacity 3, so "abcd" comes back as "ab" with kResultOk.
      const std::size_t capacity = sizeInBytes / 2;
      if (!lock_.with_lock([&] {
            auto it = strings_.find(std::string_view(id));
            if (it == strings_.end()) return;
            found = true;
            const std::size_t n = std::min(it->second.size(), capacity - 1);
            std::memcpy(string, it->second.data(), n * sizeof(TChar));
            string[n] = 0;
          }))
        return kInternalError;
      return found ? kResultOk : kResultFalse;
    });
  }

  tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) noexcept {
    return contain_failure(kInternalError, [&] {
      if (sizeInBytes > kMaxAttributeBinaryBytes) return kInvalidArgument;
      // Null data is accepted with size 0 and stores an empty block, which differs from an absent
      // id.
      if (data == nullptr && sizeInBytes != 0) return kInvalidArgument;
      if (!valid_id(id)) return kInvalidArgument;
      const auto* bytes = static_cast<const unsigned char*>(data);
      Block block = std::make_shared<const std::vector<unsigned char>>(
          bytes, bytes == nullptr ? bytes : bytes + sizeInBytes);
      return lock_.with_lock([&] {
        auto it = blocks_.find(std::string_view(id));
        if (it == blocks_.end()) {
          blocks_.emplace(std::string(id), std::move(block));
          return;
        }
        // A pointer handed out by getBinary must outlive the overwrite.
        retired_.reserve(retired_.size() + 1);
        // With the room reserved, this push cannot throw after the old block has left the map; a
        // failed reserve leaves the entry as it was.
        retired_.push_back(std::move(it->second));
        it->second = std::move(block);
      })
                 ? kResultOk
                 : kInternalError;
    });
  }

  // Lends a pointer into the stored block; it stays valid until the list is destroyed, even after
  // setBinary replaces the value. An empty block counts as found, with size 0.
  tresult getBinary(AttrID id, const void** data, uint32* sizeInBytes) noexcept {
    return contain_failure(kInternalError, [&] {
      if (data == nullptr || sizeInBytes == nullptr) return kInvalidArgument;
      if (!valid_id(id)) return kInvalidArgument;
      bool found = false;
      if (!lock_.with_lock([&] {
            auto it = blocks_.find(std::string_view(id));
            if (it == blocks_.end()) return;
            found = true;
            *data = it->second->data();
            *sizeInBytes = static_cast<uint32>(it->second->size());
          }))
        return kInternalError;
      return found ? kResultOk : kResultFalse;
    });
  }

  static constexpr IAttributeListVtbl kTable{
      unknown_slots<0>(),
      entry<0, &HostAttributeList::setInt>,
      entry<0, &HostAttributeList::getInt>,
      entry<0, &HostAttributeList::setFloat>,
      entry<0, &HostAttributeList::getFloat>,
      entry<0, &HostAttributeList::setString>,
      entry<0, &HostAttributeList::getString>,
      entry<0, &HostAttributeList::setBinary>,
      entry<0, &HostAttributeList::getBinary>,
  };

 private:
  ~HostAttributeList() = default;

  // Leaves *value untouched and returns kResultFalse when the id is absent, so a caller can preset
  // a default.
  template <class Map, class V>
  tresult get_scalar(Map& map, AttrID id, V* value) noexcept {
    return contain_failure(kInternalError, [&] {
      if (value == nullptr) return kInvalidArgument;
      if (!valid_id(id)) return kInvalidArgument;
      bool found = false;
      if (!lock_.with_lock([&] {
            auto it = map.find(std::string_view(id));
            if (it == map.end()) return;
            found = true;
            *value = it->second;
          }))
        return kInternalError;
      return found ? kResultOk : kResultFalse;
    });
  }

  base::PoisonMutex lock_;
  IdMap<int64> ints_;
  IdMap<double> floats_;
  IdMap<std::u16string> strings_;
  IdMap<Block> blocks_;
  // Blocks replaced by setBinary, held until the list is destroyed; trimming this would break
  // pointers callers still hold.
  std::vector<Block> retired_;
};

using IdText = std::shared_ptr<const std::string>;

class HostMessage final : public ComObject<HostMessage, 1> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0}, {IMessage::iid, 0}};

  // Takes over the one reference of `attributes`.
  HostMessage(HostAttributeList* attributes, IdText empty_id)
      : ComObject({&kTable}), attributes_(attributes), id_(std::move(empty_id)) {}

  FIDString getMessageID() noexcept {
    // The result is never null: a lock failure gives the empty text.
    try {
      const char* result = kEmpty;
      if (lock_.with_lock([&] { result = id_->c_str(); })) return result;
    } catch (...) {
    }
    return kEmpty;
  }

  void setMessageID(FIDString id) noexcept {
    try {
      // A null id is stored as the empty text. The new text is built before the lock is taken, so
      // a failed allocation touches nothing.
      IdText next = std::make_shared<const std::string>(id == nullptr ? "" : id);
      lock_.with_lock([&] {
        // Earlier ids stay alive: a pointer from getMessageID must outlive the change.
        earlier_.reserve(earlier_.size() + 1);
        earlier_.push_back(std::move(id_));
        id_ = std::move(next);
      });
    } catch (...) {
      // The id stays as it was.
    }
  }

  // Adds no reference: the caller borrows the list for as long as the message lives. No lock is
  // needed because attributes_ is set once, in the constructor.
  IAttributeList* getAttributes() noexcept { return attributes_->face_as<IAttributeList, 0>(); }

  static constexpr IMessageVtbl kTable{
      unknown_slots<0>(),
      entry<0, &HostMessage::getMessageID>,
      entry<0, &HostMessage::setMessageID>,
      entry<0, &HostMessage::getAttributes>,
  };

 private:
  ~HostMessage() { attributes_->release(); }

  static constexpr const char* kEmpty = "";

  HostAttributeList* attributes_;  // one reference, owned
  base::PoisonMutex lock_;
  IdText id_;                    // guarded by lock_
  std::vector<IdText> earlier_;  // guarded by lock_
};

}  // namespace

// Every failure becomes null. On success the caller owns the message's one reference.
IMessage* create_host_message() noexcept {
  try {
    auto empty = std::make_shared<const std::string>();
    auto* attributes = new HostAttributeList();
    HostMessage* message;
    try {
      message = new HostMessage(attributes, std::move(empty));
    } catch (...) {
      // Until the message exists this function still owns the list, so it must release it here;
      // afterwards the message's destructor does.
      attributes->release();
      throw;
    }
    return message->face_as<IMessage, 0>();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace vst3host
