#!/usr/bin/env bash
# Makes the test certificate authority and server certificates into OUT_DIR (once: files already
# there are kept). Nothing of it is committed; it lives in the build tree.
#   make_test_ca.sh OUT_DIR
#
#   ca.pem, ca.key                   "minizum test CA": the authority tests add to the Wine prefix's
#                                    Root store (add_root_ca.exe) and to Chromium's NSS database
#   server.pem, server.key           signed by it, for localhost (DNS:localhost and DNS:127.0.0.1:
#                                    WinINet under Wine ignores IP-address names in certificates)
#   wrongname.pem, wrongname.key     signed by it, for another host only
#   unknown-ca.pem                   an authority nobody trusts ...
#   unknown.pem, unknown.key         ... and a localhost certificate signed by it
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
[ -s ca.pem ] && [ -s server.pem ] && [ -s wrongname.pem ] && [ -s unknown.pem ] && exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

authority() {  # NAME SUBJECT
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -keyout "$1.key" -out "$1.pem" -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
server() {  # NAME AUTHORITY SUBJECT_ALT_NAMES
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$work/$1.csr" -subj "/CN=${3%%,*}" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' \
    "$(echo "$3" | sed 's/\([^,]*\)/DNS:\1/g')" >"$work/$1.ext"
  openssl x509 -req -in "$work/$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days 3650 \
    -extfile "$work/$1.ext" -out "$1.pem" 2>/dev/null
}
authority ca "minizum test CA"
server server ca "localhost,127.0.0.1"
server wrongname ca "elsewhere.invalid"
authority unknown-ca "minizum unknown test CA"
server unknown unknown-ca "localhost,127.0.0.1"
rm -f ./*.srl
echo "test certificates in $out"
