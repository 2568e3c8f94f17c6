/*
 * Implements the pool behind one mutex. Post puts work on one of two queues, chosen by whether it
 * needs a run place, and worker threads take from them while fewer counted threads than `workers_`
 * are running. Each task's state moves from queued to running, then to completed or abandoned,
 * always under that mutex. A running task that begins an outside wait, or is abandoned, stops
 * counting: its thread is moved to `set_aside_` and a substitute thread may be added, up to
 * workers plus max_outside_waits threads. Thread-local pointers let a task's own thread find its
 * pool and task, which CompleteCurrentTask and OutsideWait depend on. PoolTask's timing has its
 * own mutex, so CountedTime never takes the pool's lock.
 */
#include "host/http/WorkerPool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace varnek::http {

// Both finished outside waits and the wait still under way are subtracted. Example: posted 10 s
// ago, with one finished 3 s wait and another begun 2 s ago, gives 10 - 3 - 2 = 5 s.
PoolTask::Clock::duration PoolTask::CountedTime(Clock::time_point now) const {
  std::lock_guard lock(timing_mutex_);
  Clock::duration outside = outside_total_;
  if (outside_since_) outside += now - *outside_since_;
  return now - posted_ - outside;
}

bool PoolTask::WaitingOutside() const {
  std::lock_guard lock(timing_mutex_);
  return outside_since_.has_value();
}

void PoolTask::BeginOutside(Clock::time_point now) {
  std::lock_guard lock(timing_mutex_);
  outside_since_ = now;
}

void PoolTask::EndOutside(Clock::time_point now) {
  std::lock_guard lock(timing_mutex_);
  if (outside_since_) outside_total_ += now - *outside_since_;
  outside_since_.reset();
}

