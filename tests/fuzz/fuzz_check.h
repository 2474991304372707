#pragma once
// What a fuzz target checks besides the sanitizers: a property that does not
// hold ends the run, with the target's name and the property, as a fault that
// libFuzzer reports and keeps the input of.

#include <cstdio>
#include <cstdlib>

namespace velmaro {

class FuzzCheck {
 public:
  explicit constexpr FuzzCheck(const char* target) : target_(target) {}

  void operator()(bool condition, const char* what) const {
    if (condition) return;
    std::fprintf(stderr, "%s: %s\n", target_, what);
    std::abort();
  }

 private:
  const char* target_;
};

}  // namespace velmaro
