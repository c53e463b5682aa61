#pragma once
// Takes the fuzzer's input apart: small numbers for choices, then runs of
// bytes. Once the input is used up every request gives zeros or nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarnivello::fuzz {

class FuzzBytes {
 public:
  FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return used_ >= size_; }
  std::uint8_t byte() { return empty() ? 0 : data_[used_++]; }
  std::string bytes(std::size_t count) {
    count = std::min(count, size_ - used_);
    std::string taken(reinterpret_cast<const char*>(data_ + used_), count);
    used_ += count;
    return taken;
  }
  std::string rest() { return bytes(size_ - used_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

// A broken property: says which and stops the run so the input is kept.
[[noreturn]] inline void broken(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

inline void expect(bool holds, const char* what) {
  if (!holds) broken(what);
}

}  // namespace tarnivello::fuzz
