#pragma once
// Runs an action when the scope ends, also when an error leaves it: the IDE's
// commands use it to give the windows back, and release their locks, on every
// path.

#include <utility>

namespace tesmo {

template <typename F>
class ScopeExit {
 public:
  explicit ScopeExit(F action) : action_(std::move(action)) {}
  ~ScopeExit() { action_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F action_;
};

}  // namespace tesmo
