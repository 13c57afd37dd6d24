#include <iostream>
#include <string>
#include <vector>

#include "startup/startup.h"

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv, argv + argc);
  return quendrix::run_startup(words, std::cout, std::cerr);
}
