// ktal-mkhost DIR: writes a complete sample host system into DIR, for the
// demo and for trying kTal out. Start kTal on it with
//   cd DIR && ktal -C$PWD/KTAL
#include <cstdio>
#include <string>

#include "fixtures/sample_host.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: %s DIR\n  writes a sample Vorn host system into DIR\n", argv[0]);
    return 2;
  }
  std::string error;
  if (!ktal::fixtures::WriteSampleHost(argv[1], &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
    return 1;
  }
  std::printf("Sample host written to %s (drive C: of the host; kTal.CFG in %s/KTAL)\n", argv[1], argv[1]);
  return 0;
}
