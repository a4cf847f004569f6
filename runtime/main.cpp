/*
 * Hands the command line to run_main, whose result becomes the exit status.
 */
#include "run.h"

int main(int argc, char** argv) { return zorb::run_main(argc, argv, zorb::linked_program); }
