/*
 * Bounds how many routes run at once with a counting semaphore, and records per thread which
 * RunSlots its live Place drew from, so the static calls can release and reacquire that place.
 */
#include "host/RunSlots.h"

#include <algorithm>

namespace varnek::host {

namespace {
thread_local RunSlots* t_held = nullptr;
thread_local bool t_given_back = false;
}  // namespace

// Zero or negative gives one place; above 4096 gives 4096.
RunSlots::RunSlots(int places) : free_(std::clamp(places, 1, 4096)) {}

RunSlots::Place::Place(RunSlots& slots) : slots_(slots) {
  slots_.free_.acquire();
  t_held = &slots_;
}

RunSlots::Place::~Place() {
  t_held = nullptr;
  slots_.free_.release();
}

void RunSlots::GiveBackCurrent() {
  if (t_held == nullptr || t_given_back) return;
  t_held->free_.release();
  t_given_back = true;
}

void RunSlots::RetakeCurrent() {
  if (t_held == nullptr || !t_given_back) return;
  t_held->free_.acquire();
  t_given_back = false;
}

}  // namespace varnek::host
