#include "host/Console.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace varnek::host {

namespace {

constexpr unsigned char kEscape = 0x1B;
// Keys such as the arrows send Escape followed by more bytes at once; a lone Escape has nothing after it.
constexpr int kSequenceWaitMs = 50;

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

bool ForegroundTerminal() { return isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp(); }

}  // namespace

struct StopRequest::Saved {
  termios Terminal;
};

void StopRequest::BlockStopSignals() {
  sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopRequest::StopRequest() {
  sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal_fd_ = signalfd(-1, &set, SFD_CLOEXEC);
  if (!ForegroundTerminal()) return;
  saved_ = new Saved;
  if (tcgetattr(STDIN_FILENO, &saved_->Terminal) != 0) return;
  termios raw = saved_->Terminal;
  raw.c_lflag &= ~(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  terminal_changed_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  console_ = true;
}

StopRequest::~StopRequest() {
  if (terminal_changed_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_->Terminal);
  delete saved_;
  if (signal_fd_ >= 0) close(signal_fd_);
}

bool StopRequest::IsLoneEscape(const unsigned char* bytes, long count) {
  // Only an Escape that ends what was read can be a key of its own; one followed by bytes starts a sequence.
  if (count < 1 || bytes[count - 1] != kEscape || (count > 1 && bytes[count - 2] == kEscape)) return false;
  pollfd more{STDIN_FILENO, POLLIN, 0};
  if (poll(&more, 1, kSequenceWaitMs) <= 0) return true;
  unsigned char rest[64];
  while (poll(&more, 1, 0) > 0 && (more.revents & POLLIN) && read(STDIN_FILENO, rest, sizeof(rest)) > 0) {
  }
  return false;
}

StopRequest::Cause StopRequest::Wait() {
  for (;;) {
    pollfd fds[2] = {{signal_fd_, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const int count = poll(fds, console_ ? 2 : 1, -1);
    if (count < 0) {
      if (errno == EINTR) continue;
      return Cause::kSignal;
    }
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo info;
      if (read(signal_fd_, &info, sizeof(info)) > 0) return Cause::kSignal;
    }
    if (console_ && fds[1].revents) {
      unsigned char bytes[64];
      const long n = (fds[1].revents & POLLIN) ? read(STDIN_FILENO, bytes, sizeof(bytes)) : 0;
      if (n <= 0) {
        console_ = false;  // the console went away: only a signal stops the server now
        continue;
      }
      if (IsLoneEscape(bytes, n)) return Cause::kEscape;
    }
  }
}

}  // namespace varnek::host
