#pragma once

namespace varnek::host {

// Waits until the server is asked to stop: by a lone Escape key at the console (when standard input is a
// terminal and the process runs in its foreground), or by SIGINT or SIGTERM (always; a service has no console).
class StopRequest {
 public:
  // Blocks SIGINT and SIGTERM for the calling thread and every thread started after it, so that they reach
  // Wait only. Call first thing in main, before any thread exists.
  static void BlockStopSignals();

  // Puts the terminal in non-canonical mode without echo (line editing off, Ctrl-C still signals).
  StopRequest();
  // Gives the terminal its settings back.
  ~StopRequest();
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;

  enum class Cause { kEscape, kSignal };
  Cause Wait();
  bool WatchesConsole() const { return console_; }

 private:
  bool IsLoneEscape(const unsigned char* bytes, long count);

  int signal_fd_ = -1;
  bool console_ = false;
  bool terminal_changed_ = false;
  struct Saved;
  Saved* saved_ = nullptr;
};

}  // namespace varnek::host
