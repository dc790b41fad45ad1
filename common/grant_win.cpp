/*
 * Turns a token into its stored text and back, using the system's data protection when it can be
 * bound and the obscured password form otherwise. Storing picks the form by what the system
 * offers, while reading goes by the stored text's first character. Both directions share one
 * binding, made on first use.
 */
#include <windows.h>
#include <wincrypt.h>

#include "common/dllbind.h"
#include "common/grant.h"
#include "common/password.h"

namespace {

using ProtectFn = BOOL(WINAPI*)(DATA_BLOB*, LPCWSTR, DATA_BLOB*, PVOID, CRYPTPROTECT_PROMPTSTRUCT*,
                                DWORD, DATA_BLOB*);
using UnprotectFn = BOOL(WINAPI*)(DATA_BLOB*, LPWSTR*, DATA_BLOB*, PVOID,
                                  CRYPTPROTECT_PROMPTSTRUCT*, DWORD, DATA_BLOB*);

// Bound once; both stay null on a system without data protection (the
// Windows 95 family, NT 4), which is no error.
struct DataProtection {
  bool tried = false;
  ProtectFn protect = nullptr;
  UnprotectFn unprotect = nullptr;
};
DataProtection dataProtection;

const DataProtection& bindDataProtection() {
  DataProtection& d = dataProtection;
  if (d.tried) return d;
  // Set before the attempt, so a system without the library is asked only once. The module is
  // never unloaded, since the kept pointers lead into it.
  d.tried = true;
  if (HMODULE module = loadLibraryQuietly("CRYPT32.DLL", nullptr)) {
    d.protect = reinterpret_cast<ProtectFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "CryptProtectData")));
    d.unprotect = reinterpret_cast<UnprotectFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "CryptUnprotectData")));
    // Both or neither: with only one function, a token could be protected and never read back.
    if (!d.protect || !d.unprotect) d.protect = nullptr, d.unprotect = nullptr;
  }
  return d;
}

// Frees what the system allocated for a blob.
struct LocalBlob {
  DATA_BLOB blob{};
  // The output is wiped before it is freed because after unprotecting it holds the plain token.
  // pbData stays null when nothing was allocated.
  ~LocalBlob() {
    if (blob.pbData) {
      SecureZeroMemory(blob.pbData, blob.cbData);
      LocalFree(blob.pbData);
    }
  }
};

}  // namespace

std::string storeGrant(std::string_view token, unsigned char mask) {
  if (token.empty() || token.size() > kMaxGrant) return {};
  const DataProtection& d = bindDataProtection();
  if (!d.protect) return encodeSecretText(token, mask);
  DATA_BLOB in{static_cast<DWORD>(token.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(token.data()))};
  LocalBlob out;
  // With prompts forbidden the call fails instead of showing a dialog. A failure yields an empty
  // text and does not fall back to the obscured form.
  if (!d.protect(&in, L"Tidbell", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                 &out.blob)) {
    return {};
  }
  return protectedGrantText(out.blob.pbData, out.blob.cbData);
}

bool readGrant(std::string_view stored, std::string& token, unsigned char mask) {
  token.clear();
  if (stored.empty()) return false;
  if (!grantIsProtected(stored)) {
    return decodeSecretText(stored, token, kMaxGrant, mask) && !token.empty();
  }
  std::vector<std::uint8_t> blob;
  const DataProtection& d = bindDataProtection();
  // Text in protected form can't be read on a system lacking the functions, and mask plays no part
  // in this form.
  if (!d.unprotect || !protectedGrantBlob(stored, blob)) return false;
  DATA_BLOB in{static_cast<DWORD>(blob.size()), blob.data()};
  LocalBlob out;
  if (!d.unprotect(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                   &out.blob)) {
    return false;
  }
  if (out.blob.cbData == 0 || out.blob.cbData > kMaxGrant) return false;
  // The copy is taken before out's destructor wipes the buffer.
  token.assign(reinterpret_cast<const char*>(out.blob.pbData), out.blob.cbData);
  return true;
}
