#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace varnek::http {

class OutsideWaitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Lets the host give back places of its own (its "routes running at once") while a route waits on an outside
// service. Both run on the waiting thread and must not throw.
struct OutsideWaitHooks {
  std::function<void()> on_begin;
  std::function<void()> on_end;
};

// Runs handlers on at most `workers` threads at once. A worker that waits on an outside service (see OutsideWait)
// stops counting: a substitute thread takes its place for the length of the wait, so slow outside services cannot
// starve every other request. Threads are bounded by workers + max_outside_waits and all end in Stop().
class WorkerPool {
 public:
  WorkerPool(int workers, std::size_t max_outside_waits);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Set before the pool serves requests.
  void SetOutsideWaitHooks(OutsideWaitHooks hooks);

  // Dropped once Stop() has begun.
  void Post(std::function<void()> task);

  // Ends every outside wait under way at once and refuses new ones.
  void CancelOutsideWaits();

  // Cancels outside waits, drops queued tasks, waits for running ones and joins every thread. Never call it from a
  // task of this pool.
  void Stop();

  std::size_t OutsideWaits() const;

 private:
  friend class OutsideWait;
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// Marks the calling thread as waiting on an outside service while alive. On a thread of the pool, a substitute
// worker runs queued handlers meanwhile; on any thread, the pool's hooks run and its Stop() can cancel the wait.
class OutsideWait {
 public:
  // `cancel` may be called from another thread while the wait lasts; it must only ask the wait to end, without
  // blocking. Throws OutsideWaitError when the pool is stopping or max_outside_waits are already under way.
  OutsideWait(WorkerPool& pool, std::function<void()> cancel);
  ~OutsideWait();
  OutsideWait(const OutsideWait&) = delete;
  OutsideWait& operator=(const OutsideWait&) = delete;

 private:
  WorkerPool::Impl& pool_;
  std::uint64_t id_;
  bool replaced_worker_;
};

}  // namespace varnek::http
