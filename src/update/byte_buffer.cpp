/*
 * Implements ByteBuffer over an anonymous private mapping. The first reserve maps whole pages,
 * faulting them in when the size is at most 1 GiB; later reserves grow the mapping with mremap,
 * which may move it. Append doubles the capacity when full, then copies in. Destruction and move
 * assignment unmap the old mapping.
 */
#include "update/byte_buffer.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace quarle::update {
namespace {

constexpr std::size_t kPage = 4096;
// Mappings up to this size are faulted in when made; larger ones page by page as they fill.
constexpr std::size_t kPopulateLimit = std::size_t{1} << 30;

std::size_t round_to_pages(std::size_t n) {
  // Rounds up to whole 4096-byte pages: 5000 gives 8192, 4096 stays 4096, and 0 stays 0.
  return (n + kPage - 1) / kPage * kPage;
}

}  // namespace

ByteBuffer::~ByteBuffer() {
  if (data_ != nullptr) ::munmap(data_, capacity_);
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) ::munmap(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

bool ByteBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  const std::size_t bytes = round_to_pages(capacity);
  void* mapped = nullptr;
  if (data_ == nullptr) {
    const int populate = bytes <= kPopulateLimit ? MAP_POPULATE : 0;
    mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | populate,
                    -1, 0);
  } else {
    mapped = ::mremap(data_, capacity_, bytes, MREMAP_MAYMOVE);
  }
  // On failure data_, size_ and capacity_ are left unchanged, so the old bytes stay usable.
  if (mapped == MAP_FAILED) return false;
  data_ = static_cast<std::uint8_t*>(mapped);
  capacity_ = bytes;
  return true;
}

bool ByteBuffer::append(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return true;
  // Growth is at least double the old capacity and at least 64 KiB: 10 bytes into an empty buffer
  // reserve 65536, and 100 more at size 65530 of 65536 reserve 131072.
  if (size_ + bytes.size() > capacity_ &&
      !reserve(std::max({size_ + bytes.size(), capacity_ * 2, std::size_t{1} << 16}))) {
    return false;
  }
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  return true;
}

}  // namespace quarle::update
