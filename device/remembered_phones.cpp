/*
 * Keeps the phones the program remembers in a JSON file, each with a serial number, an optional
 * model and an IPv4 address. Load reads the file within a size cap and hands it to Parse, which
 * checks every entry and drops each one that fails. Save writes Format's text atomically. Any
 * failure while loading gives the caller an empty or shorter list rather than an error.
 */
#include "device/remembered_phones.h"

#include <windows.h>

#include <json/json.h>

#include <memory>

#include "base/log.h"
#include "base/private_file.h"
#include "base/strings.h"
#include "device/phone_address.h"

namespace remembered_phones {

bool IsValidSerialno(const std::string& text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                  c == '-' || c == ':';
        if (!ok) return false;
    }
    return true;
}

// An empty model is allowed. Control characters and text whose wide form holds U+FFFD are refused.
bool IsValidModel(const std::string& text) {
    if (text.size() > 100) return false;
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    return str::Utf8ToWide(text).find(L'\xFFFD') == std::wstring::npos;
}

bool Parse(const std::string& text, std::vector<RememberedPhone>* phones, std::string* why,
           std::vector<std::string>* skipped) {
    // `phones`, `why` and `skipped` must be non-null. The list is emptied first, so a false return
    // leaves it empty.
    phones->clear();
    Json::Value root;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
        *why = "not JSON";
        return false;
    }
    if (!root.isObject() || !root["phones"].isArray()) {
        *why = "no list of phones";
        return false;
    }
    for (const Json::Value& entry : root["phones"]) {
        // Once kMaxPhones phones are accepted, one note stands for all later entries, whatever
        // they hold.
        if (phones->size() == kMaxPhones) {
            skipped->push_back("phones past the first " + std::to_string(kMaxPhones));
            break;
        }
        // An entry of the wrong shape leaves `phone` empty, so it fails the serial check below and
        // is skipped like any other bad entry. A null model reads as "".
        RememberedPhone phone;
        if (entry.isObject() && entry["serialno"].isString() && entry["address"].isString() &&
            (entry["model"].isString() || entry["model"].isNull())) {
            phone.serialno = entry["serialno"].asString();
            phone.model = entry["model"].isString() ? entry["model"].asString() : "";
            phone.address = entry["address"].asString();
        }
        if (!IsValidSerialno(phone.serialno) || !IsValidModel(phone.model) ||
            !phone_address::IsUsableIpv4(phone.address)) {
            skipped->push_back(Json::writeString(Json::StreamWriterBuilder(), entry).substr(0, 200));
            continue;
        }
        phones->push_back(phone);
    }
    return true;
}

std::string Format(const std::vector<RememberedPhone>& phones) {
    Json::Value root(Json::objectValue);
    root["phones"] = Json::Value(Json::arrayValue);
    for (const RememberedPhone& p : phones) {
        Json::Value entry(Json::objectValue);
        entry["serialno"] = p.serialno;
        entry["model"] = p.model;
        entry["address"] = p.address;
        root["phones"].append(entry);
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    // With emitUTF8, non-ASCII characters in a model are written as UTF-8 rather than escapes. The
    // trailing newline ends the file's last line.
    writer["emitUTF8"] = true;
    return Json::writeString(writer, root) + "\n";
}

std::vector<RememberedPhone> Load(const std::wstring& path) {
    std::vector<RememberedPhone> phones;
    std::string text;
    switch (private_file::ReadCapped(path, kMaxFileBytes, &text)) {
        // A missing file gives an empty list with no log line. A file that is too large or
        // unreadable also gives an empty list, but a logged one.
        case private_file::ReadResult::Missing: return phones;
        case private_file::ReadResult::TooLarge:
            zlog::Refused(str::Format(L"the remembered phones in %ls: larger than %u bytes, ignored", path.c_str(),
                                      (unsigned)kMaxFileBytes));
            return phones;
        case private_file::ReadResult::Failed:
            zlog::Error(str::Format(L"the remembered phones in %ls cannot be read: %hs", path.c_str(),
                                    zlog::ErrorText(GetLastError()).c_str()));
            return phones;
        case private_file::ReadResult::Ok: break;
    }
    std::string why;
    std::vector<std::string> skipped;
    if (!Parse(text, &phones, &why, &skipped)) {
        zlog::Refused(str::Format(L"the remembered phones in %ls: %hs, ignored", path.c_str(), why.c_str()));
        return phones;
    }
    // The valid phones are still returned when some entries were skipped, and each skipped entry
    // gets a line of its own.
    for (const std::string& entry : skipped)
        zlog::Refused(str::Format(L"a remembered phone in %ls: %hs: not a phone's serial number, model and address",
                                  path.c_str(), entry.c_str()));
    return phones;
}

bool Save(const std::wstring& path, const std::vector<RememberedPhone>& phones) {
    std::string why;
    if (private_file::WriteAtomically(path, Format(phones), &why)) return true;
    zlog::Error("the remembered phones could not be saved: " + why);
    return false;
}

}  // namespace remembered_phones
