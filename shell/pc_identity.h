// The PC identity: 40 characters kept in the registry as "PCID2": the MD5 (32 lower-case hex
// digits) of the primary network adapter's address, then the 8-digit sum of its four 8-digit
// groups. 40 zeros when the PC has no adapter.
#pragma once
#include <windows.h>
#include <iphlpapi.h>

#include <functional>
#include <string>

// Loads or creates the identity; true when it was created now.
bool LoadPcIdentity();
// A copy of the identity text (40 zeros until loaded or without a network adapter).
std::string PcIdentity();

// The same with the adapter address supplied by the caller ("" when there is no adapter).
bool LoadPcIdentityWith(const std::function<std::string()>& primaryAddress);

// Pure pieces, exposed for tests.
namespace pcid {

extern const char kNoAdapter[];  // 40 zeros

// "001a2b3c4d5e" for the address 00-1A-2B-3C-4D-5E (its first six bytes).
std::string AddressText(const BYTE* address);
// MD5 hex of the address text followed by "%08x" of the wrap-around sum of its four groups.
std::string IdentityFromAddress(const std::string& addressText);

// The adapter the identity comes from: the first wireless one (type 71), or the first for
// which `isWiredPci(adapterName)` holds, else the first of the list; null for an empty list.
const IP_ADAPTER_INFO* ChoosePrimaryAdapter(const IP_ADAPTER_INFO* list,
                                            const std::function<bool(const char*)>& isWiredPci);

// The address text of this PC's primary adapter, or "" when there is none.
std::string PrimaryAdapterAddress();

}  // namespace pcid
