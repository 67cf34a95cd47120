// Zeroed memory for the values of a grid or a model of any size.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "storage/pages.h"

namespace zolvek::storage {

// `count` elements of T, zero, owned; its size fixed when made. A large
// block comes from calloc, which takes fresh pages of the system for it
// (zero already, nothing written). A block of huge pages takes its few
// faults where it is first written, on the threads that fill it (a 1'
// global model's coefficients: fitted in 1.4 s, against 2.2 s with pages of
// 4 KiB provided first); every page of a smaller one is provided at once:
// a fault per fresh page costs more than the reading of a grid's values
// into it. A small one (the knots of a model) has cache lines of its own, so that
// what other threads write to the heap beside it never slows the threads
// that read it. Throws std::bad_alloc when memory runs out.
//
// A buffer may also take over the elements of a vector (a model's values as
// read), so that they are never copied: a grid of a billion nodes has room
// for one array of its size, not two.
template <typename T>
class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(std::size_t count) : count_(count) {
    if (count == 0) return;
    if (count > LARGE / sizeof(T)) {
      owned_.reset(static_cast<T*>(checked(std::calloc(count, sizeof(T)))));
      data_ = owned_.get();
      if (!advise_huge_pages(span())) provide_pages(span());
      return;
    }
    const std::size_t bytes = (count * sizeof(T) + LINE - 1) / LINE * LINE;
    owned_.reset(static_cast<T*>(checked(std::aligned_alloc(LINE, bytes))));
    data_ = owned_.get();
    std::memset(data_, 0, bytes);
  }
  explicit Buffer(std::vector<T>&& elements)
      : adopted_(std::move(elements)), data_(adopted_.data()), count_(adopted_.size()) {}

  Buffer(Buffer&& other) noexcept { *this = std::move(other); }
  Buffer& operator=(Buffer&& other) noexcept {
    owned_ = std::move(other.owned_);
    adopted_ = std::move(other.adopted_);
    data_ = std::exchange(other.data_, nullptr);
    count_ = std::exchange(other.count_, 0);
    return *this;
  }

  std::size_t size() const { return count_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t k) { return data_[k]; }
  const T& operator[](std::size_t k) const { return data_[k]; }
  std::span<T> span() { return {data_, count_}; }
  std::span<const T> span() const { return {data_, count_}; }
  operator std::span<T>() { return span(); }
  operator std::span<const T>() const { return span(); }

 private:
  static constexpr std::size_t LINE = 64;           // bytes of a cache line
  static constexpr std::size_t LARGE = 128 * 1024;  // bytes that calloc maps afresh

  static void* checked(void* memory) {
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
  }

  struct Free {
    void operator()(T* memory) const { std::free(memory); }
  };
  std::unique_ptr<T[], Free> owned_;
  std::vector<T> adopted_;
  T* data_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace zolvek::storage
