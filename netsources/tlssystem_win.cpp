// SChannel engine. Validation is never left to the package (some
// implementations check nothing): it runs with manual validation and the
// certificate goes through the chain engine and the SSL policy here.
// Every call here is bound at run time, so the newer declarations (the
// credential form that reaches TLS 1.3, the cipher attributes) do not
// narrow the systems the program starts on.
#undef WINVER
#undef _WIN32_WINNT
// Gives the portable layer an engine that runs SChannel for one connection. makeSystemTlsEngine
// binds the two libraries and acquires one credential handle, both kept in a shared static object,
// then builds an engine with its own security context. The handshake must finish first, since it
// fetches the record sizes that encryption needs and the protocol, which must be TLS 1.2 or 1.3.
// The peer's certificate is then judged by the system's chain, the SSL policy and the program's
// own rules, their findings joined as bits. Engines use the shared table when destroyed, so they
// must go before releaseSystemTls.
#define WINVER 0x0A00
#define _WIN32_WINNT 0x0A00
#define SECURITY_WIN32
#define SCHANNEL_USE_BLACKLISTS
#include <windows.h>
#include <subauth.h>
#include <wincrypt.h>
#include <schannel.h>
#include <security.h>
#include <sspi.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/dllbind.h"
#include "netsources/tlscertnames.h"
#include "netsources/tlssystem.h"

