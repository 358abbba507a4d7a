#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test program with a system certificate store of the test's own making: in a mount namespace of its
# own, a folder holding one throwaway CA is mounted over /etc/ssl/certs, so that the machine's store is neither
# read nor changed. Makes three CAs and a server certificate from each (tests/servers/test-ca.sh) in a temporary
# folder, whose path the program gets in MERVO_CA_DIR: system/tls (the CA in the store), extra/tls (a CA a user
# names in the settings) and unknown/tls (trusted by no one). Needs root for the namespace; exits 77 (skipped)
# without it.
# Usage: with-system-ca.sh PROGRAM [ARGS...]
set -euo pipefail
if [ "$(id -u)" != 0 ]; then
    echo "with-system-ca: not root, so no mount namespace: skipped" >&2
    exit 77
fi
export PATH="$PATH:/usr/sbin:/sbin"
dir=$(mktemp -d /tmp/mervo-system-ca.XXXXXX)
trap 'rm -rf "$dir"' EXIT
for name in system extra unknown; do
    bash "$(dirname "$0")/../servers/test-ca.sh" "$dir/$name" "$name"
done
# The store as Debian lays it out: the certificate as a .pem file and a link named by its subject's hash.
mkdir "$dir/store"
cp "$dir/system/tls/ca.crt" "$dir/store/mervo-system-ca.pem"
openssl rehash "$dir/store"
MERVO_CA_DIR=$dir unshare --mount --propagation private -- \
    sh -c 'mount --bind "$MERVO_CA_DIR/store" /etc/ssl/certs && exec "$@"' with-system-ca "$@"
