#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "util/error.hpp"

namespace quarle::update {

// A growable byte buffer in its own memory mapping, for a downloaded package: a known size is
// mapped and faulted in at once (cheaper than page by page), and growth moves the mapping
// (mremap) instead of copying the bytes.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer();
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // Room for `capacity` bytes in all; false when the memory cannot be had.
  bool reserve(std::size_t capacity);
  bool append(std::span<const std::uint8_t> bytes);

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const std::uint8_t* begin() const { return data_; }
  const std::uint8_t* end() const { return data_ + size_; }
  operator std::span<const std::uint8_t>() const { return {data_, size_}; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace quarle::update
