#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a higher layer. The order of the layers is
# read from the README's line "Layers, lowest first: base < store < ...", so it is written once.
# Usage: check_layers.sh <source root>
set -euo pipefail
root=${1:?usage: check_layers.sh <source root>}

order=$(sed -n 's/^Layers, lowest first: //p' "$root/README.md" | tr -d '`.' )
if [ -z "$order" ]; then
    echo "check_layers.sh: README.md has no line 'Layers, lowest first: ...'" >&2
    exit 1
fi
declare -A rank
i=0
for layer in ${order//</ }; do
    rank[$layer]=$i
    i=$((i + 1))
done

status=0
for dir in "$root"/src/*/; do
    layer=$(basename "$dir")
    if [ -z "${rank[$layer]+set}" ]; then
        echo "src/$layer: folder is not in the README's layer order" >&2
        status=1
        continue
    fi
    while IFS=: read -r file line include; do
        target=$(sed -n 's/^#include "\([^/"]*\)\/.*/\1/p' <<< "$include")
        [ -n "$target" ] || continue
        if [ -z "${rank[$target]+set}" ]; then
            echo "${file#"$root"/}:$line: includes $target/, which is not a layer" >&2
            status=1
        elif [ "${rank[$target]}" -gt "${rank[$layer]}" ]; then
            echo "${file#"$root"/}:$line: $layer includes ${include#\#include } of the higher layer $target" >&2
            status=1
        fi
    done < <(grep -Hn '^#include "' "$dir"*.h "$dir"*.cpp 2>/dev/null || true)
done
exit $status
