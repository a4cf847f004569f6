// The program as the loader sees it.
#include "ssmulti.h"
#include "zorb/program.h"

namespace {

void new_instance() {
  ssmulti_init_instance();
  ssmulss_init_instance();
  ssmuldl_init_instance();
}

}  // namespace

const zorb::Program zorb::linked_program = {&zorb::program_module_image, &WinMain, &new_instance};
