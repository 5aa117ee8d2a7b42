// The one object of a kind that the firmware's calls reach right now. Firmware calls carry no
// pointer back into the emulator (a boot-services function is a bare function pointer), so a
// service finds its state here. Objects may nest, as when a test builds a machine inside
// another's life: the newest is current until it goes, then the one before it again. The
// derived class hands over `this` itself: the base cannot cast down to an object whose
// construction has not yet reached the derived part.
#pragma once

namespace boardsim {

template <typename T> class CurrentOf {
 public:
  static T &Current() { return *current_; }

  CurrentOf(const CurrentOf &) = delete;
  CurrentOf &operator=(const CurrentOf &) = delete;

 protected:
  explicit CurrentOf(T *self) : previous_(current_) { current_ = self; }
  ~CurrentOf() { current_ = previous_; }

 private:
  T *previous_;
  static inline thread_local T *current_ = nullptr;
};

}  // namespace boardsim
