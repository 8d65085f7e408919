#!/bin/sh
# Checks of the Debian packages, one step per call (see CMakeLists.txt):
#   packaging_test.sh STEP BUILD_DIR WORK_DIR
# "build" makes the packages into WORK_DIR/debs and unpacks them all into WORK_DIR/root; the
# other steps read them from there. Every failed check prints what it expected and exits 1.
set -eu
step=$1 build=$2 work=$3
debs=$work/debs root=$work/root
version=3.16.0

fail() { echo "FAIL: $*" >&2; exit 1; }
deb() { echo "$debs/$1_${version}_amd64.deb"; }
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
expect_field() {   # package field pattern
    value=$(field "$1" "$2")
    echo "$value" | grep -Eq -- "$3" || fail "$1: $2 is '$value', expected to match '$3'"
}
expect_file() {    # package path
    dpkg-deb -c "$(deb "$1")" | awk '{ print $6 }' | grep -qx -- ".$2" || fail "$1 does not hold $2"
}

case $step in
build)
    rm -rf "$work" && mkdir -p "$debs" "$root"
    (cd "$build" && cpack -B "$debs" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
    for package in "$debs"/*.deb; do dpkg-deb -x "$package" "$root"; done
    ;;
Contents)
    for package in libvantorel3 libvantorel-dev vantorel-servers vantorel-installer vantorel-tools; do
        [ -f "$(deb $package)" ] || fail "no package $package"
        expect_field $package Version "^$version\$"
        expect_field $package Architecture '^amd64$'
        expect_field $package Maintainer '.'
        expect_field $package Description '.'
    done
    # Dependencies come from the programs' and libraries' own needs (dpkg-shlibdeps).
    expect_field libvantorel3 Depends 'libc6 \(>= [0-9.]+\)'
    expect_field libvantorel3 Depends 'libx11-6'
    expect_field libvantorel3 Depends 'libfreetype6'
    expect_field libvantorel3 Depends 'xfonts-100dpi'
    for package in libvantorel-dev vantorel-servers vantorel-installer vantorel-tools; do
        expect_field $package Depends "libvantorel3 \\(= $version\\)"
    done
    expect_field vantorel-servers Depends 'libstdc\+\+6'
    for library in vlos2 vlpm vlcam vlctrls; do
        expect_file libvantorel3 /usr/lib/x86_64-linux-gnu/lib$library.so.$version
        expect_file libvantorel3 /usr/lib/x86_64-linux-gnu/lib$library.so.3
        expect_file libvantorel-dev /usr/lib/x86_64-linux-gnu/lib$library.so
        soname=$(objdump -p "$root/usr/lib/x86_64-linux-gnu/lib$library.so.$version" | awk '/SONAME/ { print $2 }')
        [ "$soname" = "lib$library.so.3" ] || fail "lib$library soname is '$soname'"
    done
    dpkg-deb --ctrl-tarfile "$(deb libvantorel3)" | tar -xO ./shlibs | grep -q '^libvlcam 3 libvantorel3' \
        || fail "libvantorel3 has no shlibs entry for libvlcam"
    for header in vlcam.h vlctrls.h vlos2types.h vlpm.h vlgpi.h vlpmctl.h; do
        expect_file libvantorel-dev /usr/include/vantorel/$header
    done
    expect_file libvantorel-dev /usr/lib/x86_64-linux-gnu/pkgconfig/vlcam.pc
    expect_file libvantorel-dev /usr/lib/x86_64-linux-gnu/pkgconfig/vlctrls.pc
    for program in vltalk vlecho; do
        expect_file vantorel-servers /usr/bin/$program
        expect_file vantorel-servers /usr/lib/systemd/system/$program.service
        expect_file vantorel-servers /usr/share/man/man1/$program.1.gz
        expect_file vantorel-servers /etc/default/$program
    done
    dpkg-deb --ctrl-tarfile "$(deb vantorel-servers)" | tar -xO ./conffiles | grep -qx /etc/default/vltalk \
        || fail "/etc/default/vltalk is not a conffile"
    expect_file vantorel-installer /usr/bin/vlinstall
    for program in vlprobe vlcall camsnap ctldemo; do
        expect_file vantorel-tools /usr/bin/$program
    done
    # A client compiles and links against the installed headers and libraries alone.
    cat >"$work/client.c" <<'CLIENT'
#include "vlcam.h"
#include "vlctrls.h"
int main(void) { return QCInit() && ExtListBoxRegister(0) ? 0 : 1; }
CLIENT
    flags=$(PKG_CONFIG_PATH="$root/usr/lib/x86_64-linux-gnu/pkgconfig" pkg-config --cflags --libs vlcam vlctrls)
    # (rpath-link stands in for the system's library path, which holds the libraries once installed)
    cc -o "$work/client" "$work/client.c" $flags -Wl,-rpath-link,"$root/usr/lib/x86_64-linux-gnu" \
        || fail "a client does not build against the packages"
    ;;
InstalledTalkServer)
    # The unpacked server, its libraries found without LD_LIBRARY_PATH, in a namespace of its own.
    if ldd "$root/usr/bin/vltalk" | grep -E 'vl[a-z0-9]+\.so' | grep -v "=> $root/" | grep -q .; then
        ldd "$root/usr/bin/vltalk"
        fail "vltalk takes a library from outside the unpacked packages"
    fi
    mkdir -p "$work/talk" && cd "$work/talk"
    echo "Welcome to the packaged server" >vltalk.not
    unshare -n sh -c '
        ip link set lo up
        env -u DISPLAY -u LD_LIBRARY_PATH "$1/usr/bin/vltalk" >server.log 2>&1 &
        server=$!
        for attempt in $(seq 100); do
            ss -ltn | grep -q ":1779 " && break
            sleep 0.1
        done
        (sleep 1; echo hello from the probe; sleep 1; echo /quit) | timeout 20 "$1/usr/bin/vlprobe" ann >probe.log 2>&1
        kill -TERM $server
        wait $server
        echo $? >server.status' sh "$root"
    grep -qx '\* version accepted' probe.log || { cat probe.log; fail "the probe was not accepted"; }
    grep -qx '! Welcome to the packaged server' probe.log || { cat probe.log; fail "no notice line"; }
    [ "$(cat server.status)" = 1 ] || fail "vltalk ended with $(cat server.status) after SIGTERM, expected 1"
    ;;
InstallPrefix)
    # cmake --install into any prefix gives programs that find their libraries there.
    rm -rf "$work/prefix"
    cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" || fail "cmake --install"
    libdir=$work/prefix/lib/x86_64-linux-gnu
    [ -f "$libdir/libvlpm.so.$version" ] || fail "no $libdir/libvlpm.so.$version"
    [ -f "$work/prefix/etc/default/vltalk" ] || fail "no settings file under the prefix"
    grep -qx "ExecStart=$work/prefix/bin/vltalk \$VLTALK_UPLINK" "$work/prefix/lib/systemd/system/vltalk.service" \
        || fail "the unit does not start the installed program"
    for program in vltalk vlecho vlinstall; do
        env -u LD_LIBRARY_PATH ldd "$work/prefix/bin/$program" | grep -E 'vl[a-z0-9]+\.so' | grep -v "=> $work/prefix/" \
            && fail "$program takes a library from outside the prefix"
    done
    grep -q "^prefix=\${pcfiledir}/../../..\$" "$libdir/pkgconfig/vlcam.pc" || fail "vlcam.pc is not relocatable"
    ;;
SystemdUnits)
    # Verified as installed, with their paths pointing into the unpacked packages.
    for unit in vltalk vlecho; do
        sed -e "s#=/usr/bin/#=$root/usr/bin/#" -e "s#=-/etc/#=-$root/etc/#" \
            "$root/usr/lib/systemd/system/$unit.service" >"$work/$unit.service"
        MANPATH="$root/usr/share/man" systemd-analyze verify "$work/$unit.service" || fail "$unit.service"
        grep -qx 'Restart=on-failure' "$work/$unit.service" || fail "$unit.service does not restart on failure"
        grep -qx 'DynamicUser=yes' "$work/$unit.service" || fail "$unit.service runs as root"
    done
    grep -qx 'ExecStart=/usr/bin/vltalk $VLTALK_UPLINK' "$root/usr/lib/systemd/system/vltalk.service" \
        || fail "vltalk.service does not take its uplink from the settings file"
    grep -qx 'EnvironmentFile=-/etc/default/vltalk' "$root/usr/lib/systemd/system/vltalk.service" \
        || fail "vltalk.service does not read /etc/default/vltalk"
    ;;
ManPages)
    for program in "$root"/usr/bin/*; do
        [ -f "$root/usr/share/man/man1/$(basename "$program").1.gz" ] || fail "no man page for $(basename "$program")"
    done
    for page in "$root"/usr/share/man/man1/*.1.gz; do
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
        LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q 'EXIT STATUS' \
            || fail "$(basename "$page") says nothing of its exit status"
    done
    ;;
*)
    fail "unknown step $step"
    ;;
esac
