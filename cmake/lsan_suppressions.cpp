// Linked into every program of a build with the address sanitizer: the leak reports it leaves
// out. Each library named keeps memory for the life of the process and never frees it at exit:
// fontconfig (under the figure export's text layout) its configuration and caches, and in the
// desktop window, the web view's JavaScript engine its heap and D-Bus its connection to the bus.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:libdbus-1.so\n";
}
