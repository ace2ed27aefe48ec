// The phones the user moved to Wi-Fi, kept in "<data folder>\phones.json" so that they are
// connected again at every start:
//
//   {"phones": [{"serialno": "R58M12ABCDE", "model": "SM-G973F", "address": "192.168.1.23"}]}
//
// Everything in the file came from a phone once: it is checked again when read, and a phone that
// fails a check is left out (the file as a whole is ignored when it is not this shape).
#pragma once
#include <string>
#include <vector>

struct RememberedPhone {
    std::string serialno;  // ro.serialno: letters, digits and . _ - :, at most 64
    std::string model;     // ro.product.model as the phone gave it, printable, at most 100 bytes
    std::string address;   // its Wi-Fi address, a usable IPv4 address (phone_address::IsUsableIpv4)
};

namespace remembered_phones {

constexpr size_t kMaxFileBytes = 64 * 1024;
constexpr size_t kMaxPhones = 32;

bool IsValidSerialno(const std::string& text);
bool IsValidModel(const std::string& text);

// The phones of the file's text; false (with `*why`) when it is not such a file. Phones that fail
// a check are left out and named in `*skipped`, the file's other phones kept.
bool Parse(const std::string& text, std::vector<RememberedPhone>* phones, std::string* why,
           std::vector<std::string>* skipped);
std::string Format(const std::vector<RememberedPhone>& phones);

// The file itself: Load never fails (a missing file is no phones; a bad, unreadable or too large
// one is logged and counts as none); Save writes atomically, for the user alone, and logs a
// failure.
std::vector<RememberedPhone> Load(const std::wstring& path);
bool Save(const std::wstring& path, const std::vector<RememberedPhone>& phones);

}  // namespace remembered_phones
