#!/usr/bin/env bash
# Makes Chromium on Linux trust a certificate authority: creates the NSS database Chromium reads
# under a home folder (HOME/.pki/nssdb, no password) and adds CA_PEM to it as an authority for
# servers. The page engine's bridge starts Chromium with HOME=<its state folder>/home.
#   nss_add_ca.sh HOME_DIR CA_PEM [NICKNAME]
# Needs certutil (Debian's libnss3-tools).
set -euo pipefail
home=$1 ca=$2 name=${3:-minizum-test-ca}
command -v certutil >/dev/null || { echo "nss_add_ca.sh: certutil missing (Debian package libnss3-tools)" >&2; exit 1; }
[ -s "$ca" ] || { echo "nss_add_ca.sh: no certificate $ca" >&2; exit 1; }
db="$home/.pki/nssdb"
mkdir -p "$db"
chmod 700 "$home/.pki" "$db"
[ -f "$db/cert9.db" ] || timeout 60 certutil -N -d "sql:$db" --empty-password
timeout 60 certutil -d "sql:$db" -D -n "$name" >/dev/null 2>&1 || true  # a CA made again replaces the old one
timeout 60 certutil -d "sql:$db" -A -t "C,," -n "$name" -i "$ca"
echo "$name trusted in $db"
