#!/usr/bin/env bash
# Installs what is missing, builds in build/ and starts Mossbright.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
ensure_packages
configure_and_build build
if [ ! -x build/mossbright ]; then
    echo "Built the core; the program's windows are not there yet."
    exit 0
fi
exec build/mossbright
