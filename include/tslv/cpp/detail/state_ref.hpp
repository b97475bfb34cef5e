// A counted reference to a reader's or writer's state, held by the reader
// or writer and by each handle on it: the state goes with the last of them.
// Not atomic: a reader and its handles belong to one thread at a time.
#ifndef TSLV_CPP_DETAIL_STATE_REF_HPP_
#define TSLV_CPP_DETAIL_STATE_REF_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <utility>

namespace tslv::detail {

template <typename State>
class StateRef {
 public:
  StateRef() = default;
  // Takes the first reference to a new state.
  static StateRef Adopt(State* state) noexcept { return StateRef(state); }
  StateRef(const StateRef& other) noexcept : state_(other.state_) {
    if (state_) state_->Ref();
  }
  StateRef(StateRef&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
  StateRef& operator=(const StateRef& other) noexcept {
    StateRef(other).swap(*this);
    return *this;
  }
  StateRef& operator=(StateRef&& other) noexcept {
    StateRef(std::move(other)).swap(*this);
    return *this;
  }
  ~StateRef() {
    if (state_) state_->Unref();
  }
  void swap(StateRef& other) noexcept { std::swap(state_, other.state_); }

  State* get() const noexcept { return state_; }
  State* operator->() const noexcept { return state_; }
  State& operator*() const noexcept { return *state_; }
  explicit operator bool() const noexcept { return state_ != nullptr; }

 private:
  explicit StateRef(State* state) noexcept : state_(state) {
    if (state_) state_->Ref();
  }
  State* state_ = nullptr;
};

}  // namespace tslv::detail

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_DETAIL_STATE_REF_HPP_
