// Shared libraries opened when one of their functions is first called (see scripts/lazy-stubs):
// the libraries of the less common picture formats, PDF and colour profiles cost the program much
// of its start-up when they are loaded with it.
#pragma once
#include <cstdint>

// One library's stand-ins, as the generated assembly lays it out.
struct TLazyLibrary {
    const char* soname;
    const char* names; // the functions' names, each ended by a NUL
    void** table;      // where each stand-in jumps
    uint64_t count;
    void* handle; // once open
};

// Opens the library (the first time), fills its table and returns function `index`. Called by the
// stand-ins only; a library or function that cannot be found ends the program with a message (the
// package depends on these libraries).
extern "C" void* TessariaLazyResolve(TLazyLibrary* library, uint64_t index);

namespace tessaria {

// Whether a library whose file name begins with `namePrefix` ("libtiff.so") is loaded.
bool LibraryIsLoaded(const char* namePrefix);

// Opens a library with stand-ins before its functions are called, so that a missing or damaged
// library is an Error that names it ("the TIFF library libtiff.so.6 cannot be loaded: ...")
// rather than the end of the program. Nothing for a library linked as usual (nullptr).
void RequireLazyLibrary(TLazyLibrary* library, const char* what);

} // namespace tessaria

// The stand-ins' record of library `name` ("tiff" for libtiff), or nullptr where the library is
// linked as usual (the record is a weak reference then left unresolved).
#define TESSARIA_LAZY_LIBRARY(name)                                                                                    \
    extern "C" __attribute__((weak, visibility("hidden"))) TLazyLibrary tessaria_lazy_##name##_library
#define TESSARIA_REQUIRE_LIBRARY(name, what) ::tessaria::RequireLazyLibrary(&tessaria_lazy_##name##_library, what)
