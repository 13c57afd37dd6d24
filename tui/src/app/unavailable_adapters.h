#pragma once

#include "app/app.h"

namespace quendrix {

// The connect pair of a build without broker adapters: each answers with a
// configuration error naming the missing adapter.
ConnectFunctions unavailable_connect_functions();

}  // namespace quendrix
