# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the run and test commands: installs what the build needs and configures a build folder.
# shellcheck shell=bash

MERVO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian 12 packages, one list per area in scripts/packages/*.txt ("#" starts a comment).
mapfile -t MERVO_PACKAGES < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$MERVO_ROOT"/scripts/packages/*.txt | grep -v '^$' | sort -u)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
    local missing=()
    for p in "${MERVO_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -qq
        # The test mail server is started by the tests themselves; the package must not configure and
        # start a system-wide one on port 25.
        echo "postfix postfix/main_mailer_type select No configuration" | as_root debconf-set-selections
        # Nor may the mail, SSH or time servers start system-wide services when they are installed: the tests
        # run private ones on loopback. A policy that refuses service starts is put in place for the install
        # only, where the machine has none of its own.
        local policy=/usr/sbin/policy-rc.d own_policy=0
        if [ ! -e "$policy" ]; then
            as_root sh -c "printf '#!/bin/sh\\nexit 101\\n' > $policy && chmod 755 $policy"
            own_policy=1
        fi
        local status=0
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
            status=$?
        if [ "$own_policy" -eq 1 ]; then as_root rm -f "$policy"; fi
        return "$status"
    fi
}

# configure_build DIR CMAKE-ARGS...
configure_build() {
    local dir="$1"
    shift
    cmake -S "$MERVO_ROOT" -B "$dir" -G Ninja "$@"
}
