#pragma once

namespace varnek::host {

// Waits until the server is asked to stop: by a lone Escape key at the console (when standard input is a
// terminal and the process runs in its foreground), or by SIGINT or SIGTERM (always; a service has no console).
class TStopRequest {
 public:
  // Blocks SIGINT and SIGTERM for the calling thread and every thread started after it, so that they reach
  // Wait only. Call first thing in main, before any thread exists.
  static void BlockStopSignals();

  // Puts the terminal in non-canonical mode without echo (line editing off, Ctrl-C still signals).
  TStopRequest();
  // Gives the terminal its settings back.
  ~TStopRequest();
  TStopRequest(const TStopRequest&) = delete;
  TStopRequest& operator=(const TStopRequest&) = delete;

  enum class Cause { Escape, Signal };
  Cause Wait();
  bool WatchesConsole() const { return FConsole; }

 private:
  bool IsLoneEscape(const unsigned char* bytes, long count);

  int FSignalFd = -1;
  bool FConsole = false;
  bool FTerminalChanged = false;
  struct Saved;
  Saved* FSaved = nullptr;
};

}  // namespace varnek::host
