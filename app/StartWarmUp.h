#pragma once
// Work the start does anyway, begun on a spare core while the main thread
// builds the splash, the data module and the window: the font database, the
// splash's picture, the built-in command pictures and the crypto library's
// configuration. Each is process-wide and thread-safe; the main thread takes
// what is ready, or waits for the part under way, when it first needs it.
#include <thread>

namespace velm {

class StartWarmUp {
 public:
  // Needs the application object (the font database asks its platform).
  StartWarmUp();
  // Waits for the work: it must end before the application object does.
  ~StartWarmUp();
  StartWarmUp(const StartWarmUp&) = delete;
  StartWarmUp& operator=(const StartWarmUp&) = delete;

 private:
  std::thread worker_;
};

// The web engine started before the splash and the data module (on nobody's
// profile: the user's own is chosen at the log-in): the engine's helper
// processes start beside the splash, the tables and the window instead of
// after them. Needs the application object; does nothing
// while the program folder has no data folder yet (the first start makes it
// and the window starts the engine as before). True when it started.
bool StartWebEngine();

}  // namespace velm
