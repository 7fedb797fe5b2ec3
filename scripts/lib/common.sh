# Shared by the scripts in scripts/: package set-up and the build.
# shellcheck shell=bash

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Debian packages the build, the tests, the demo and the screenshots need.
KAVREL_PACKAGES=(
    build-essential cmake ninja-build pkg-config git
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-svg-dev qt6-translations-l10n libgl-dev
    xvfb xauth x11-utils fonts-dejavu-core
    iproute2 util-linux
    clang libclang-rt-14-dev clang-tidy
    appstream desktop-file-utils dpkg-dev lintian bash-completion
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine64 lld
    mosquitto libmosquitto-dev mosquitto-clients libssl-dev
)

as_root() {
    if [[ "$(id -u)" -eq 0 ]]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "need root to run: $*" >&2
        return 1
    fi
}

# Installs whatever of KAVREL_PACKAGES (plus any extra arguments) is missing.
ensure_packages() {
    local missing=() p
    for p in "${KAVREL_PACKAGES[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    if [[ ${#missing[@]} -gt 0 ]]; then
        echo "== installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        as_root apt-get -o DPkg::Lock::Timeout=900 update -q
        as_root apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}" </dev/null
    fi
}

# configure_and_build PRESET
configure_and_build() {
    local preset="$1"
    # Presets are read from the current directory.
    echo "== configuring ($preset)"
    (cd "$ROOT" && cmake --preset "$preset" >/dev/null)
    echo "== building ($preset)"
    (cd "$ROOT" && cmake --build --preset "$preset" -j "$(nproc)")
}

build_dir() {
    case "$1" in
        default) echo "$ROOT/build" ;;
        *) echo "$ROOT/build-$1" ;;
    esac
}
