#include "host/RunSlots.h"

#include <algorithm>

namespace varnek::host {

namespace {
thread_local RunSlots* t_held = nullptr;
}

RunSlots::RunSlots(int places) : free_(std::clamp(places, 1, 4096)) {}

RunSlots::Place::Place(RunSlots& slots) : slots_(slots) {
  slots_.free_.acquire();
  t_held = &slots_;
}

RunSlots::Place::~Place() {
  t_held = nullptr;
  slots_.free_.release();
}

WaitOutside::WaitOutside() : given_back_(t_held) {
  if (given_back_) given_back_->free_.release();
}

WaitOutside::~WaitOutside() {
  if (given_back_) given_back_->free_.acquire();
}

}  // namespace varnek::host
