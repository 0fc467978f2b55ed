// Sanitizer settings of every test program, whoever starts it (ctest, a debugger, a shell).
extern "C" const char* __asan_default_options() {
    // The engine handles SIGSEGV itself inside guarded blocks.
    return "halt_on_error=1:abort_on_error=0:detect_leaks=1:allow_user_segv_handler=1";
}

extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

// fontconfig keeps blocks of its configuration unreachable for the process's life; the engine's
// text and Qt both load it.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options() { return "print_suppressions=0"; }
