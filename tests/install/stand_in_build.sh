# Sourced by the install tests that run scripts/run's build (after harness.sh, with BUILD and SRC set): a
# build folder configured as scripts/run configures its own, with the compiling left out. The compiler and
# the linker are stood in for by a copy of the file that the suite's own build in BUILD made (their one
# output), so that its build makes the files it makes without the minutes of compiling them. While
# FITMARKEL_TEST_HELD names a file, the stand-in makes that file and stays, as a long compile does, until
# it is ended.
stand_in_build() { # folder
  local own="$1" stand_in="$1.stand-in"
  cat >"$stand_in" <<STAND_IN
#!/usr/bin/env bash
if [ -n "\${FITMARKEL_TEST_HELD:-}" ]; then : >"\$FITMARKEL_TEST_HELD"; exec sleep infinity; fi
while [ \$# -gt 0 ] && [ "\$1" != -o ]; do shift; done
out="\$(readlink -f -- "\$2")"
made=$(printf %q "$BUILD")/"\${out#$(printf %q "$own")/}"
if [ -f "\$made" ]; then cp -- "\$made" "\$out"; else : >"\$out"; fi
STAND_IN
  chmod +x "$stand_in"
  cmake -S "$SRC" -B "$own" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER_LAUNCHER="$stand_in" -DCMAKE_CXX_LINKER_LAUNCHER="$stand_in" >"$TMP/configure.log" 2>&1 \
    || { cat "$TMP/configure.log"; return 1; }
}
