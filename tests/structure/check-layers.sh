#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The widget-free layers include no QtWidgets header: every header name of the installed QtWidgets module
# counts, so a new widget class can't slip past a hand-kept list.
set -euo pipefail
root="$1"
widgets_dir="$(dirname "$(find /usr/include -path '*/qt6/QtWidgets/qwidget.h' -print -quit)")"
[ -d "$widgets_dir" ] || { echo "QtWidgets headers not found"; exit 1; }
cd "$root"
mapfile -t files < <(git ls-files -co --exclude-standard -- core net mail im appearance/skin platform cli |
    grep -E '\.(h|cpp)$' | grep -vE '^platform/(CharacterAgent|TrayIcon)\.|^appearance/skin/SkinPlacement\.')
bad=0
while IFS= read -r hit; do
    file="${hit%%:*}"
    header="$(sed -E 's/.*#include *[<"]([^>"]+)[>"].*/\1/' <<<"$hit")"
    header="${header#QtWidgets/}"
    if [ -e "$widgets_dir/$header" ]; then
        echo "widget header in a widget-free layer: $hit"
        bad=1
    fi
done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include' "${files[@]}")
[ "$bad" -eq 0 ] && echo "no widget header in ${#files[@]} files of the widget-free layers"
exit "$bad"
