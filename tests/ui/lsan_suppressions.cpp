// Leaks of the system's font library, which keeps caches for the life of the
// process; not the program's.

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
