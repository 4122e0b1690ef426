// The shared library the linked stand-in engine needs, as llama.cpp's libraries need OpenMP and
// OpenSSL from the system: built with a version name (libfakeggml.so.0) that only a link of the
// release archive gives the file.

#include <omp.h>
#include <openssl/crypto.h>

extern "C" int fake_engine_library_ready() { return omp_get_max_threads() > 0 && OpenSSL_version_num() != 0 ? 1 : 0; }
