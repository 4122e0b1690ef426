// Linked into every program of a build with the address sanitizer: the leak reports it leaves
// out. Fontconfig (under the figure export's text layout) keeps its configuration and caches for
// the life of the process and never frees them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
