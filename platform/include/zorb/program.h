// What a program hands the loader, as a screen-saver hack hands its
// functions to its framework: its module image, its entry point, and a way
// to give it fresh data for each new instance.
#pragma once

#include "win16.h"
#include "zorb/module_image.h"

namespace zorb {

struct Program {
  const ModuleImage& (*module_image)();
  int(PASCAL* win_main)(HINSTANCE, HINSTANCE, LPSTR, int);
  // A fresh data segment for each module, as for every new program instance.
  void (*new_instance)();
};

// The program linked into this executable; the program itself defines it.
extern const Program linked_program;

}  // namespace zorb
