// Sanitizer settings of every test program, whoever starts it (ctest, a debugger, a shell).
extern "C" const char* __asan_default_options() {
    // The engine handles SIGSEGV itself inside guarded blocks.
    return "halt_on_error=1:abort_on_error=0:detect_leaks=1:allow_user_segv_handler=1";
}

extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }
