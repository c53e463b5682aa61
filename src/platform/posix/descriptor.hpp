#pragma once
// A file descriptor that owns what it holds: closed once, when it goes,
// handed on by a move (which leaves the source holding nothing), and
// given up on purpose by release(). A descriptor held by someone else
// is passed as a plain int (get()), never wrapped.
#include <utility>

namespace tarnivello::platform {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int descriptor) : descriptor_(descriptor < 0 ? -1 : descriptor) {}
  ~Descriptor() { reset(); }

  Descriptor(Descriptor&& other) noexcept : descriptor_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return descriptor_; }
  bool valid() const { return descriptor_ >= 0; }
  explicit operator bool() const { return valid(); }

  // Hands the descriptor over: the caller closes it now.
  [[nodiscard]] int release() { return std::exchange(descriptor_, -1); }

  // Closes what is held (an error of close is of no use here: nothing
  // was written through it that a close could lose) and takes the new one.
  void reset(int descriptor = -1);

  // Closes it now and tells how: 0, or errno. EINTR counts as closed (on
  // Linux the descriptor is gone either way). For a descriptor whose
  // writes must be known to have reached the file.
  int close();

 private:
  int descriptor_ = -1;
};

}  // namespace tarnivello::platform
