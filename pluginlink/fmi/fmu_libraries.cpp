/*
 * Opens libxml2 and libzip with dlopen on the first request and fills an FmuLibraries table with
 * the function pointers the FMU host calls. LoadFmuLibraries runs LoadBoth once through a
 * function-local static, so the outcome, success or failure, holds for the whole process and a
 * failed load is never retried. LoadBoth opens the XML library first, then the zip library,
 * resolves every symbol through Library::Find and finally looks up xmlFree. Only the first problem
 * met is kept in Loaded::error, and every later call hands back that same message.
 */
#include "fmu_libraries.h"

#include <dlfcn.h>

namespace {

// The result of the one load attempt: an empty error means every pointer in libraries was
// resolved.
struct Loaded {
    FmuLibraries libraries{};
    std::string error;
};

class Library {
  public:
    // RTLD_NOW makes unresolved dependencies fail here rather than at the first call, and
    // RTLD_LOCAL keeps the library's symbols from resolving other libraries' references; error_
    // refers to the caller's string.
    Library(const char* soname, std::string& error) : soname_(soname), error_(error) {
        handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            const char* why = dlerror();
            error_ = std::string("cannot load ") + soname + ": " + (why ? why : "unknown error");
        }
    }
    explicit operator bool() const { return handle_ != nullptr; }
    void* Symbol(const char* name) const { return dlsym(handle_, name); }

    template <class F>
    bool Find(const char* name, F& function) {
        function = reinterpret_cast<F>(Symbol(name));
        // Only the first missing symbol is named: a message already in error is left as it is.
        if (function == nullptr && error_.empty())
            error_ = std::string(soname_) + " has no " + name;
        return function != nullptr;
    }

  private:
    const char* soname_;
    std::string& error_;
    // No destructor calls dlclose, so the resolved pointers stay valid after this object goes out
    // of scope.
    void* handle_;  // kept loaded for the process
};

Loaded LoadBoth() {
    Loaded out;
    FmuLibraries& l = out.libraries;
    // When the XML library cannot be opened, the zip library is not tried at all.
    Library xml(ZAVO_LIBXML2_SONAME, out.error);
    if (!xml) return out;
    Library zip(ZAVO_LIBZIP_SONAME, out.error);
    if (!zip) return out;
// Stringises the symbol name and stores the result in the FmuLibraries field of the same name; &&
// stops at the first symbol not found.
#define ZAVO_FIND(library, name) library.Find(#name, l.name)
    const bool found =
        ZAVO_FIND(xml, xmlReaderForFile) && ZAVO_FIND(xml, xmlTextReaderRead) &&
        ZAVO_FIND(xml, xmlTextReaderNodeType) && ZAVO_FIND(xml, xmlTextReaderConstName) &&
        ZAVO_FIND(xml, xmlTextReaderDepth) && ZAVO_FIND(xml, xmlTextReaderGetAttribute) &&
        ZAVO_FIND(xml, xmlFreeTextReader) && ZAVO_FIND(zip, zip_open) &&
        ZAVO_FIND(zip, zip_discard) && ZAVO_FIND(zip, zip_strerror) &&
        ZAVO_FIND(zip, zip_error_init_with_code) && ZAVO_FIND(zip, zip_error_strerror) &&
        ZAVO_FIND(zip, zip_error_fini) && ZAVO_FIND(zip, zip_get_num_entries) &&
        ZAVO_FIND(zip, zip_stat_init) && ZAVO_FIND(zip, zip_stat_index) &&
        ZAVO_FIND(zip, zip_file_get_external_attributes) && ZAVO_FIND(zip, zip_fopen_index) &&
        ZAVO_FIND(zip, zip_fread) && ZAVO_FIND(zip, zip_file_strerror) &&
        ZAVO_FIND(zip, zip_fclose);
#undef ZAVO_FIND
    if (!found) return out;
    // xmlFree is a variable, or one per thread behind __xmlFree() in threaded builds.
    if (void* perThread = xml.Symbol("__xmlFree")) {
        // In the threaded case the symbol is a function returning the address of the per-thread
        // variable, which is then read.
        l.xmlFree = *reinterpret_cast<xmlFreeFunc* (*)()>(perThread)();
    } else if (void* variable = xml.Symbol("xmlFree")) {
        l.xmlFree = *static_cast<xmlFreeFunc*>(variable);
    }
    // Even with every other symbol found, a missing xmlFree makes the whole load fail.
    if (l.xmlFree == nullptr) out.error = ZAVO_LIBXML2_SONAME " has no xmlFree";
    return out;
}

}  // namespace

const FmuLibraries* LoadFmuLibraries(std::string& error) {
    // The static is initialised once, on the first call, with thread-safe initialisation from the
    // language.
    static const Loaded loaded = LoadBoth();
    if (!loaded.error.empty()) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.libraries;
}
