// The other half of the stand-in functions that scripts/lazy-stubs writes for a shared library:
// the first call of any of them opens the library and fills its table.
#include "common/LazyLibrary.h"

#include "common/Error.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex& Lock()
{
    static std::mutex m;
    return m;
}

[[noreturn]] void Fail(const char* what, const char* name, const char* detail)
{
    std::fprintf(stderr, "Tessaria: %s %s: %s\n", what, name, detail ? detail : "unknown reason");
    std::abort();
}

// Opens the library and fills its table; the lock is held. False (with dlerror's text in
// `problem`) when it cannot be loaded.
bool OpenLocked(TLazyLibrary* library, std::string& problem)
{
    if (library->handle)
        return true;
    void* handle = dlopen(library->soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        problem = why ? why : "unknown reason";
        return false;
    }
    // Every function at once, so that no later first call comes back here; one the library
    // lacks (an older version at run time) keeps its thunk and is reported if it is called.
    const char* name = library->names;
    for (uint64_t i = 0; i < library->count; ++i, name += std::strlen(name) + 1)
        if (void* f = dlsym(handle, name))
            __atomic_store_n(&library->table[i], f, __ATOMIC_RELEASE);
    __atomic_store_n(&library->handle, handle, __ATOMIC_RELEASE);
    return true;
}

} // namespace

extern "C" void* TessariaLazyResolve(TLazyLibrary* library, uint64_t index)
{
    std::lock_guard lock(Lock());
    if (std::string problem; !OpenLocked(library, problem))
        Fail("cannot load the library", library->soname, problem.c_str());
    const char* name = library->names;
    for (uint64_t i = 0; i < index; ++i)
        name += std::strlen(name) + 1;
    void* f = dlsym(library->handle, name);
    if (!f)
        Fail("a function is missing from", library->soname, name);
    return f;
}

namespace tessaria {

void RequireLazyLibrary(TLazyLibrary* library, const char* what)
{
    if (!library || __atomic_load_n(&library->handle, __ATOMIC_ACQUIRE))
        return;
    std::string problem;
    {
        std::lock_guard lock(Lock());
        if (OpenLocked(library, problem))
            return;
    }
    throw Error(std::string("The ") + what + " library " + library->soname +
                " cannot be loaded, so this cannot be done (" + problem +
                "). Reinstalling the program's package brings it back.");
}

bool LibraryIsLoaded(const char* namePrefix)
{
    struct TSearch {
        const char* prefix;
        bool found;
    } search{namePrefix, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<TSearch*>(data);
            const char* path = info->dlpi_name ? info->dlpi_name : "";
            const char* slash = std::strrchr(path, '/');
            const char* name = slash ? slash + 1 : path;
            if (std::strncmp(name, s->prefix, std::strlen(s->prefix)) == 0)
                s->found = true;
            return s->found ? 1 : 0;
        },
        &search);
    return search.found;
}

} // namespace tessaria
