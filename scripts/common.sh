# Shared by run.sh and test.sh: install what is missing, configure and build.
# Sourced, not run; quiet when there is nothing to do.

# What building and running the program needs (./run.sh): the compiler, the
# toolkit, page layout and HTTP headers, and the font of the Japanese text in
# every window and pane, whose narrow Latin letters also fit the dialogs'
# classic layouts (VL Gothic and VL PGothic).
RUN_PACKAGES=(
    build-essential cmake pkg-config
    libgtkmm-3.0-dev liblitehtml-dev libsoup-3.0-dev
    fonts-vlgothic
)
# What the tests, the sanitizer and fuzz builds and the benchmarks need on
# top of that; WebKitGTK only for the benchmark's baseline window; nginx
# and squid (with its basic_ncsa_auth) as the real service and proxy that
# the image session is tested against, openssl for the certificates of the
# https tests; Orca, the screen reader the panes are tested with.
TEST_PACKAGES=(
    libgtest-dev libgmock-dev libbenchmark-dev libwebkit2gtk-4.1-dev zlib1g-dev
    clang libclang-rt-14-dev clang-format
    xvfb xauth xdotool x11-utils libx11-dev libxtst-dev
    desktop-file-utils appstream librsvg2-bin weston
    at-spi2-core dbus-daemon libatspi2.0-dev orca
    locales libc-l10n
    nginx squid openssl
)
PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}")

# ensure_packages [PACKAGE...]: installs those of the packages (all of
# PACKAGES when none are named) that are missing.
ensure_packages() {
    local missing=() p wanted=("$@")
    [ ${#wanted[@]} -gt 0 ] || wanted=("${PACKAGES[@]}")
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            apt=(sudo env DEBIAN_FRONTEND=noninteractive apt-get)
        else
            echo "Missing packages. Run as root: apt-get install -y ${missing[*]}" >&2
            exit 1
        fi
    fi
    echo "Installing: ${missing[*]}"
    "${apt[@]}" update -qq >/dev/null
    "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# configure_and_build DIR [cmake options...]: builds quietly, shows the log on
# failure. BUILD_TARGETS (blank-separated), when set, builds those targets alone.
configure_and_build() {
    local dir=$1
    shift
    local log="$dir/build.log"
    mkdir -p "$dir"
    if ! { cmake -S . -B "$dir" "$@" && cmake --build "$dir" -j "$(nproc)" ${BUILD_TARGETS:+--target $BUILD_TARGETS}; } >"$log" 2>&1; then
        cat "$log" >&2
        echo "Build failed in $dir (log: $log)" >&2
        exit 1
    fi
    grep -E "warning:" "$log" >&2 || true
}

# build_old_program COMMIT: builds the program alone as it was at COMMIT, in
# a throwaway worktree that goes when the script ends; its path is left in
# old_tree (the program: $old_tree/build/mossbright).
build_old_program() {
    old_tree=$(mktemp -d)
    trap 'git worktree remove --force "$old_tree" 2>/dev/null || rm -rf "$old_tree"' EXIT
    git worktree add --detach --force "$old_tree" "$1" >/dev/null
    (cd "$old_tree" && BUILD_TARGETS=mossbright configure_and_build build \
        -DMOSSBRIGHT_BUILD_TESTS=OFF -DMOSSBRIGHT_BUILD_BENCH=OFF)
}