class WorkerPool::Impl {
 public:
  Impl(int workers, std::size_t max_outside_waits, int run_places)
      : workers_(workers), max_outside_waits_(max_outside_waits), run_places_(run_places > 0 ? run_places : workers) {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < workers; ++i) AddThread();
  }

  std::shared_ptr<PoolTask> Post(std::function<void()> work, bool needs_place) {
    auto task = std::make_shared<PoolTask>();
    task->needs_place_ = needs_place;
    std::unique_lock lock(mutex_);
    // Once stopping, the task is handed back already abandoned and its work is dropped unrun, so a
    // later Abandon on it returns false.
    if (stopping_) {
      task->state_ = PoolTask::State::kAbandoned;
      return task;
    }
    (needs_place ? place_tasks_ : free_tasks_).push_back({std::move(work), task});
    lock.unlock();
    // Notifying after unlocking keeps woken workers from blocking straight away on the mutex.
    wake_.notify_all();
    return task;
  }

  bool Abandon(PoolTask& task) {
    std::function<void()> dropped;
    std::unique_lock lock(mutex_);
    // `dropped` is declared before the lock, so a removed queued work, and whatever it captures,
    // is destroyed only after the mutex is released.
    switch (task.state_) {
      case PoolTask::State::kCompleted:
      case PoolTask::State::kAbandoned:
        return false;
      case PoolTask::State::kQueued:
        dropped = TakeQueuedLocked(task);
        break;
      case PoolTask::State::kRunning:
        // Its thread goes on (it cannot be interrupted) but no longer counts: a substitute takes its turn.
        ReleasePlaceLocked(task);
        // A task already waiting outside was taken off `running_` and moved to `set_aside_` in
        // BeginOutsideWait, with its place released there, so it is not counted twice.
        if (!task.outside_) {
          --running_;
          ++set_aside_;
          AddSubstituteLocked();
        }
        break;
    }
    // The worker that finishes this task sees kAbandoned and decrements `set_aside_` instead of
    // `running_`.
    task.state_ = PoolTask::State::kAbandoned;
    lock.unlock();
    wake_.notify_all();
    // Wakes an EndOutsideWait blocked for this task, so it sees that the state changed and returns
    // without retaking a place.
    place_freed_.notify_all();
    return true;
  }

  // Whichever of this and Abandon takes the pool's lock first wins. Once the task is marked
  // completed, Abandon returns false; once it is abandoned, this returns false.
  static bool CompleteCurrentTask() {
    if (current_pool == nullptr || current_task == nullptr) return true;
    std::lock_guard lock(current_pool->mutex_);
    if (current_task->state_ != PoolTask::State::kRunning) return false;
    current_task->state_ = PoolTask::State::kCompleted;
    return true;
  }

  void CancelOutsideWaits() {
    std::lock_guard lock(mutex_);
    CancelOutsideWaitsLocked();
  }

  // Queued tasks and threads are swapped out under the lock. Joining happens without the lock, and
  // the dropped work is destroyed when the local queues go out of scope. A worker in the middle of
  // a task finishes it before it sees `stopping_`, so join waits for running tasks.
  void Stop() {
    std::deque<Queued> dropped_free, dropped_placed;
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      CancelOutsideWaitsLocked();
      dropped_free.swap(free_tasks_);
      dropped_placed.swap(place_tasks_);
      threads.swap(threads_);
    }
    wake_.notify_all();
    place_freed_.notify_all();
    for (std::thread& thread : threads) thread.join();
  }

  std::size_t OutsideWaits() const {
    std::lock_guard lock(mutex_);
    return cancels_.size();
  }

  WorkerPool::Load CurrentLoad() const {
    std::lock_guard lock(mutex_);
    return {static_cast<std::size_t>(running_), place_tasks_.size(), cancels_.size()};
  }

  // The cancel is registered under a fresh id for every caller. Only a running task of this pool,
  // found through the thread-locals, also gives back its place and count; `replaced_worker`
  // records this so that EndOutsideWait undoes exactly that. A throw happens before anything is
  // registered.
  std::uint64_t BeginOutsideWait(std::function<void()> cancel, bool& replaced_worker) {
    std::unique_lock lock(mutex_);
    if (waits_cancelled_) throw OutsideWaitError("the server is stopping");
    if (cancels_.size() >= max_outside_waits_) {
      throw OutsideWaitError(std::to_string(max_outside_waits_) + " outside waits are already under way");
    }
    std::uint64_t id = next_wait_id_++;
    cancels_.emplace(id, std::move(cancel));
    PoolTask* task = current_pool == this ? current_task : nullptr;
    replaced_worker = task != nullptr && task->state_ == PoolTask::State::kRunning;
    if (replaced_worker) {
      task->outside_ = true;
      task->BeginOutside(PoolTask::Clock::now());
      ReleasePlaceLocked(*task);
      --running_;
      ++set_aside_;
      AddSubstituteLocked();
      lock.unlock();
      wake_.notify_all();
    }
    return id;
  }

  // Rejoining waits on `place_freed_` until a place is free, unless the pool is stopping, the task
  // was abandoned or it needs no place. `running_` is raised without checking it against
  // `workers_`, so it may pass that count for a while; CanTakeLocked then holds back new tasks
  // until threads finish.
  void EndOutsideWait(std::uint64_t id, bool replaced_worker) {
    std::unique_lock lock(mutex_);
    cancels_.erase(id);
    if (!replaced_worker) return;
    PoolTask& task = *current_task;
    task.outside_ = false;
    task.EndOutside(PoolTask::Clock::now());
    // Given up on meanwhile: the task stays set aside, without a place.
    if (task.state_ != PoolTask::State::kRunning) return;
    place_freed_.wait(lock, [&] {
      return stopping_ || task.state_ != PoolTask::State::kRunning || !task.needs_place_ ||
             places_in_use_ < run_places_;
    });
    if (task.state_ != PoolTask::State::kRunning) return;
    --set_aside_;
    ++running_;
    // While stopping, no place is taken, so the task's end finds `holds_place_` false and
    // `places_in_use_` stays balanced.
    if (task.needs_place_ && !stopping_) {
      ++places_in_use_;
      task.holds_place_ = true;
    }
  }

 private:
  struct Queued {
    std::function<void()> work;
    std::shared_ptr<PoolTask> task;
  };

  // Callers hold mutex_; each cancel only asks its wait to end, so calling them under the lock keeps a wait from
  // ending (and its owner from going away) while it is being cancelled.
  void CancelOutsideWaitsLocked() {
    waits_cancelled_ = true;
    for (auto& [id, cancel] : cancels_) cancel();
  }

  // Always called with `mutex_` held: the new thread blocks at Work's lock until the caller
  // releases it.
  void AddThread() {
    threads_.emplace_back([this] { Work(); });
  }

  // A thread set aside (waiting outside, or given up on) leaves a turn free for a substitute, within the bound.
  void AddSubstituteLocked() {
    // Example: with 4 workers, 2 outside waits allowed, 4 threads and 1 set aside, counted is 3 <
    // 4 and 4 < 6, so a thread is added. At 6 threads no substitute is added, however many are set
    // aside.
    const std::size_t counted = threads_.size() - set_aside_;
    const std::size_t bound = static_cast<std::size_t>(workers_) + max_outside_waits_;
    if (counted < static_cast<std::size_t>(workers_) && threads_.size() < bound) AddThread();
  }

  void ReleasePlaceLocked(PoolTask& task) {
    if (!task.holds_place_) return;
    task.holds_place_ = false;
    --places_in_use_;
    place_freed_.notify_all();
  }

  // Returns null when the task is in neither queue.
  std::function<void()> TakeQueuedLocked(PoolTask& task) {
    std::deque<Queued>& queue = task.needs_place_ ? place_tasks_ : free_tasks_;
    auto found =
        std::find_if(queue.begin(), queue.end(), [&](const Queued& queued) { return queued.task.get() == &task; });
    if (found == queue.end()) return nullptr;
    std::function<void()> work = std::move(found->work);
    queue.erase(found);
    return work;
  }

  bool CanTakeLocked() const {
    // Tasks that need no place pass on the worker count alone; place tasks also need a free place.
    if (running_ >= workers_) return false;
    return !free_tasks_.empty() || (!place_tasks_.empty() && places_in_use_ < run_places_);
  }

  // Tasks that need no place go first: they are short and never wait on the database.
  Queued TakeLocked() {
    std::deque<Queued>& queue = !free_tasks_.empty() ? free_tasks_ : place_tasks_;
    Queued next = std::move(queue.front());
    queue.pop_front();
    return next;
  }

  void Work() {
    // Set once per thread, for every task it runs, so that OutsideWait can tell a worker of this
    // pool from any other thread.
    current_pool = this;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || CanTakeLocked(); });
      if (stopping_) return;
      Queued next = TakeLocked();
      PoolTask& task = *next.task;
      task.state_ = PoolTask::State::kRunning;
      if (task.needs_place_) {
        ++places_in_use_;
        task.holds_place_ = true;
      }
      ++running_;
      current_task = &task;
      lock.unlock();
      RunGuarded(next.work);
      // Destroys the work's captures before the lock is retaken.
      next.work = nullptr;
      lock.lock();
      current_task = nullptr;
      // An abandoned task already left `running_` and released its place in Abandon. A task marked
      // completed by CompleteCurrentTask takes the other branch and releases its place here.
      if (task.state_ == PoolTask::State::kAbandoned) {
        --set_aside_;
      } else {
        task.state_ = PoolTask::State::kCompleted;
        ReleasePlaceLocked(task);
        --running_;
      }
      wake_.notify_all();
    }
  }

  // A task's failure must not take a worker away from the pool.
  static void RunGuarded(const std::function<void()>& task) {
    try {
      task();
    } catch (...) {
    }
  }

  static thread_local Impl* current_pool;
  static thread_local PoolTask* current_task;

  const int workers_;
  const std::size_t max_outside_waits_;
  const int run_places_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable place_freed_;
  std::deque<Queued> free_tasks_;
  std::deque<Queued> place_tasks_;
  std::vector<std::thread> threads_;
  int running_ = 0;
  int places_in_use_ = 0;
  // Threads whose task waits outside or was given up on: they do not count against workers_.
  std::size_t set_aside_ = 0;
  bool stopping_ = false;
  bool waits_cancelled_ = false;
  std::uint64_t next_wait_id_ = 0;
  std::map<std::uint64_t, std::function<void()>> cancels_;
};

