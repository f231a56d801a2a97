#include "platform/gui/testing.h"

// Under LeakSanitizer: fontconfig keeps what it parsed from its configuration
// for the process's life, and cairo one record per X display it drew on;
// neither is ours to free (the plug-in shares both with its host).
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:cairo_paint\n";
}

// Whole stacks for leaks, so the suppressions above can see which call made them.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
