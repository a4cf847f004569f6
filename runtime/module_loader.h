// The program's loadable modules (lib/zorb/): code that only some runs
// need, with the libraries it pulls in, loaded by the runs that need it, so
// that the others neither map nor touch those libraries. A module is found
// beside this executable, never through the environment, and stays loaded
// for the life of the process.
#pragma once

#include <string>

namespace zorb {

struct ModuleName {
  const char* file;  // "libzorb-import.so"
  const char* what;  // "picture import module", for the messages
};

// Loads the module from <the executable's directory>/ZORB_MODULE_FROM_BIN;
// its handle, or null with one line naming the module and why it could not
// be loaded in `error`. `path` is where it was found.
void* open_module(const ModuleName& name, std::string& path, std::string& error);

// The one line for a module that was loaded but is not of this build.
std::string module_not_of_this_build(const ModuleName& name, const std::string& path);

// Loads the module and checks that its zorb_module_key is this build's
// ZORB_MODULE_KEY; then the address of its entry point `symbol`, or null
// with one line in `error`.
void* open_module_entry(const ModuleName& name, const char* symbol, std::string& error);

}  // namespace zorb
