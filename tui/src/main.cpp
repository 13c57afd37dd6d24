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
  const std::vector<std::string> words(argv, argv + argc);
  const int status = quendrix::run_startup(words, std::cout, std::cerr);
  // Detached threads (connect, order log, adapters) may still run: leave
  // without static destructors they could race.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}
