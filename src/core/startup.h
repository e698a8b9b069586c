// Program entry: sets up a run, runs the session and returns the exit code.
#pragma once

namespace ktal {

int KtalMain(int argc, char** argv);

}  // namespace ktal
