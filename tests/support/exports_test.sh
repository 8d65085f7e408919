#!/bin/sh
# exports_test.sh LIBRARY HEADER: the shared library defines for others exactly the functions
# its client header declares with VL_API, nothing more and nothing less (the linker's own
# section markers aside).
set -eu
library=$1
header=$2
declared=$(sed -n 's/^VL_API .*[A-Z]*ENTRY \([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' "$header" | sort)
defined=$(nm -D --defined-only "$library" | awk '{ print $NF }' \
    | grep -v -x -e _edata -e _end -e __bss_start -e _init -e _fini | sort)
[ -n "$declared" ] || { echo "no VL_API declarations found in $header"; exit 1; }
if [ "$declared" != "$defined" ]; then
    echo "declared in $header but not exported (<) or exported but not declared (>):"
    printf '%s\n' "$declared" >"${TMPDIR:-/tmp}/exports-declared.$$"
    printf '%s\n' "$defined" | diff "${TMPDIR:-/tmp}/exports-declared.$$" - || true
    rm -f "${TMPDIR:-/tmp}/exports-declared.$$"
    exit 1
fi
