#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "startup/startup.h"
#include "startup/stop_signals.h"

int main(int argc, char** argv) {
  // Before any thread starts, so that every thread leaves the stop signals
  // to the thread that takes them.
  quendrix::take_stop_signals();
  // The adapters' threads decode large books and hand them over: with an
  // arena per thread, each keeps its freed pages (10 MB with 10,000 orders).
  // The main thread's heap and one shared arena for the rest.
  ::mallopt(M_ARENA_MAX, 2);
  const std::vector<std::string> words(argv, argv + argc);
  const int status = quendrix::run_startup(words, std::cout, std::cerr);
  // Detached threads (connect, order log, adapters) may still run: leave
  // without static destructors they could race.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}
