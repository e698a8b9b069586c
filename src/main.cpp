// kTal: the system operator's manager for a Vorn bulletin-board host.
#include "app/startup.h"

int main(int argc, char** argv) { return ktal::KtalMain(argc, argv); }
