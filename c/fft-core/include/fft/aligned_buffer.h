#pragma once
// A zero-initialised array allocated with FFTW's SIMD alignment. Planned transforms
// run through FFTW's new-array interface only on arrays aligned like the ones they
// were planned with; this buffer is that array.

#include <complex>
#include <cstddef>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace fft {

namespace detail {
void* fftw_aligned_allocate(std::size_t bytes);  // aborts when memory runs out
[[noreturn]] void fftw_size_overflow() noexcept;
void fftw_aligned_free(void* memory) noexcept;
}  // namespace detail

template <class T>
class AlignedBuffer {
  static_assert(std::is_trivially_copyable_v<T> || std::is_same_v<T, std::complex<float>>);

 public:
  AlignedBuffer() = default;
  // n zero values. [any thread]
  explicit AlignedBuffer(std::size_t n) : size_(n) {
    if (n == 0) return;
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) detail::fftw_size_overflow();
    data_ = static_cast<T*>(detail::fftw_aligned_allocate(n * sizeof(T)));
    for (std::size_t i = 0; i < n; ++i) new (data_ + i) T{};
  }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  AlignedBuffer(AlignedBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
    if (this != &other) {
      detail::fftw_aligned_free(data_);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~AlignedBuffer() { detail::fftw_aligned_free(data_); }

  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  T& operator[](std::size_t i) noexcept { return data_[i]; }
  const T& operator[](std::size_t i) const noexcept { return data_[i]; }
  std::span<T> span() noexcept { return {data_, size_}; }
  std::span<const T> span() const noexcept { return {data_, size_}; }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace fft
