// fontconfig keeps its configuration for the process's life; Qt's offscreen platform loads it.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
