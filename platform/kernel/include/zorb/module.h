// Modules: loading a module image as an instance, and reading the module
// definition an executable carries (its name, description and the settings
// the linker took from it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win16.h"
#include "zorb/module_image.h"

namespace zorb {

// Makes a module instance from an image; the handle is the HINSTANCE.
HINSTANCE load_module(const ModuleImage& image);
// Ends a module instance: its resources, loaded or not, die with it.
void unload_module(HINSTANCE instance);

struct ModuleExport {
  std::string name;
  int ordinal = 0;  // 0: none given
};

struct ModuleDefinition {
  std::string name;         // NAME
  std::string description;  // DESCRIPTION, without its quotes
  std::string exetype;      // EXETYPE, the rest of its line ("WINDOWS 3.0")
  std::string code;         // CODE attributes ("MOVEABLE PRELOAD")
  std::string data;         // DATA attributes
  bool protmode = false;    // PROTMODE
  unsigned heapsize = 0;    // HEAPSIZE
  unsigned stacksize = 0;   // STACKSIZE
  std::vector<ModuleExport> exports;
};

// Parses module definition text. Keywords are matched without regard to
// case; ';' starts a comment. Returns false with a message naming the line
// for a statement it cannot read; what was read before stays in `out`.
bool parse_module_definition(std::string_view text, ModuleDefinition& out, std::string& error);

// "NAME - DESCRIPTION" of a module image ("ZORB - SCRNSAVE :Zorb"); the
// name alone when there is no description.
std::string version_text(const ModuleImage& image);

}  // namespace zorb
