#!/usr/bin/env bash
# Installs what is missing, builds in build/ and starts Mossbright.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
ensure_packages
configure_and_build build
exec build/mossbright
