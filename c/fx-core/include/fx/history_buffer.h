#pragma once
// A fixed-length delay memory: reading the slot at the write position before
// writing yields the sample written N writes earlier.

#include <cstddef>
#include <vector>

namespace fx {

class HistoryBuffer {
 public:
  explicit HistoryBuffer(std::size_t length) : data_(length < 1 ? 1 : length, 0.0f) {}

  std::size_t size() const noexcept { return data_.size(); }
  std::size_t position() const noexcept { return pos_; }
  float at(std::size_t index) const noexcept { return data_[index]; }
  float due() const noexcept { return data_[pos_]; }  // the oldest sample
  void write(float x) noexcept {
    data_[pos_] = x;
    if (++pos_ == data_.size()) pos_ = 0;
  }
  void clear() noexcept {
    for (float& s : data_) s = 0.0f;
    pos_ = 0;
  }

 private:
  std::vector<float> data_;
  std::size_t pos_ = 0;
};

}  // namespace fx
