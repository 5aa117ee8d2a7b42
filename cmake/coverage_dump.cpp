// Compiled into every host image of a coverage build (BOARDSIM_COVERAGE). Each image carries
// its own copy of gcc's coverage runtime, whose counters live in the image's writable data; the
// emulator puts that data back to its first state before every boot, so it calls this first to
// add the counts so far to the image's .gcda files.
extern "C" void __gcov_dump(void);
extern "C" void __gcov_reset(void);

extern "C" __attribute__((visibility("default"))) void BoardsimDumpCoverage(void) {
  __gcov_dump();
  __gcov_reset();
}
