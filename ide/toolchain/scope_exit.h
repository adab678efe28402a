#pragma once
// Runs an action when the scope ends, also when an error leaves it. The
// commands that start TMC and TMX use it to give the windows back on every
// path.

#include <utility>

namespace tesmo::ide {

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

}  // namespace tesmo::ide
