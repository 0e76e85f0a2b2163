#pragma once
// ComPtr<T>: the owning holder of one reference to a peer's (or our own) COM object.
// Copying adds a reference, destruction releases it; a held pointer is never null.

#include <expected>
#include <utility>

#include "vst3/abi/funknown.h"

namespace vst3::abi {

template <class T>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ComPtr(const ComPtr& other) noexcept : ptr_(other.ptr_) {
    if (ptr_ != nullptr) ptr_->addRef();
  }
  ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes over the one reference that came with `p` (from queryInterface, a factory or
  // createInstance). Null gives an empty holder.
  static ComPtr adopt(T* p) noexcept {
    ComPtr r;
    r.ptr_ = p;
    return r;
  }
  // Adds a reference of its own to a borrowed pointer.
  static ComPtr share(T* p) noexcept {
    if (p != nullptr) p->addRef();
    return adopt(p);
  }

  T* get() const noexcept { return ptr_; }
  T* operator->() const noexcept { return ptr_; }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }

  // Gives up the reference without releasing it.
  T* detach() noexcept { return std::exchange(ptr_, nullptr); }
  void reset() noexcept {
    if (T* p = std::exchange(ptr_, nullptr)) p->release();
  }

  // Asks the object for interface U. The error is the query's result, or kNoInterface
  // when a peer answered kResultOk with a null pointer.
  template <class U>
  std::expected<ComPtr<U>, tresult> query() const noexcept {
    if (ptr_ == nullptr) return std::unexpected(kInvalidArgument);
    void* obj = nullptr;
    const tresult r = ptr_->queryInterface(U::iid.data(), &obj);
    // A pointer written beside a failure is not ours to release: we never adopted it.
    if (r != kResultOk) return std::unexpected(r);
    if (obj == nullptr) return std::unexpected(kNoInterface);
    return ComPtr<U>::adopt(static_cast<U*>(obj));
  }

 private:
  T* ptr_ = nullptr;
};

}  // namespace vst3::abi
