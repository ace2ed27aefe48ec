"""What the phone's installer learns from an APK, read with Debian's `aapt dump badging`."""
import re
import subprocess
import zipfile

AAPT_BOUND_S = 60
FIELD = re.compile(r"(\w+)='((?:[^'\\]|\\.)*)'")


# aapt's lines, e.g.
#   package: name='com.example.app' versionCode='7' versionName='1.0' split='config.fr' ...
#   sdkVersion:'9'
#   targetSdkVersion:'21'
#   application-label:'Hello World'
#   application: label='Hello World' icon='res/drawable/icon.png'
#   testOnly='-1'
def parse_badging(text):
    info = {"package": None, "versionCode": 0, "versionName": "", "split": None, "minSdk": 1,
            "targetSdk": None, "label": None, "testOnly": False}
    for line in text.splitlines():
        if line.startswith("package:"):
            fields = dict(FIELD.findall(line))
            info["package"] = fields.get("name")
            info["versionCode"] = int(fields.get("versionCode") or 0)
            info["versionName"] = fields.get("versionName", "")
            info["split"] = fields.get("split")
        elif line.startswith("sdkVersion:"):
            info["minSdk"] = int(line.split("'")[1])
        elif line.startswith("targetSdkVersion:"):
            info["targetSdk"] = int(line.split("'")[1])
        elif line.startswith("application-label:") and info["label"] is None:
            info["label"] = line.split(":", 1)[1].strip("'")
        elif line.startswith("application:") and info["label"] is None:
            label = dict(FIELD.findall(line)).get("label")
            info["label"] = label or None
        elif line.startswith("testOnly="):
            info["testOnly"] = True
    if info["targetSdk"] is None:
        info["targetSdk"] = info["minSdk"]
    return info


def read_apk(path):
    """-> (info, None) or (None, why): "not-apk" (no zip) or "no-manifest"."""
    if not zipfile.is_zipfile(path):
        return None, "not-apk"
    try:
        with zipfile.ZipFile(path) as z:
            if "AndroidManifest.xml" not in z.namelist():
                return None, "no-manifest"
    except (zipfile.BadZipFile, OSError):
        return None, "not-apk"
    r = subprocess.run(["aapt", "dump", "badging", path], capture_output=True, timeout=AAPT_BOUND_S)
    info = parse_badging(r.stdout.decode("utf-8", "replace"))
    if r.returncode != 0 or not info["package"]:
        return None, "bad-manifest"
    return info, None
