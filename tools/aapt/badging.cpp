/*
 * Produces the badging dump for an APK from its binary manifest and resource table. DumpBadging
 * parses both, then Dumper makes a single pass over the manifest's events. It uses depth_ to tell
 * which level each start tag belongs to, appends output lines to result_.out, and records the
 * requested permissions and the effective target SDK. Attribute reads go through Reader, which
 * leaves problems in its error field. Checked turns a recorded problem into Fail, and that stops
 * the walk with exit code 1. Closing runs only after a full pass and adds implied permissions plus
 * the locale and density summaries.
 */
#include "tools/aapt/badging.h"

#include <vector>

#include "tools/aapt/binary_xml.h"
#include "tools/aapt/res_table.h"

namespace aapt {

namespace {

// Framework attribute ids (android.R.attr).
enum : uint32_t {
    kAttrLabel = 0x01010001,
    kAttrIcon = 0x01010002,
    kAttrName = 0x01010003,
    kAttrPermission = 0x01010006,
    kAttrExported = 0x01010010,
    kAttrGrantUriPermissions = 0x0101001b,
    kAttrDebuggable = 0x0101000f,
    kAttrScreenOrientation = 0x0101001e,
    kAttrMinSdkVersion = 0x0101020c,
    kAttrVersionCode = 0x0101021b,
    kAttrVersionName = 0x0101021c,
    kAttrTargetSdkVersion = 0x01010270,
    kAttrMaxSdkVersion = 0x01010271,
    kAttrTestOnly = 0x01010272,
    kAttrRequired = 0x0101028e,
    kAttrInstallLocation = 0x010102b7,
    kAttrBanner = 0x010103f2,
    kAttrIsGame = 0x010103f4,
    kAttrRequiredFeature = 0x01010554,
    kAttrRequiredNotFeature = 0x01010555,
    kAttrCompileSdkVersion = 0x01010572,
    kAttrCompileSdkVersionCodename = 0x01010573,
};

// Text as the tool prints it: up to the first NUL, with \ " and line breaks escaped.
std::string Norm(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\0') break;
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '"') {
            out += "\\\"";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// With no NUL, find returns npos and substr keeps the whole string.
std::string UpToNul(const std::string& s) { return s.substr(0, s.find('\0')); }

bool IsInt(const Value& v) { return v.type >= kTypeFirstInt && v.type <= kTypeLastInt; }

// Attribute readers with the tool's error rule: a reader records a problem in `error` and the
// caller decides whether that ends the dump; a recorded problem stays until then.
class Reader {
  public:
    // Holds references only, so the BinaryXml and ResTable must outlive the Reader.
    Reader(const BinaryXml& xml, const ResTable& res) : xml_(xml), res_(res) {}
    std::string error;

    // A missing attribute gives an empty string and records no error. Only an attribute that is
    // present with a non-string type sets error.
    std::string String(const XmlEvent& e, uint32_t id) { return StringAt(e, xml_.FindById(e, id)); }
    // Looks the attribute up by plain name rather than by resource id, as is done for package,
    // split and the platform build values. Because error is restored afterwards, a wrongly typed
    // value just comes back empty.
    std::string StringByName(const XmlEvent& e, const char* name) {
        std::string keep = error;
        std::string s = StringAt(e, xml_.FindByName(e, name));
        error = keep;  // read without an error report
        return s;
    }
    // A missing attribute returns def without recording an error. Any value whose type lies in the
    // integer range is returned as its raw data reinterpreted as int32_t.
    int32_t Int(const XmlEvent& e, uint32_t id, int32_t def) {
        int i = xml_.FindById(e, id);
        if (i < 0) return def;
        const Value& v = e.attributes[i].value;
        if (!IsInt(v)) {
            error = "attribute is not an integer value";
            return def;
        }
        return int32_t(v.data);
    }
    int32_t IntQuiet(const XmlEvent& e, uint32_t id, int32_t def) {
        std::string keep = error;
        int32_t v = Int(e, id, def);
        error = keep;
        return v;
    }
    // Like Int, but a reference is first resolved against config, so a value that points to an
    // integer resource is accepted.
    int32_t ResolvedInt(const XmlEvent& e, uint32_t id, int32_t def, const ResConfig& config) {
        int i = xml_.FindById(e, id);
        if (i < 0) return def;
        Value v = e.attributes[i].value;
        if (v.type == kTypeReference) res_.ResolveReference(&v, config);
        if (!IsInt(v)) {
            error = "attribute is not an integer value";
            return def;
        }
        return int32_t(v.data);
    }
    // An inline string comes from the manifest's own string pool through rawValue. Any other value
    // is resolved through the resource table and must end as a string there, or error is set and
    // the result is empty.
    std::string Resolved(const XmlEvent& e, uint32_t id, const ResConfig& config) {
        int i = xml_.FindById(e, id);
        if (i < 0) return {};
        const XmlAttribute& a = e.attributes[i];
        if (a.value.type == kTypeString) return xml_.Strings().At(a.rawValue);
        Value v = a.value;
        res_.ResolveReference(&v, config);
        if (v.type != kTypeString) {
            error = "attribute is not a string value";
            return {};
        }
        return res_.StringOf(v);
    }

  private:
    // i comes from FindById or FindByName, where a negative value means the attribute is absent.
    std::string StringAt(const XmlEvent& e, int i) {
        if (i < 0) return {};
        const XmlAttribute& a = e.attributes[i];
        if (a.value.type != kTypeString) {
            error = "attribute is not a string value";
            return {};
        }
        return xml_.Strings().At(a.rawValue);
    }

    const BinaryXml& xml_;
    const ResTable& res_;
};

// With package com.x: ".Main" gives com.x.Main, "Main" gives com.x.Main, and "a.Main" is already
// qualified, so it stays a.Main.
std::string ComponentName(const std::string& pkg, const std::string& name) {
    size_t dot = name.find('.');
    if (dot == 0) return pkg + name;
    if (dot == std::string::npos) return pkg + "." + name;
    return name;
}

class Dumper {
  public:
    Dumper(const BinaryXml& xml, const ResTable& res) : xml_(xml), res_(res), r_(xml, res) {}
    BadgingResult Run();

  private:
    void Print(const std::string& s) { result_.out += s; }
    // Ends the dump with `message` on the error stream and a non-zero exit code.
    bool Fail(const std::string& message) {
        result_.err = message + "\n";
        result_.exitCode = 1;
        return false;
    }
    // Example output: ERROR getting 'android:name' attribute: attribute is not a string value.
    bool Checked(const char* attribute) {
        if (r_.error.empty()) return true;
        return Fail(std::string("ERROR getting '") + attribute + "' attribute: " + r_.error);
    }
    bool StartTag(const XmlEvent& e, const std::string& tag, size_t* index);
    bool Manifest(const XmlEvent& e);
    bool Application(const XmlEvent& e);
    bool UsesSdk(const XmlEvent& e);
    bool UsesPermission(const XmlEvent& e);
    void EndTag();
    void UsesPermissionLine(const std::string& name, bool optional, int maxSdk, const std::string& requiredFeature,
                            const std::string& requiredNotFeature);
    void ImpliedPermission(const std::string& name, const std::string& reason, int maxSdk = -1);
    void Closing();

    const BinaryXml& xml_;
    const ResTable& res_;
    Reader r_;
    BadgingResult result_;
    ResConfig config_ = ResConfig::DumpDefault();

    // The manifest element is at depth 1. Run raises the depth for every start tag before StartTag
    // runs, and EndTag lowers it again.
    int depth_ = 0;
    // Starts at 0, so an APK without uses-sdk falls under both the < 4 and the < 16 rules in
    // Closing.
    int targetSdk_ = 0;
    std::string pkg_;
    bool withinApplication_ = false, withinActivity_ = false, withinIntentFilter_ = false;
    bool isMainActivity_ = false, isLauncherActivity_ = false;
    std::string activityName_, activityLabel_, activityIcon_;
    bool hasWriteExternal_ = false, hasReadExternal_ = false, hasReadPhoneState_ = false;
    bool hasReadContacts_ = false, hasWriteContacts_ = false, hasReadCallLog_ = false, hasWriteCallLog_ = false;
    // The maxSdkVersion of the WRITE_EXTERNAL_STORAGE request, passed on to the
    // READ_EXTERNAL_STORAGE permission implied from it. It stays -1 when the write permission is
    // itself implied.
    int writeExternalMaxSdk_ = -1;
};

BadgingResult Dumper::Run() {
    const std::vector<XmlEvent>& events = xml_.Events();
    // i is passed by address to StartTag, which can move it forward past a subtree it skips.
    for (size_t i = 0; i < events.size(); i++) {
        const XmlEvent& e = events[i];
        if (e.kind == XmlEvent::kEndTag) {
            EndTag();
            continue;
        }
        depth_++;
        std::string tag;
        if (!xml_.Strings().Get(e.name, &tag)) {
            Fail("ERROR: failed to get XML element name (bad string pool)");
            return result_;
        }
        // A false result means Fail has already filled in err. The result is returned as it
        // stands, without Closing.
        if (!StartTag(e, tag, &i)) return result_;
    }
    Closing();
    return result_;
}

bool Dumper::StartTag(const XmlEvent& e, const std::string& tag, size_t* index) {
    if (depth_ == 1) {
        if (tag != "manifest") return Fail("ERROR: manifest does not start with <manifest> tag");
        return Manifest(e);
    }
    if (depth_ == 2) {
        // Every element at depth 2 clears the flag, and only <application> sets it again. Depth-3
        // tags are therefore read only inside the application element.
        withinApplication_ = false;
        if (tag == "application") return Application(e);
        if (tag == "uses-sdk") return UsesSdk(e);
        if (tag == "uses-permission") return UsesPermission(e);
        if (tag == "uses-permission-sdk-23" || tag == "uses-permission-sdk-m") {
            std::string name = r_.String(e, kAttrName);
            if (!Checked("android:name")) return false;
            if (name.empty()) return Fail("ERROR: missing 'android:name' for uses-permission-sdk-23");
            int maxSdk = r_.Int(e, kAttrMaxSdkVersion, -1);
            Print("uses-permission-sdk-23: name='" + Norm(name) + "'" +
                  (maxSdk != -1 ? " maxSdkVersion='" + std::to_string(maxSdk) + "'" : std::string()) + "\n");
            return true;
        }
        if (tag == "uses-package" || tag == "original-package" || tag == "supports-gl-texture") {
            std::string name = r_.String(e, kAttrName);
            // An empty name also fails here, in that case with nothing after the colon, because
            // r_.error is still empty.
            if (name.empty() || !r_.error.empty()) return Fail("ERROR getting 'android:name' attribute: " + r_.error);
            return true;
        }
        if (tag == "compatible-screens") {
            // Its <screen> children are read on their own; step over them.
            const std::vector<XmlEvent>& events = xml_.Events();
            int inner = 0;
            while (++*index < events.size()) {
                if (events[*index].kind == XmlEvent::kEndTag) {
                    if (--inner < 0) break;
                } else {
                    inner++;
                }
            }
            depth_--;
        }
        return true;
    }
    if (depth_ == 3) {
        withinActivity_ = false;
        // Children of any depth-2 element other than application are passed over without reading.
        if (!withinApplication_) return true;
        if (tag == "activity") {
            withinActivity_ = true;
            activityName_ = r_.String(e, kAttrName);
            if (!Checked("android:name")) return false;
            activityLabel_ = r_.Resolved(e, kAttrLabel, config_);
            if (!Checked("android:label")) return false;
            activityIcon_ = r_.Resolved(e, kAttrIcon, config_);
            if (!Checked("android:icon")) return false;
            // The banner value is thrown away; it is read only so that Checked can report a bad
            // value.
            r_.Resolved(e, kAttrBanner, config_);
            if (!Checked("android:banner")) return false;
            r_.ResolvedInt(e, kAttrScreenOrientation, -1, config_);
        } else if (tag == "uses-library" || tag == "receiver" || tag == "service") {
            r_.String(e, kAttrName);
            if (!Checked("android:name")) return false;
            if (tag != "uses-library") r_.String(e, kAttrPermission);
        } else if (tag == "provider") {
            r_.ResolvedInt(e, kAttrExported, -1, config_);
            if (!Checked("android:exported")) return false;
            r_.ResolvedInt(e, kAttrGrantUriPermissions, -1, config_);
            if (!Checked("android:grantUriPermissions")) return false;
            r_.Resolved(e, kAttrPermission, config_);
            if (!Checked("android:permission")) return false;
        }
        return true;
    }
    if (depth_ == 4) {
        // The flag is set under any depth-3 component. The action and category checks below count
        // only when withinActivity_ is also set.
        if (tag == "intent-filter") withinIntentFilter_ = true;
        return true;
    }
    if (depth_ == 5 && withinIntentFilter_) {
        if (tag == "action") {
            std::string action = r_.String(e, kAttrName);
            if (!Checked("android:name")) return false;
            // MAIN and LAUNCHER may come from different intent-filters of the same activity; both
            // flags last until the activity's end tag.
            if (withinActivity_ && action == "android.intent.action.MAIN") isMainActivity_ = true;
        } else if (tag == "category") {
            std::string category = r_.String(e, kAttrName);
            if (!r_.error.empty()) return Fail("ERROR getting 'name' attribute: " + r_.error);
            if (withinActivity_ && category == "android.intent.category.LAUNCHER") isLauncherActivity_ = true;
        }
    }
    return true;
}

// After the decrement, depth_ is one less than the level of the element being closed. Closing
// application leaves 1, closing a depth-3 component leaves 2, and closing an intent-filter leaves
// 3.
void Dumper::EndTag() {
    depth_--;
    if (depth_ < 2) {
        withinApplication_ = false;
    } else if (depth_ < 3) {
        if (withinActivity_ && isMainActivity_ && isLauncherActivity_) {
            std::string name = ComponentName(pkg_, activityName_);
            std::string line = "launchable-activity:";
            // When a name is printed, its trailing space and the leading space of " label" leave
            // two spaces in the line. Without a name, one space follows the colon.
            if (!UpToNul(name).empty()) line += " name='" + Norm(name) + "' ";
            Print(line + " label='" + Norm(activityLabel_) + "' icon='" + Norm(activityIcon_) + "'\n");
        }
        withinActivity_ = false;
        isMainActivity_ = isLauncherActivity_ = false;
    } else if (depth_ < 4) {
        withinIntentFilter_ = false;
    }
}

// package: name='…' versionCode='…' versionName='…' [split, platform build and compile SDK values]
bool Dumper::Manifest(const XmlEvent& e) {
    // Read by plain name with no error check, so a missing or non-string package is printed as
    // name=''.
    pkg_ = r_.StringByName(e, "package");
    Print("package: name='" + Norm(pkg_) + "' ");
    int32_t versionCode = r_.Int(e, kAttrVersionCode, -1);
    if (!Checked("android:versionCode")) return false;
    // A missing code (-1) or a value of 0 or less is printed as versionCode=''.
    Print(versionCode > 0 ? "versionCode='" + std::to_string(versionCode) + "' " : "versionCode='' ");
    std::string versionName = r_.Resolved(e, kAttrVersionName, config_);
    if (!Checked("android:versionName")) return false;
    Print("versionName='" + Norm(versionName) + "'");
    std::string split = r_.StringByName(e, "split");
    if (!UpToNul(split).empty()) Print(" split='" + Norm(split) + "'");
    // Unlike the other values, the platform build values are cut at their first NUL but not
    // escaped with Norm.
    std::string buildName = UpToNul(r_.StringByName(e, "platformBuildVersionName"));
    if (!buildName.empty()) Print(" platformBuildVersionName='" + buildName + "'");
    std::string buildCode = UpToNul(r_.StringByName(e, "platformBuildVersionCode"));
    if (!buildCode.empty()) Print(" platformBuildVersionCode='" + buildCode + "'");
    int32_t compileSdk = r_.Int(e, kAttrCompileSdkVersion, -1);
    if (!Checked("android:compileSdkVersion")) return false;
    if (compileSdk > 0) Print(" compileSdkVersion='" + std::to_string(compileSdk) + "'");
    std::string codename = r_.Resolved(e, kAttrCompileSdkVersionCodename, config_);
    if (!UpToNul(codename).empty()) Print(" compileSdkVersionCodename='" + Norm(codename) + "'");
    Print("\n");
    int32_t installLocation = r_.ResolvedInt(e, kAttrInstallLocation, -1, config_);
    if (!Checked("android:installLocation")) return false;
    // A missing attribute gives -1 and prints nothing. The values 0 to 2 index kNames, so 1 prints
    // install-location:'internalOnly'. Anything above 2 ends the dump.
    if (installLocation >= 0) {
        static const char* const kNames[] = {"auto", "internalOnly", "preferExternal"};
        if (installLocation > 2) return Fail("Invalid installLocation " + std::to_string(installLocation));
        Print(std::string("install-location:'") + kNames[installLocation] + "'\n");
    }
    return true;
}

// application-label[-<locale>]:'…' per locale, application-icon-<density>:'…' per density,
// then application: label='…' icon='…'.
bool Dumper::Application(const XmlEvent& e) {
    withinApplication_ = true;
    std::string label;
    // first is the locale name as printed, empty for the default locale, and second is what
    // WithLocaleOf applies to the dump configuration. The default locale's text always becomes
    // label. A localised text fills label only while it is still empty, so a default appearing
    // later replaces it.
    for (const auto& locale : res_.Locales()) {
        std::string text = r_.Resolved(e, kAttrLabel, config_.WithLocaleOf(locale.second));
        if (UpToNul(text).empty()) continue;
        if (locale.first.empty()) {
            label = text;
            Print("application-label:'" + Norm(text) + "'\n");
        } else {
            if (UpToNul(label).empty()) label = text;
            Print("application-label-" + locale.first + ":'" + Norm(text) + "'\n");
        }
    }
    for (int density : res_.Densities()) {
        // A copy of the dump configuration with only the density changed. Each density with an
        // icon gets its own line, and densities without one are skipped.
        ResConfig c = config_;
        c.density = uint16_t(density);
        std::string icon = r_.Resolved(e, kAttrIcon, c);
        if (!UpToNul(icon).empty()) Print("application-icon-" + std::to_string(density) + ":'" + Norm(icon) + "'\n");
    }
    std::string icon = r_.Resolved(e, kAttrIcon, config_);
    if (!Checked("android:icon")) return false;
    int32_t testOnly = r_.Int(e, kAttrTestOnly, 0);
    if (!Checked("android:testOnly")) return false;
    std::string banner = r_.Resolved(e, kAttrBanner, config_);
    if (!Checked("android:banner")) return false;
    Print("application: label='" + Norm(label) + "' icon='" + Norm(icon) + "'");
    if (!UpToNul(banner).empty()) Print(" banner='" + Norm(banner) + "'");
    Print("\n");
    if (testOnly != 0) Print("testOnly='" + std::to_string(testOnly) + "'\n");
    int32_t isGame = r_.ResolvedInt(e, kAttrIsGame, 0, config_);
    if (!Checked("android:isGame")) return false;
    if (isGame != 0) Print("application-isGame\n");
    int32_t debuggable = r_.ResolvedInt(e, kAttrDebuggable, 0, config_);
    if (!Checked("android:debuggable")) return false;
    if (debuggable != 0) Print("application-debuggable\n");
    return true;
}

// sdkVersion:'…', maxSdkVersion:'…', targetSdkVersion:'…' (a number, or a code name).
bool Dumper::UsesSdk(const XmlEvent& e) {
    // A minSdkVersion that is not an integer, such as a code name, records an error. The error is
    // cleared and the value read again as a string. "Donut" counts as 4.
    int32_t code = r_.Int(e, kAttrMinSdkVersion, -1);
    if (!r_.error.empty()) {
        r_.error.clear();
        std::string name = r_.Resolved(e, kAttrMinSdkVersion, config_);
        if (!Checked("android:minSdkVersion")) return false;
        if (name == "Donut") targetSdk_ = 4;
        Print("sdkVersion:'" + Norm(name) + "'\n");
    } else if (code != -1) {
        targetSdk_ = code;
        Print("sdkVersion:'" + std::to_string(code) + "'\n");
    }
    code = r_.IntQuiet(e, kAttrMaxSdkVersion, -1);
    if (code != -1) Print("maxSdkVersion:'" + std::to_string(code) + "'\n");
    code = r_.Int(e, kAttrTargetSdkVersion, -1);
    if (!r_.error.empty()) {
        r_.error.clear();
        std::string name = r_.Resolved(e, kAttrTargetSdkVersion, config_);
        if (!Checked("android:targetSdkVersion")) return false;
        // targetSdk_ is only ever raised. With minSdk 9 and targetSdk 21 it ends at 21, and with
        // minSdk 9 and no target it stays at 9.
        if (name == "Donut" && targetSdk_ < 4) targetSdk_ = 4;
        Print("targetSdkVersion:'" + Norm(name) + "'\n");
    } else if (code != -1) {
        if (targetSdk_ < code) targetSdk_ = code;
        Print("targetSdkVersion:'" + std::to_string(code) + "'\n");
    }
    return true;
}

bool Dumper::UsesPermission(const XmlEvent& e) {
    std::string name = r_.String(e, kAttrName);
    if (!Checked("android:name")) return false;
    if (UpToNul(name).empty()) return Fail("ERROR: missing 'android:name' for uses-permission");
    // maxSdk is read quietly, and its value, -1 when absent, goes to both the flags below and the
    // printed line.
    int32_t maxSdk = r_.IntQuiet(e, kAttrMaxSdkVersion, -1);
    std::string requiredFeature = r_.String(e, kAttrRequiredFeature);
    std::string requiredNotFeature = r_.String(e, kAttrRequiredNotFeature);
    std::string n = UpToNul(name);
    if (n == "android.permission.WRITE_EXTERNAL_STORAGE") {
        hasWriteExternal_ = true;
        writeExternalMaxSdk_ = maxSdk;
    } else if (n == "android.permission.READ_EXTERNAL_STORAGE") {
        hasReadExternal_ = true;
    } else if (n == "android.permission.READ_PHONE_STATE") {
        hasReadPhoneState_ = true;
    } else if (n == "android.permission.READ_CONTACTS") {
        hasReadContacts_ = true;
    } else if (n == "android.permission.WRITE_CONTACTS") {
        hasWriteContacts_ = true;
    } else if (n == "android.permission.READ_CALL_LOG") {
        hasReadCallLog_ = true;
    } else if (n == "android.permission.WRITE_CALL_LOG") {
        hasWriteCallLog_ = true;
    }
    // required defaults to 1, so only an explicit required="0" adds the optional-permission line.
    UsesPermissionLine(name, r_.IntQuiet(e, kAttrRequired, 1) == 0, maxSdk, requiredFeature, requiredNotFeature);
    return true;
}

// uses-permission: name='…' [maxSdkVersion='…'] [requiredFeature='…'] [requiredNotFeature='…']
void Dumper::UsesPermissionLine(const std::string& name, bool optional, int maxSdk,
                                const std::string& requiredFeature, const std::string& requiredNotFeature) {
    // The same maxSdkVersion suffix is appended to both the uses-permission and the
    // optional-permission lines.
    std::string max = maxSdk != -1 ? " maxSdkVersion='" + std::to_string(maxSdk) + "'" : std::string();
    std::string line = "uses-permission: name='" + Norm(name) + "'" + max;
    if (!UpToNul(requiredFeature).empty()) line += " requiredFeature='" + UpToNul(requiredFeature) + "'";
    if (!UpToNul(requiredNotFeature).empty()) line += " requiredNotFeature='" + UpToNul(requiredNotFeature) + "'";
    Print(line + "\n");
    if (optional) Print("optional-permission: name='" + Norm(name) + "'" + max + "\n");
}

// Prints an ordinary uses-permission line, then the uses-implied-permission line with its reason.
// Here the name is not escaped.
void Dumper::ImpliedPermission(const std::string& name, const std::string& reason, int maxSdk) {
    UsesPermissionLine(name, false, maxSdk, {}, {});
    std::string max = maxSdk != -1 ? " maxSdkVersion='" + std::to_string(maxSdk) + "'" : std::string();
    Print("uses-implied-permission: name='" + name + "'" + max + " reason='" + reason + "'\n");
}

// Permissions old apps get without asking, then the locale and density summaries.
void Dumper::Closing() {
    // Setting hasWriteExternal_ after implying it makes the next rule also imply
    // READ_EXTERNAL_STORAGE, with maxSdk left at -1.
    if (targetSdk_ < 4) {
        if (!hasWriteExternal_) {
            ImpliedPermission("android.permission.WRITE_EXTERNAL_STORAGE", "targetSdkVersion < 4");
            hasWriteExternal_ = true;
        }
        if (!hasReadPhoneState_) ImpliedPermission("android.permission.READ_PHONE_STATE", "targetSdkVersion < 4");
    }
    if (!hasReadExternal_ && hasWriteExternal_) {
        ImpliedPermission("android.permission.READ_EXTERNAL_STORAGE", "requested WRITE_EXTERNAL_STORAGE",
                          writeExternalMaxSdk_);
    }
    if (targetSdk_ < 16) {
        if (!hasReadCallLog_ && hasReadContacts_) {
            ImpliedPermission("android.permission.READ_CALL_LOG", "targetSdkVersion < 16 and requested READ_CONTACTS");
        }
        if (!hasWriteCallLog_ && hasWriteContacts_) {
            ImpliedPermission("android.permission.WRITE_CALL_LOG",
                              "targetSdkVersion < 16 and requested WRITE_CONTACTS");
        }
    }
    std::string locales = "locales:";
    // The default locale is printed as '--_--'.
    for (const auto& locale : res_.Locales()) locales += " '" + (locale.first.empty() ? "--_--" : locale.first) + "'";
    Print(locales + "\n");
    std::string densities = "densities:";
    for (int d : res_.Densities()) densities += " '" + std::to_string(d) + "'";
    Print(densities + "\n");
}

}  // namespace

BadgingResult DumpBadging(const Bytes& manifest, const Bytes& table) {
    ResTable res;
    std::string why;
    // An empty table is not parsed, and the dump goes on with an empty ResTable. A corrupt table
    // is reported before the manifest is looked at.
    if (table.size > 0 && !res.Parse(table, &why)) {
        BadgingResult r;
        r.err = "ERROR: dump failed because the resource table is corrupt: " + why + "\n";
        r.exitCode = 1;
        return r;
    }
    BinaryXml xml;
    // The manifest's parse reason is not passed into the message; only the fixed text is written
    // to err.
    if (!xml.Parse(manifest, &why)) {
        BadgingResult r;
        r.err = "ERROR: AndroidManifest.xml is corrupt\n";
        r.exitCode = 1;
        return r;
    }
    return Dumper(xml, res).Run();
}

}  // namespace aapt
