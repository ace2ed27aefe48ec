"""Files and objects the program makes are its user's alone: no product source builds an access list
for Everyone or a null access list. Under Wine the access lists of files cannot show this (Wine keeps
only the host's permission bits), so the sources are checked instead; a planted line is caught."""
import os
import re
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PRODUCT = ["app", "base", "device", "installer", "launcher", "linkcore", "net", "setupwindow", "shell", "transfer",
           "ui", "updater", "web", "wnd", os.path.join("tools", "aapt")]
# Everyone's well-known SID in every spelling, and an access list that lets anybody in.
WORLD = [
    (re.compile(r'"everyone"', re.I), "the Everyone account by name"),
    (re.compile(r"S-1-1-0"), "Everyone's SID"),
    (re.compile(r"SECURITY_WORLD_SID_AUTHORITY|SECURITY_WORLD_RID|WinWorldSid"), "Everyone's SID built"),
    (re.compile(r";;;WD\)|\bD:NO_ACCESS_CONTROL"), "Everyone in a security descriptor string"),
    (re.compile(r"SetSecurityDescriptorDacl\s*\([^,]*,\s*TRUE\s*,\s*(NULL|nullptr|0)\s*,"), "a null access list"),
    (re.compile(r"AccessControl::|GrantOnFile|icacls|cacls", re.I), "permissions changed by the installer"),
]
EXTENSIONS = (".cpp", ".h", ".js", ".nsi", ".nsh", ".py")


def findings(root):
    found = []
    for folder in PRODUCT:
        for base, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if not name.endswith(EXTENSIONS):
                    continue
                path = os.path.join(base, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        for pattern, what in WORLD:
                            if pattern.search(line):
                                found.append("%s:%d: %s" % (os.path.relpath(path, root), number, what))
    return found


class NoWorldAccessTest(unittest.TestCase):
    def test_the_product_grants_nothing_to_everyone(self):
        self.assertEqual(findings(ROOT), [])

    def test_a_planted_everyone_list_is_caught(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "net"))
            with open(os.path.join(root, "net", "x.cpp"), "w") as f:
                f.write('LookupAccountNameW(nullptr, L"everyone", sid, &n, d, &m, &use);\n'
                        "SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE);\n")
            self.assertEqual(len(findings(root)), 2)


if __name__ == "__main__":
    unittest.main()