thread_local WorkerPool::Impl* WorkerPool::Impl::current_pool = nullptr;
thread_local PoolTask* WorkerPool::Impl::current_task = nullptr;

WorkerPool::WorkerPool(int workers, std::size_t max_outside_waits, int run_places)
    : impl_(std::make_unique<Impl>(workers, max_outside_waits, run_places)) {}

WorkerPool::~WorkerPool() { Stop(); }

std::shared_ptr<PoolTask> WorkerPool::Post(std::function<void()> task, bool needs_place) {
  return impl_->Post(std::move(task), needs_place);
}

bool WorkerPool::Abandon(PoolTask& task) { return impl_->Abandon(task); }

bool WorkerPool::CompleteCurrentTask() { return Impl::CompleteCurrentTask(); }

void WorkerPool::CancelOutsideWaits() { impl_->CancelOutsideWaits(); }

void WorkerPool::Stop() { impl_->Stop(); }

std::size_t WorkerPool::OutsideWaits() const { return impl_->OutsideWaits(); }

WorkerPool::Load WorkerPool::CurrentLoad() const { return impl_->CurrentLoad(); }

OutsideWait::OutsideWait(WorkerPool& pool, std::function<void()> cancel) : pool_(*pool.impl_) {
  id_ = pool_.BeginOutsideWait(std::move(cancel), replaced_worker_);
}

OutsideWait::~OutsideWait() { pool_.EndOutsideWait(id_, replaced_worker_); }

}  // namespace varnek::http
