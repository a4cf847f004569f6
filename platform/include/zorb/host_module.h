// A display host built as a module that the loader opens at run time. The
// module exports, with C linkage:
//   int zorb_host_module_abi();   kHostModuleAbi of the build it came from
//   zorb::Host* zorb_<name>_host_open(const zorb::DisplayConfig*, std::string* error);
//     a new host (deleted by the loader), or null with a one-line message
// The loader and its modules are built together; a module whose number
// differs is refused rather than called.
#pragma once

#include <string>

#include "zorb/host.h"
#include "zorb/host_config.h"

namespace zorb {

// Raised whenever Host, DisplayConfig or the functions above change.
constexpr int kHostModuleAbi = 2;

using HostModuleAbiFn = int (*)();
using HostModuleOpenFn = Host* (*)(const DisplayConfig*, std::string*);

}  // namespace zorb
