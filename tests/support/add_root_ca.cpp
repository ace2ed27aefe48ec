// Adds a certificate authority to this Wine prefix's machine-wide "Root" store, so that WinINet
// trusts servers whose certificates it signed. For the tests' own authority only.
//   add_root_ca.exe CA.pem
// Exit code 0 when the authority is in the store afterwards.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        fwprintf(stderr, L"usage: add_root_ca.exe CA.pem\n");
        return 2;
    }
    HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fwprintf(stderr, L"cannot open %ls: error %lu\n", argv[1], GetLastError());
        return 1;
    }
    // Reads at most 64 KiB in one call; a read that fills the whole buffer counts as too large,
    // since the file may go on past it.
    std::string pem(64 * 1024, '\0');
    DWORD n = 0;
    BOOL read = ReadFile(file, pem.data(), (DWORD)pem.size(), &n, nullptr);
    CloseHandle(file);
    if (!read || n == 0 || n == pem.size()) {
        fwprintf(stderr, L"%ls is empty or too large\n", argv[1]);
        return 1;
    }
    pem.resize(n);
    DWORD size = 0;
    // This first call, with a null buffer, only asks for the decoded size; the second call fills
    // der with the DER bytes.
    if (!CryptStringToBinaryA(pem.c_str(), (DWORD)pem.size(), CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
        fwprintf(stderr, L"%ls holds no PEM certificate\n", argv[1]);
        return 1;
    }
    std::vector<BYTE> der(size);
    CryptStringToBinaryA(pem.c_str(), (DWORD)pem.size(), CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr);
    // CERT_SYSTEM_STORE_LOCAL_MACHINE opens the machine-wide store, not the current user's.
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (!store) {
        fwprintf(stderr, L"cannot open the Root store: error %lu\n", GetLastError());
        return 1;
    }
    // CERT_STORE_ADD_REPLACE_EXISTING lets a repeated run succeed instead of failing on a
    // certificate already in the store.
    BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                                  CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    // Read before CertCloseStore so the close cannot overwrite the error of the add.
    DWORD err = GetLastError();
    CertCloseStore(store, 0);
    if (!added) {
        fwprintf(stderr, L"cannot add %ls to the Root store: error %lu\n", argv[1], err);
        return 1;
    }
    wprintf(L"added %ls to the Root store\n", argv[1]);
    return 0;
}
