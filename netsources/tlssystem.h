#pragma once
// The system's TLS engine: SChannel through SSPI (SECUR32.DLL) with the
// certificate checks made here through the chain engine of CRYPT32.DLL, both
// loaded at the first use and kept until releaseSystemTls.
#include <memory>

#include "netsources/tlsstream.h"

// An engine for one connection to host (its name goes out as the server name
// and is the name the certificate must carry). Null when the system has no
// usable TLS (a library or function missing, or no TLS 1.2 credentials):
// the caller reports TlsFailure::NotAvailable.
std::unique_ptr<TlsEngine> makeSystemTlsEngine(const char* host);

// At exit: the shared credentials freed and both libraries unloaded.
void releaseSystemTls();
