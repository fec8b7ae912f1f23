#!/usr/bin/env bash
# Checks the built LV2 bundle as an LV2 host sees it: the stable URI, the
# company metadata, and the object's 24 parameters in order.
set -euo pipefail

bundle=$1
uri=https://brenlow.example/plugins/corvanth-ruvirev-v2
export LV2_PATH
LV2_PATH=$(dirname "$bundle")

fail() { echo "FAIL: $*" >&2; exit 1; }

lv2ls | grep -qx "$uri" || fail "lv2ls does not list $uri"

info=$(lv2info "$uri")
grep -Eq 'Name: +Corvanth-Ruvirev-v2$' <<<"$info" || fail "name"
grep -Eq 'Author: +Brenlow$' <<<"$info" || fail "author"
grep -Eq 'Author Email: +mailto:support@brenlow.example$' <<<"$info" || fail "author e-mail"
grep -Eq 'Author Homepage: +https://brenlow.example$' <<<"$info" || fail "homepage"

expected="x|y|z|object number|layer num|layer level|layer on|width|render mode|reverb level|reverb on|curve pos|osc on|space|pair on|spread|coordinate|master level|master on|snapshot rewrite|snapshot number|x2|y2|z2"
seen=$(awk '/a lv2:Parameter ;/ { take = 1; next }
            take && /rdfs:label/ { sub(/.*rdfs:label "/, ""); sub(/" ;.*/, ""); printf "%s%s", sep, $0; sep = "|"; take = 0 }' \
       "$bundle/dsp.ttl")
[ "$seen" = "$expected" ] || fail "parameters: $seen"

echo "LV2 bundle OK: $uri with 24 parameters"
