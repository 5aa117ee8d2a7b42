// Objects a driver may see (a service table, a protocol interface, a device path), made in guest
// memory's tables. Each holds the boot's claim on guest memory, so the memory stays for as long
// as the object does. The emulator keeps its own books elsewhere and never trusts what a driver
// may have written into these objects.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>

#include "guest_memory.h"

namespace boardsim {

// Raw room for SIZE bytes in guest memory's tables, zeroed; throws std::bad_alloc when full.
inline void *NewGuestBytes(size_t size, size_t alignment = 16) {
  void *at = GuestMemory::Get().AllocateTable(size == 0 ? 1 : size, alignment);
  if (at == nullptr) throw std::bad_alloc();
  return at;
}

template <typename T> class GuestObject {
  static_assert(std::is_trivially_destructible_v<T>, "guest memory never runs destructors");

 public:
  GuestObject() : object_(new (NewGuestBytes(sizeof(T), alignof(T) < 16 ? 16 : alignof(T))) T()) {}
  GuestObject(const GuestObject &) = delete;
  GuestObject &operator=(const GuestObject &) = delete;

  T &operator*() const { return *object_; }
  T *operator->() const { return object_; }
  T *get() const { return object_; }

 private:
  GuestMemory::Boot boot_;  // first: taken before the object is made, let go after
  T *object_;
};

// A copy of BYTES in guest memory, for as long as this lives.
class GuestBytes {
 public:
  GuestBytes() = default;
  explicit GuestBytes(std::span<const uint8_t> bytes) { Assign(bytes); }
  GuestBytes(const GuestBytes &) = delete;
  GuestBytes &operator=(const GuestBytes &) = delete;

  void Assign(std::span<const uint8_t> bytes) {
    data_ = static_cast<uint8_t *>(NewGuestBytes(bytes.size(), 16));
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    size_ = bytes.size();
  }
  uint8_t *data() const { return data_; }
  size_t size() const { return size_; }

 private:
  GuestMemory::Boot boot_;
  uint8_t *data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace boardsim
