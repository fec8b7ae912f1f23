#!/usr/bin/env bash
# Checks that the shipped formats carry nothing that only the tests need: no
# JUCE VST3 hosting classes and no modal loops. Reads each binary's symbol
# table (nm); the control, a test program built with both switched on, must
# show every symbol looked for, so that a renamed JUCE class cannot make the
# check pass on its own.
#
# Usage: shipped_code_test.sh <control program> <shipped binary>...
set -euo pipefail

control=$1
shift

# What VST3 hosting and the modal loops compile into JUCE's modules.
test_only='juce::VST3PluginFormat::|juce::VST3PluginInstance::|juce::MessageManager::runDispatchLoopUntil\(|juce::Component::runModalLoop\('
# What every format carries, so that a binary whose symbols are gone fails.
always='createPluginFilter'

fail() { echo "FAIL: $*" >&2; exit 1; }

symbols_of() {
    nm -C "$1" 2>/dev/null || fail "cannot read the symbols of $1"
}

control_symbols=$(symbols_of "$control")
for pattern in ${test_only//|/ }; do
    grep -Eq "$pattern" <<<"$control_symbols" || fail "the control $control lacks ${pattern//\\/}; the check looks for the wrong names"
done

for binary in "$@"; do
    symbols=$(symbols_of "$binary")
    grep -q "$always" <<<"$symbols" || fail "$binary shows no $always: no symbol table to check"
    if found=$(grep -E "$test_only" <<<"$symbols"); then
        fail "$binary carries test-only code:"$'\n'"$(head -5 <<<"$found")"
    fi
    echo "$(basename "$binary"): no VST3 hosting, no modal loops"
done
