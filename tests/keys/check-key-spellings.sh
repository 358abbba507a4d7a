#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a settings key name of Mervo.ini is spelled as a text anywhere but in the key table, so
# that every reader and writer goes through the one table and its defaults.
set -euo pipefail
root="$1"
table="$root/core/SettingsKeys.h"
# The table is clang-formatted, so a declaration may wrap: join it to one line first.
joined=$(tr '\n' ' ' <"$table" | sed -E 's/;/;\n/g')
mapfile -t names < <(grep -oE 'SettingKey [A-Za-z0-9]+\{[A-Za-z]+, +"[^"]+"' <<<"$joined" | sed -E 's/.*"([^"]+)"$/\1/')
mapfile -t spelled < <(grep -oE 'SettingKey .*, +"[A-Za-z]+" *\};' <<<"$joined" | sed -E 's/.*"([^"]+)" *\};/\1/')
[ ${#names[@]} -gt 30 ] || { echo "could not read the key table $table"; exit 1; }
status=0
# Checks that walk the whole table (the defaults test among them) see only what keys::All lists, so a key
# declared but left out of it would go unchecked.
mapfile -t declared < <(grep -oE 'SettingKey [A-Za-z0-9]+\{' <<<"$joined" | sed -E 's/SettingKey ([A-Za-z0-9]+)\{/\1/')
listed=$(grep -oE 'All\{[^}]*\}' <<<"$joined" | grep -oE '&[A-Za-z0-9]+' | tr -d '&')
for key in "${declared[@]}"; do
    if ! grep -qx "$key" <<<"$listed"; then
        echo "key $key is declared in core/SettingsKeys.h but missing from keys::All"
        status=1
    fi
done
for name in "${names[@]}" "${spelled[@]}"; do
    # A quoted key name in library or program code outside the table (tests may spell keys freely).
    # Exact case: other files (a skin's coord.ini) have keys such as "left" of their own. Comments are
    # passed over, and a line marked "settings-key-ok" holds the same word with another meaning.
    hits=$(grep -rnE --include='*.cpp' --include='*.h' "\"$name\"" "$root" \
        --exclude-dir=tests --exclude-dir=build --exclude-dir='build-*' --exclude-dir=bench --exclude-dir=fuzz |
        grep -v "^$table:" | grep -v 'settings-key-ok' | grep -vE '^[^:]+:[0-9]+: *//' || true)
    if [ -n "$hits" ]; then
        echo "key \"$name\" spelled outside core/SettingsKeys.h:"
        echo "$hits"
        status=1
    fi
done
[ $status -eq 0 ] && echo "${#names[@]} key names, each spelled only in the key table"
exit $status