namespace {

// Shared by the engines. sspi is set last, when both libraries are bound and the required table
// entries are present, so a non-null sspi stands for all of them. haveCredentials says whether
// credentials holds a handle to be freed.
struct SystemTls {
  bool tried = false;  // the libraries were looked for (once per run)
  LoadedLibrary secur32;
  LoadedLibrary crypt32;
  PSecurityFunctionTableA sspi = nullptr;
  PSecurityFunctionTableA(WINAPI* initSecurityInterface)() = nullptr;
  BOOL(WINAPI* getChain)(HCERTCHAINENGINE, PCCERT_CONTEXT, LPFILETIME, HCERTSTORE,
                         PCERT_CHAIN_PARA, DWORD, LPVOID, PCCERT_CHAIN_CONTEXT*) = nullptr;
  BOOL(WINAPI* verifyPolicy)(LPCSTR, PCCERT_CHAIN_CONTEXT, PCERT_CHAIN_POLICY_PARA,
                             PCERT_CHAIN_POLICY_STATUS) = nullptr;
  VOID(WINAPI* freeChain)(PCCERT_CHAIN_CONTEXT) = nullptr;
  BOOL(WINAPI* freeCertificate)(PCCERT_CONTEXT) = nullptr;
  bool haveCredentials = false;
  CredHandle credentials{};
};
SystemTls tls;

// A library or function missing is reported by the binder with the
// library's name; the caller then reports that TLS is not available.
bool bindLibraries() {
  // A failed first try is remembered too: later calls return false without loading anything until
  // releaseSystemTls clears tried.
  if (tls.tried) return tls.sspi != nullptr;
  tls.tried = true;
  const DllFunction securRows[] = {
      dllFunction("InitSecurityInterfaceA", tls.initSecurityInterface)};
  const DllFunction cryptRows[] = {
      dllFunction("CertGetCertificateChain", tls.getChain),
      dllFunction("CertVerifyCertificateChainPolicy", tls.verifyPolicy),
      dllFunction("CertFreeCertificateChain", tls.freeChain),
      dllFunction("CertFreeCertificateContext", tls.freeCertificate)};
  tls.secur32.reset(loadAndBind("SECUR32.DLL", securRows));
  if (!tls.secur32) return false;
  tls.crypt32.reset(loadAndBind("CRYPT32.DLL", cryptRows));
  if (!tls.crypt32) return false;
  PSecurityFunctionTableA table = tls.initSecurityInterface();
  // ApplyControlToken isn't among the entries required here; shutdown tests for it and goes
  // without the alert if it is absent.
  if (table == nullptr || table->AcquireCredentialsHandleA == nullptr ||
      table->InitializeSecurityContextA == nullptr || table->DecryptMessage == nullptr ||
      table->EncryptMessage == nullptr || table->QueryContextAttributesA == nullptr ||
      table->DeleteSecurityContext == nullptr || table->FreeContextBuffer == nullptr ||
      table->FreeCredentialsHandle == nullptr) {
    return false;
  }
  tls.sspi = table;
  return true;
}

// Manual validation leaves the server's certificate to checkCertificate, and the no-default flag
// keeps SChannel from picking a client certificate by itself.
constexpr DWORD kCredentialFlags =
    SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;

bool acquireWith(void* authData) {
  TimeStamp expiry{};
  char package[] = UNISP_NAME_A;
  const SECURITY_STATUS status = tls.sspi->AcquireCredentialsHandleA(
      nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, authData, nullptr, nullptr,
      &tls.credentials, &expiry);
  return status == SEC_E_OK;
}

// The system's own build number (GetVersionEx may report an older one).
DWORD systemBuild() {
  // Absent from the oldest systems, which have no TLS 1.3 either: no report.
  const HMODULE ntdll = GetModuleHandleA("NTDLL.DLL");
  const FARPROC found = ntdll ? GetProcAddress(ntdll, "RtlGetVersion") : nullptr;
  if (found == nullptr) return 0;
  const auto getVersion =
      reinterpret_cast<LONG(WINAPI*)(OSVERSIONINFOW*)>(reinterpret_cast<void*>(found));
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (getVersion(&info) != 0) return 0;
  // Systems before major version 10 count as 0 and so try the older credential form first. Build
  // 19045 also stays below the 20348 limit, while 22000 passes it.
  return info.dwMajorVersion >= 10 ? info.dwBuildNumber : 0;
}

bool acquireModern() {
  TLS_PARAMETERS parameters{};
  // This field lists what is switched off, so the two wanted bits are inverted: 0x800 and 0x2000
  // together give 0x2800, and the mask becomes 0xFFFFD7FF. acquireOlder fills a field with the
  // opposite sense.
  parameters.grbitDisabledProtocols =
      static_cast<DWORD>(~(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT));
  SCH_CREDENTIALS modern{};
  modern.dwVersion = SCH_CREDENTIALS_VERSION;
  modern.dwFlags = kCredentialFlags;
  modern.cTlsParameters = 1;
  modern.pTlsParameters = &parameters;
  return acquireWith(&modern);
}

bool acquireOlder() {
  SCHANNEL_CRED older{};
  older.dwVersion = SCHANNEL_CRED_VERSION;
  older.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
  older.dwFlags = kCredentialFlags;
  return acquireWith(&older);
}

// TLS 1.2 at least, 1.3 where the system has it. Only systems with TLS 1.3
// (build 20348 on) take the newer credential form, which reaches it; others
// get the older form with TLS 1.2 named explicitly, never the package's
// defaults (which may include SSL 3 and TLS 1.0; some implementations accept
// the newer form but ignore its protocol limits). The protocol is checked
// again after every handshake.
bool acquireCredentials() {
  if (tls.haveCredentials) return true;
  const bool modernFirst = systemBuild() >= 20348;
  // The second form is tried when the first is refused. The || stops at a success, so at most one
  // handle is stored and has to be freed.
  tls.haveCredentials = modernFirst ? (acquireModern() || acquireOlder())
                                    : (acquireOlder() || acquireModern());
  return tls.haveCredentials;
}

// ISC_REQ_ALLOCATE_MEMORY makes the package allocate the output tokens, which is why handshake and
// shutdown give them back with FreeContextBuffer. ISC_REQ_USE_SUPPLIED_CREDS stops it from finding
// a client certificate itself, which is what the second attempt in handshake deals with.
constexpr ULONG kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY |
                                ISC_REQ_STREAM | ISC_REQ_USE_SUPPLIED_CREDS;

std::string narrow(const WCHAR* text) {
  char buffer[128];
  // The length of -1 converts the terminator as well, so buffer is a complete string when n is
  // above 0. A name too long for 128 bytes gives 0 and so an empty result.
  const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
  return n > 0 ? std::string(buffer) : std::string();
}

// The order of use is handshake until it returns Ok, then the other calls; sizes_ and protocol_
// are filled by established at that point. A renegotiation calls handshake again on the same
// context_.
class SchannelEngine final : public TlsEngine {
 public:
  explicit SchannelEngine(const char* host) : host_(host ? host : "") {}
  ~SchannelEngine() override {
    if (haveContext_) tls.sspi->DeleteSecurityContext(&context_);
  }

