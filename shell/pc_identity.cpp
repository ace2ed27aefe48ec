/*
 * Derives a 40-character PC identity from one network adapter's hardware address and keeps it in
 * the registry and in a process-wide cache. PrimaryAdapterAddress lists the adapters, picks one
 * with ChoosePrimaryAdapter and the IsWiredPci registry probe, and formats its address with
 * AddressText. IdentityFromAddress then hashes that text. LoadPcIdentityWith prefers a stored
 * value over a new one and publishes the result under identityLock, which PcIdentity also takes
 * for its copy.
 */
#include "shell/pc_identity.h"

#include <mutex>
#include <vector>

#include "base/md5.h"
#include "base/strings.h"
#include "base/reg_key.h"

namespace pcid {

const char kNoAdapter[] = "0000000000000000000000000000000000000000";

std::string AddressText(const BYTE* a) {
    return str::FormatA("%02x%02x%02x%02x%02x%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
}

std::string IdentityFromAddress(const std::string& addressText) {
    std::string hex = Md5Hex(addressText.data(), addressText.size());
    if (hex.size() != 32) return kNoAdapter;  // no MD5 on this system
    uint32_t sum = 0;
    // Sums the four 8-digit groups modulo 2^32: the groups 80000000, 80000000, 00000001 and
    // 00000002 give 00000003.
    for (int i = 0; i < 4; i++) sum += (uint32_t)strtoul(hex.substr(i * 8, 8).c_str(), nullptr, 16);
    return hex + str::FormatA("%08x", sum);
}

const IP_ADAPTER_INFO* ChoosePrimaryAdapter(const IP_ADAPTER_INFO* list,
                                            const std::function<bool(const char*)>& isWiredPci) {
    for (const IP_ADAPTER_INFO* a = list; a; a = a->Next) {
        if (a->Type == IF_TYPE_IEEE80211) return a;  // 71: wireless LAN
        if (isWiredPci(a->AdapterName)) return a;
    }
    // With no wireless or wired PCI match the first adapter is taken, and an empty list gives
    // null.
    return list;
}

// A wired card on the PCI bus: its connection key says "PCI..." and its medium is plain LAN.
static bool IsWiredPci(const char* adapterName) {
    std::wstring path = str::Format(
        L"System\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\%ls\\Connection",
        str::AnsiToWide(adapterName).c_str());
    RegKey key(HKEY_LOCAL_MACHINE, path, KEY_READ);
    if (!key.IsOpen()) return false;
    std::wstring pnp;
    if (key.ReadString(L"PnpInstanceID", pnp) != ERROR_SUCCESS || !str::StartsWith(pnp, L"PCI")) return false;
    DWORD subType = 0;
    // A PCI card without a MediaSubType value counts as wired; otherwise only the values 0 and 2
    // do.
    if (key.ReadDword(L"MediaSubType", subType) != ERROR_SUCCESS) return true;
    return subType == 0 || subType == 2;
}

std::string PrimaryAdapterAddress() {
    // Room for 16 adapter records; a longer list counts as none.
    std::vector<IP_ADAPTER_INFO> buf(16);
    ULONG size = (ULONG)(buf.size() * sizeof(IP_ADAPTER_INFO));
    // Any failure, including a list too long for the 16 records, yields the empty text that
    // callers treat as no adapter.
    if (GetAdaptersInfo(buf.data(), &size) != ERROR_SUCCESS) return {};
    const IP_ADAPTER_INFO* chosen = ChoosePrimaryAdapter(buf.data(), IsWiredPci);
    return chosen ? AddressText(chosen->Address) : std::string();
}

}  // namespace pcid

static std::mutex identityLock;
static std::string identity = pcid::kNoAdapter;

bool LoadPcIdentityWith(const std::function<std::string()>& primaryAddress) {
    RegKey key(HKEY_CURRENT_USER, kProductKeyPath, KEY_READ | KEY_WRITE);
    std::wstring stored = key.StringOrEmpty(L"PCID2");
    std::string id;
    bool created = false;
    // A stored value is used without checks and is never rewritten.
    if (!stored.empty()) {
        id = str::WideToUtf8(stored);
    } else {
        std::string address = primaryAddress();
        id = address.empty() ? pcid::kNoAdapter : pcid::IdentityFromAddress(address);
        // 40 zeros (no adapter, or no MD5) are not stored: a later start creates the real one.
        if (id != pcid::kNoAdapter) {
            created = true;
            key.WriteString(L"PCID2", str::Utf8ToWide(id));  // a failure only means "again next time"
            key.DeleteValue(L"PCID");
        }
    }
    // Only the cache write is locked; the registry work and the address callback run outside the
    // lock.
    std::lock_guard<std::mutex> hold(identityLock);
    identity = id;
    return created;
}

bool LoadPcIdentity() { return LoadPcIdentityWith(pcid::PrimaryAdapterAddress); }

std::string PcIdentity() {
    std::lock_guard<std::mutex> hold(identityLock);
    return identity;
}
