#!/usr/bin/env bash
# Prints how much ./run.sh and ./test.sh make apt download and install on a
# fresh, minimal Debian 12 (the "required" packages and apt, as in a
# debian:12 container), whatever this machine already has: apt plans the
# install against a status file that lists only those packages, and
# --print-uris gives each download's size; installed sizes come from
# apt-cache show. With a built program (build/mossbright, or the path given
# as the argument) it also prints what that program needs at run time: the
# packages its libraries come from and the windows' font, with everything
# they depend on. Needs an apt-get update'd package list; changes nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/archives/partial"

# The minimal system: the required packages, apt, and what they depend on.
mapfile -t base < <(dpkg-query -W -f='${Package} ${Priority}\n' | awk '$2 == "required" {print $1}')
apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances apt tzdata "${base[@]}" 2>/dev/null |
    grep -v '^[ <]' | sort -u >"$work/base"
/usr/bin/python3 - "$work/base" >"$work/status" <<'EOF'
import re, sys
wanted = set(open(sys.argv[1]).read().split())
for stanza in open("/var/lib/dpkg/status").read().split("\n\n"):
    name = re.search(r"^Package: (\S+)", stanza, re.M)
    if name and name.group(1) in wanted and "Status: install ok installed" in stanza:
        print(stanza.strip() + "\n")
EOF

# footprint LABEL PACKAGE...: one line with the count, download and installed size.
footprint() {
    local label=$1
    shift
    local apt=(apt-get -qq -o Dir::State::status="$work/status"
        -o Dir::Cache::archives="$work/archives" -o APT::Install-Recommends=false)
    local download names installed
    download=$("${apt[@]}" --print-uris install "$@" | awk '/^\x27/ {s += $3} END {print s}')
    names=$("${apt[@]}" --simulate install "$@" | awk '$1 == "Inst" {print $2}')
    # shellcheck disable=SC2086
    installed=$(apt-cache show --no-all-versions $names | awk '/^Installed-Size:/ {s += $2} END {print s}')
    awk -v label="$label" -v count="$(wc -w <<<"$names")" -v download="$download" \
        -v installed="$installed" 'BEGIN {printf "%-30s %4d packages, %6.1f MB download, %6.1f MB installed\n",
            label, count, download / 1e6, installed * 1024 / 1e6}'
}

footprint "./run.sh (run packages)" "${RUN_PACKAGES[@]}"
footprint "./test.sh (all packages)" "${PACKAGES[@]}"

binary=${1:-build/mossbright}
if [ -x "$binary" ]; then
    # Each library's owner; with the merged /usr, a package may have
    # installed the file under /lib rather than the /usr/lib it resolves to.
    mapfile -t libs < <(ldd "$binary" | awk '$3 ~ /^\// {print $3}' | xargs -r realpath)
    mapfile -t owners < <(for f in "${libs[@]}"; do
        dpkg-query -S "$f" 2>/dev/null || dpkg-query -S "${f#/usr}" 2>/dev/null || true
    done | cut -d: -f1 | sort -u)
    footprint "$binary at run time" "${owners[@]}" fonts-vlgothic
fi