  TlsStep handshake(std::uint8_t* in, std::size_t len, std::size_t& consumed,
                    std::vector<std::uint8_t>& out) override {
    consumed = 0;
    if (!haveContext_ && len != 0) return TlsStep::Failed;
    if (!couldBeTlsRecords(in, len)) return TlsStep::Failed;
    SecBuffer inBuffers[2] = {};
    SecBuffer outBuffer{};
    SECURITY_STATUS status = SEC_E_INTERNAL_ERROR;
    // A server asking for a client certificate gets none: asked again, the
    // package goes on without one.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // Set up anew for each attempt, because the package writes types and sizes back into these
      // buffers.
      inBuffers[0] = {static_cast<unsigned long>(len), SECBUFFER_TOKEN, in};
      inBuffers[1] = {0, SECBUFFER_EMPTY, nullptr};
      SecBufferDesc inDesc{SECBUFFER_VERSION, 2, inBuffers};
      outBuffer = {0, SECBUFFER_TOKEN, nullptr};
      SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &outBuffer};
      ULONG attributes = 0;
      TimeStamp expiry{};
      // The first call passes no context and no input and lets the package create context_; later
      // calls pass it as both the old and the new context.
      status = tls.sspi->InitializeSecurityContextA(
          &tls.credentials, haveContext_ ? &context_ : nullptr, host_.data(), kContextFlags, 0,
          0, haveContext_ ? &inDesc : nullptr, 0, &context_, &outDesc, &attributes, &expiry);
      // The second attempt offers the same input again. If it gets the same answer, the loop ends
      // and the status check below returns Failed.
      if (status != SEC_I_INCOMPLETE_CREDENTIALS) break;
      if (outBuffer.pvBuffer != nullptr) tls.sspi->FreeContextBuffer(outBuffer.pvBuffer);
      outBuffer.pvBuffer = nullptr;
    }
    if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED) haveContext_ = true;
    // Copied before the status is judged, so an alert made by a failing step still reaches out.
    if (outBuffer.pvBuffer != nullptr) {
      const auto* token = static_cast<const std::uint8_t*>(outBuffer.pvBuffer);
      out.insert(out.end(), token, token + outBuffer.cbBuffer);
      tls.sspi->FreeContextBuffer(outBuffer.pvBuffer);
    }
    // consumed is still 0 here, so the caller keeps the partial record and offers it again with
    // more bytes behind it.
    if (status == SEC_E_INCOMPLETE_MESSAGE) return TlsStep::Incomplete;
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) return TlsStep::Failed;
    // The package turns the second buffer into SECBUFFER_EXTRA when bytes are left over. Of 300
    // bytes with 40 extra, 260 are consumed and the caller keeps the last 40.
    const std::size_t extra =
        inBuffers[1].BufferType == SECBUFFER_EXTRA ? inBuffers[1].cbBuffer : 0;
    consumed = extra < len ? len - extra : 0;
    if (status == SEC_I_CONTINUE_NEEDED) return TlsStep::Continue;
    return established() ? TlsStep::Ok : TlsStep::Failed;
  }

  TlsStep decrypt(std::uint8_t* in, std::size_t len, std::size_t& consumed,
                  std::vector<std::uint8_t>& plain) override {
    consumed = 0;
    // DecryptMessage works in place and wants four buffers for a stream: the input and three empty
    // ones, which it may turn into header, data, trailer and extra. The plain bytes then lie
    // inside in, so they are copied before the caller drops that part. The loop below goes by
    // type, not by position.
    SecBuffer buffers[4] = {};
    buffers[0].BufferType = SECBUFFER_DATA;
    buffers[0].cbBuffer = static_cast<unsigned long>(len);
    buffers[0].pvBuffer = in;
    for (int i = 1; i < 4; ++i) buffers[i].BufferType = SECBUFFER_EMPTY;
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = tls.sspi->DecryptMessage(&context_, &desc, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) return TlsStep::Incomplete;
    if (status == SEC_I_CONTEXT_EXPIRED) return TlsStep::Closed;
    if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) return TlsStep::Failed;
    std::size_t extra = 0;
    for (const SecBuffer& buffer : buffers) {
      if (buffer.BufferType == SECBUFFER_DATA && buffer.pvBuffer && status == SEC_E_OK) {
        const auto* data = static_cast<const std::uint8_t*>(buffer.pvBuffer);
        plain.insert(plain.end(), data, data + buffer.cbBuffer);
      } else if (buffer.BufferType == SECBUFFER_EXTRA) {
        extra = buffer.cbBuffer;
      }
    }
    consumed = extra < len ? len - extra : 0;
    // After Renegotiate the extra bytes are the messages that handshake must get next. SChannel
    // also uses this status for TLS 1.3 messages that follow the handshake, so it can come without
    // a real renegotiation.
    return status == SEC_I_RENEGOTIATE ? TlsStep::Renegotiate : TlsStep::Ok;
  }

  bool encrypt(const std::uint8_t* data, std::size_t len,
               std::vector<std::uint8_t>& out) override {
    if (len > sizes_.cbMaximumMessage) return false;
    const std::size_t start = out.size();
    // Header, data and trailer lie one after the other, so the record can be sent as it is. record
    // is taken after the resize, which may move the storage.
    out.resize(start + sizes_.cbHeader + len + sizes_.cbTrailer);
    std::uint8_t* record = out.data() + start;
    std::memcpy(record + sizes_.cbHeader, data, len);
    SecBuffer buffers[4] = {};
    buffers[0] = {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, record};
    buffers[1] = {static_cast<unsigned long>(len), SECBUFFER_DATA, record + sizes_.cbHeader};
    buffers[2] = {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, record + sizes_.cbHeader + len};
    buffers[3] = {0, SECBUFFER_EMPTY, nullptr};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    if (tls.sspi->EncryptMessage(&context_, 0, &desc, 0) != SEC_E_OK) {
      // Takes the unfinished record out again, so what was queued before stays as it was.
      out.resize(start);
      return false;
    }
    // The trailer may come back shorter than the room kept for it. With 13, 100 and 16 bytes, 129
    // are reserved; a trailer of 10 cuts that to 123.
    out.resize(start + buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
    return true;
  }

  std::size_t maxChunk() override { return sizes_.cbMaximumMessage; }

  void shutdown(std::vector<std::uint8_t>& out) override {
    if (!haveContext_ || tls.sspi->ApplyControlToken == nullptr) return;
    // Closing takes two steps: the control token marks the context for shutdown, and the next
    // InitializeSecurityContextA call produces the alert. A failure in either leaves out
    // unchanged.
    DWORD token = SCHANNEL_SHUTDOWN;
    SecBuffer tokenBuffer{sizeof token, SECBUFFER_TOKEN, &token};
    SecBufferDesc tokenDesc{SECBUFFER_VERSION, 1, &tokenBuffer};
    if (tls.sspi->ApplyControlToken(&context_, &tokenDesc) != SEC_E_OK) return;
    SecBuffer outBuffer{};
    outBuffer.BufferType = SECBUFFER_TOKEN;
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &outBuffer};
    ULONG attributes = 0;
    TimeStamp expiry{};
    const SECURITY_STATUS status = tls.sspi->InitializeSecurityContextA(
        &tls.credentials, &context_, host_.data(), kContextFlags, 0, 0, nullptr, 0, &context_,
        &outDesc, &attributes, &expiry);
    if (outBuffer.pvBuffer != nullptr) {
      if (status == SEC_E_OK || status == SEC_I_CONTEXT_EXPIRED) {
        const auto* alert = static_cast<const std::uint8_t*>(outBuffer.pvBuffer);
        out.insert(out.end(), alert, alert + outBuffer.cbBuffer);
      }
      tls.sspi->FreeContextBuffer(outBuffer.pvBuffer);
    }
  }

  std::uint32_t peerCertificate(std::vector<std::uint8_t>& encoded) override {
    encoded.clear();
    PCCERT_CONTEXT certificate = nullptr;
    if (tls.sspi->QueryContextAttributesA(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT,
                                          &certificate) != SEC_E_OK ||
        certificate == nullptr) {
      return CertMissing;
    }
    encoded.assign(certificate->pbCertEncoded,
                   certificate->pbCertEncoded + certificate->cbCertEncoded);
    const std::uint32_t problems = checkCertificate(certificate);
    // The query hands over a reference that must be released here, after checkCertificate has used
    // the certificate and its store.
    tls.freeCertificate(certificate);
    return problems;
  }

  std::string protocolName() override {
    switch (protocol_) {
      case SP_PROT_TLS1_2_CLIENT: return "TLS1.2";
      case SP_PROT_TLS1_3_CLIENT: return "TLS1.3";
      default: return "unknown";
    }
  }

  std::string cipherName() override {
    SecPkgContext_CipherInfo info{};
    info.dwVersion = SECPKGCONTEXT_CIPHERINFO_V1;
    if (tls.sspi->QueryContextAttributesA(&context_, SECPKG_ATTR_CIPHER_INFO, &info) ==
            SEC_E_OK &&
        info.szCipherSuite[0] != 0) {
      const std::string suite = narrow(info.szCipherSuite);
      // Some packages fill in part of the name only ("..._<unknown>").
      if (!suite.empty() && suite.find_first_of("<> ") == std::string::npos) return suite;
    }
    SecPkgContext_ConnectionInfo connection{};
    if (tls.sspi->QueryContextAttributesA(&context_, SECPKG_ATTR_CONNECTION_INFO, &connection) !=
        SEC_E_OK) {
      return "unknown";
    }
    // The fallback joins algorithm and key strength, such as AES256, which is why both AES sizes
    // share one name. An algorithm not listed gives a form like cipher128.
    const char* name = "cipher";
    switch (connection.aiCipher) {
      case CALG_AES_128: name = "AES"; break;
      case CALG_AES_256: name = "AES"; break;
      case CALG_3DES: name = "3DES"; break;
      case CALG_RC4: name = "RC4"; break;
      default: break;
    }
    return std::string(name) + std::to_string(connection.dwCipherStrength);
  }

 private:
  // After SEC_E_OK: the record sizes, and a protocol of at least TLS 1.2
  // whatever the credentials were granted.
  bool established() {
    // Read again after each finished handshake. A maximum of 0 is refused, as no record could then
    // carry data.
    if (tls.sspi->QueryContextAttributesA(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes_) !=
            SEC_E_OK ||
        sizes_.cbMaximumMessage == 0) {
      return false;
    }
    SecPkgContext_ConnectionInfo connection{};
    if (tls.sspi->QueryContextAttributesA(&context_, SECPKG_ATTR_CONNECTION_INFO, &connection) !=
        SEC_E_OK) {
      return false;
    }
    protocol_ = connection.dwProtocol;
    return protocol_ == SP_PROT_TLS1_2_CLIENT || protocol_ == SP_PROT_TLS1_3_CLIENT;
  }

  // The leaf as the server sent it, then every certificate of the chains
  // the system built above it.
  std::uint32_t ownChecks(PCCERT_CONTEXT certificate, PCCERT_CHAIN_CONTEXT chain) {
    std::vector<CertBytes> certificates;
    certificates.emplace_back(certificate->pbCertEncoded, certificate->cbCertEncoded);
    for (DWORD i = 0; i < chain->cChain; ++i) {
      const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[i];
      for (DWORD j = 0; j < simple->cElement; ++j) {
        const CERT_CONTEXT* element = simple->rgpElement[j]->pCertContext;
        // The leaf was added above as the first entry; the system's copy would list it twice. A
        // chain of leaf, intermediate and root gives three entries in that order.
        if (i == 0 && j == 0) continue;  // the leaf
        certificates.emplace_back(element->pbCertEncoded, element->cbCertEncoded);
      }
    }
    return chainProblems(certificates, host_);
  }

  std::uint32_t checkCertificate(PCCERT_CONTEXT certificate) {
    static char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
    LPSTR usages[] = {serverAuth};
    CERT_CHAIN_PARA chainPara{};
    chainPara.cbSize = sizeof chainPara;
    chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
    chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // The certificate's own store holds what the server sent with it, so intermediates the system
    // lacks can be found there. The null engine and time mean the default engine and the current
    // time.
    if (!tls.getChain(nullptr, certificate, nullptr, certificate->hCertStore, &chainPara, 0,
                      nullptr, &chain) ||
        chain == nullptr) {
      return CertInvalid;
    }
    std::uint32_t problems = 0;
    const DWORD status = chain->TrustStatus.dwErrorStatus;
    if (status & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) {
      problems |= CertUnknownIssuer;
    }
    if (status & CERT_TRUST_IS_NOT_TIME_VALID) problems |= CertExpired;
    if (status & CERT_TRUST_IS_REVOKED) problems |= CertRevoked;
    if (status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) problems |= CertWrongUsage;
    const DWORD known = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN |
                        CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_REVOKED |
                        CERT_TRUST_IS_NOT_VALID_FOR_USAGE;
    // Status 0x21 is an untrusted root with a time error: it sets CertUnknownIssuer and
    // CertExpired and leaves nothing over here. An added 0x8, a bad signature, lies outside known
    // and sets CertInvalid.
    if (status & ~known) problems |= CertInvalid;

    // The system's SSL policy, without the host name: the name, the usage of
    // every certificate and the leaf's basic constraints are judged by the
    // program's own rules (some implementations match names loosely and
    // check the usage of the leaf only).
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA extra{};
    extra.cbSize = sizeof extra;
    extra.dwAuthType = AUTHTYPE_SERVER;
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &extra;
    CERT_CHAIN_POLICY_STATUS verdict{};
    verdict.cbSize = sizeof verdict;
    // The call succeeds also when the check fails: the verdict is in dwError.
    if (!tls.verifyPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &verdict)) {
      problems |= CertInvalid;
    } else {
      // The CERT_E_ codes are signed HRESULTs, so both sides are cast to DWORD to compare. An
      // error the chain status showed already sets the same bit again, and a code not listed
      // counts as CertInvalid, not as a pass.
      switch (static_cast<DWORD>(verdict.dwError)) {
        case 0: break;
        case static_cast<DWORD>(CERT_E_EXPIRED): problems |= CertExpired; break;
        case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
        case static_cast<DWORD>(CERT_E_CHAINING): problems |= CertUnknownIssuer; break;
        case static_cast<DWORD>(CERT_E_REVOKED): problems |= CertRevoked; break;
        case static_cast<DWORD>(CERT_E_WRONG_USAGE): problems |= CertWrongUsage; break;
        default: problems |= CertInvalid; break;
      }
    }
    problems |= ownChecks(certificate, chain);
    // Freed last, since ownChecks reads the chain's elements.
    tls.freeChain(chain);
    return problems;
  }

  std::string host_;
  CtxtHandle context_{};
  // Set once the package has accepted a step; until then context_ holds nothing to continue or
  // delete.
  bool haveContext_ = false;
  SecPkgContext_StreamSizes sizes_{};
  DWORD protocol_ = 0;
};

}  // namespace

std::unique_ptr<TlsEngine> makeSystemTlsEngine(const char* host) {
  if (!bindLibraries() || !acquireCredentials()) return nullptr;
  return std::make_unique<SchannelEngine>(host);
}

void releaseSystemTls() {
  // The credentials go back through the table, so this must happen before sspi is cleared and
  // SECUR32.DLL is let go. Clearing tried lets a later makeSystemTlsEngine bind everything again.
  if (tls.haveCredentials) tls.sspi->FreeCredentialsHandle(&tls.credentials);
  tls.haveCredentials = false;
  tls.sspi = nullptr;
  tls.secur32.reset();
  tls.crypt32.reset();
  tls.tried = false;
}
