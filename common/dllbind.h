#pragma once
// Binding an outside library at run time, the one way every binder does it:
// the library is loaded by file name with the system's box for a missing
// file switched off (the previous error mode is put back), its functions are
// looked up by name in the table's order, and a failure is reported with the
// library's file name: "Unable to load %s" or "Missing function in %s".
// Windows tree only.
#include <windows.h>

#include <span>

// One row of a binding table: the export's name and where its address goes.
struct DllFunction {
  const char* name;
  void* slot;                                   // address of a function pointer
  void (*store)(void* slot, FARPROC address);  // writes it with its own type
};

// The row for a function pointer of any type:
//   dllFunction("doSetup", doSetup)
template <class Function>
DllFunction dllFunction(const char* name, Function*& pointer) {
  return {name, &pointer, [](void* slot, FARPROC address) {
            *static_cast<Function**>(slot) =
                reinterpret_cast<Function*>(reinterpret_cast<void*>(address));
          }};
}

// LoadLibrary with the missing-file box suppressed; null on failure, after
// reporting loadFailure (a format with one %s for the file name; Notes has
// its own wording; null: no report, for a library whose absence is normal).
HMODULE loadLibraryQuietly(const char* fileName, const char* loadFailure = "Unable to load %s");

// Looks every row up; all or nothing: on a missing name every slot is null
// again, "Missing function in <fileName>" is reported and false returned.
bool bindFunctions(HMODULE module, std::span<const DllFunction> rows, const char* fileName);

// Both: the loaded library with every row bound, or null after the report
// (the library is unloaded again when a function is missing).
HMODULE loadAndBind(const char* fileName, std::span<const DllFunction> rows,
                    const char* loadFailure = "Unable to load %s");

// Reports `format` with the file name put in for its %s.
void reportForLibrary(const char* format, const char* fileName);

// Owns a loaded library for its lifetime (the setup library per call).
class LoadedLibrary {
 public:
  explicit LoadedLibrary(HMODULE module = nullptr) : module_(module) {}
  ~LoadedLibrary() { reset(); }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  HMODULE get() const { return module_; }
  explicit operator bool() const { return module_ != nullptr; }
  void reset(HMODULE module = nullptr) {
    if (module_) FreeLibrary(module_);
    module_ = module;
  }

 private:
  HMODULE module_;
};
