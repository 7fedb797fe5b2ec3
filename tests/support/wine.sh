# Sourced by the tests that run Windows programs under wine64: where wine64
# and its own wineserver are, and a timed log line.

log() {
    printf '[%5ds] %s\n' "$SECONDS" "$*"
}

find_wine() {
    local candidate
    for candidate in "$(command -v wine64 2>/dev/null || true)" /usr/lib/wine/wine64; do
        if [[ -n "$candidate" && -x "$candidate" ]]; then
            echo "$candidate"
            return 0
        fi
    done
    return 1
}

# The wineserver that belongs to the wine binary found.
find_wineserver() {
    local dir candidate
    dir="$(dirname "$(readlink -f "$1")")"
    for candidate in "$dir/wineserver64" "$dir/wineserver" "$(command -v wineserver 2>/dev/null || true)"; do
        if [[ -n "$candidate" && -x "$candidate" ]]; then
            echo "$candidate"
            return 0
        fi
    done
    return 1
}
