#!/usr/bin/env bash
# install_packages_test.sh SCRIPT: ./install-packages on a machine that lacks
# every package, with apt-get, dpkg-query and sudo stood in for. It says what
# it installs and that it did, one line each, and apt-get's output goes only
# to the log file it names; when apt-get fails, it ends with apt-get's status
# and shows the log's last lines on standard error.
set -euo pipefail
script=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
mkdir "$fake/bin" "$fake/tmp"
printf '#!/bin/sh\nexit 1\n' >"$fake/bin/dpkg-query"
printf '#!/bin/sh\nexec "$@"\n' >"$fake/bin/sudo"
cat >"$fake/bin/apt-get" <<'APT'
#!/bin/sh
i=1
while [ $i -le 600 ]; do echo "apt-get $1: progress $i"; i=$((i + 1)); done
if [ "$1" = install ] && [ -n "${APT_FAILS:-}" ]; then echo "E: no such package" >&2; exit 100; fi
APT
chmod +x "$fake"/bin/*
fail() { echo "install_packages_test: $*" >&2; exit 1; }
count=$("$script" --list | wc -l)

run() { PATH=$fake/bin:$PATH TMPDIR=$fake/tmp "$script" >"$fake/out" 2>"$fake/err"; }
run || fail "exit status $? where apt-get succeeds"
log=$(sed -n 's/^install-packages: installing .* (log: \(.*\)): .*/\1/p' "$fake/out")
[[ -n $log && -f $log ]] || fail "no log named: $(cat "$fake/out")"
[[ $(sed -n 2p "$fake/out") == "install-packages: installed $count packages" ]] ||
  fail "standard output: $(cat "$fake/out")"
(($(wc -l <"$fake/out") == 2)) || fail "$(wc -l <"$fake/out") lines on standard output"
[[ ! -s $fake/err ]] || fail "standard error: $(cat "$fake/err")"
(($(grep -c '^apt-get update: progress' "$log") == 600 && $(grep -c '^apt-get install:' "$log") == 600)) ||
  fail "the log lacks apt-get's output"
rm -f "$fake"/tmp/*

status=0
APT_FAILS=1 run || status=$?
((status == 100)) || fail "exit status $status where apt-get install fails with 100"
(($(wc -l <"$fake/out") == 1)) || fail "standard output: $(cat "$fake/out")"
log=$(ls "$fake"/tmp/install-packages.*.log)
[[ $(head -1 "$fake/err") == "install-packages: apt-get install failed with status 100; the end of $log:" ]] ||
  fail "standard error begins: $(head -1 "$fake/err")"
[[ $(tail -1 "$fake/err") == "E: no such package" ]] || fail "the log's end not shown"
(($(wc -l <"$fake/err") < 40)) || fail "$(wc -l <"$fake/err") lines on standard error"
echo "install-packages: quiet, its log named, the log's end shown on a failure"
