#pragma once

// Every use of the TOML library goes through this header. The library's
// debug assertions stop the program on some malformed input that its release
// build reports as a parse error; a configuration file must get that error in
// every build.
#ifndef TOML_ASSERT
#define TOML_ASSERT(expr) static_assert(true)
#endif
#include <toml++/toml.h>
