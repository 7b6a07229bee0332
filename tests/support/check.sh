# tests/support/check.sh: the counting of a shell test, sourced by it. `check WHAT COMMAND...`
# runs COMMAND with its output kept in the file $check_log, counts it as passed or failed, and
# on a failure prints WHAT and that output; `summary` prints "N passed, N failed" and returns
# 1 when a check failed.
passed=0; failed=0
check() {
    local what=$1; shift
    if "$@" >"$check_log" 2>&1; then passed=$((passed + 1)); else
        failed=$((failed + 1)); echo "FAIL: $what"; sed 's/^/    /' "$check_log"; fi
}
summary() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
