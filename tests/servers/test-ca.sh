#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes a throwaway CA and a server certificate for localhost, 127.0.0.1 and ::1 in DIR/tls.
# Usage: test-ca.sh DIR [NAME]  ->  DIR/tls/{ca.crt,ca.key,server.crt,server.key}, the CA named "Mervo NAME CA"
# ("Mervo Test CA" without NAME): CAs made side by side need names of their own.
set -eu
t=$1/tls
mkdir -p "$t"
cd "$t"
openssl req -x509 -newkey rsa:2048 -nodes -days 7 -subj "/CN=Mervo ${2:-Test} CA" -keyout ca.key -out ca.crt \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout server.key -out server.csr 2>/dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n' > server.ext
openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 7 -extfile server.ext \
    -out server.crt 2>/dev/null
chmod 600 ca.key server.key
chmod 644 ca.crt server.crt
openssl verify -CAfile ca.crt server.crt >/dev/null
