// Kelvora: the program.
#include "main/app_main.h"

int main(int argc, char** argv) { return kv::app_main(argc, argv); }
