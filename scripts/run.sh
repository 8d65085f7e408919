#!/bin/sh
# Installs what is needed, builds everything and starts the talk server in the foreground
# (headless without DISPLAY; its status log goes to standard output). Arguments go to vltalk.
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh
./scripts/build.sh default
cat <<EOT
Starting the talk server: clients on TCP port 1779, other talk servers on port 1781, notice
lines from ./vltalk.not. Try it from two more terminals:
    build/bin/vlprobe ann
    build/bin/vlprobe bob
(typed lines are chat; "/msg bob hi" writes privately; "/quit" logs out). Ctrl+C stops the
server in order.
EOT
exec build/bin/vltalk "$@"
