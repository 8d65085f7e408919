#!/bin/sh
# Installs what is needed, builds everything and starts the talk server in the foreground
# (headless without DISPLAY; its status log goes to standard output). Arguments go to vltalk.
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh
./scripts/build.sh default
if [ ! -x build/bin/vltalk ]; then
    echo "Built everything; the talk server is not part of the tree yet."
    exit 0
fi
exec build/bin/vltalk "$@"
