#!/usr/bin/env bash
# check_tls_access.sh LIBRARY: the guest register record must be reached with
# native thread-local storage (one indexed load through gs:[0x58]), never
# through an emulated-TLS call.
set -euo pipefail
lib="$1"
dis="$(llvm-objdump -dr --no-show-raw-insn "$lib")"
body="$(awk '/<_Z[0-9]+guest_pushfd_valuev>:/{on=1;next} on&&/^$/{exit} on' <<<"$dis")"
[ -n "$body" ] || { echo "guest_pushfd_value not found"; exit 1; }
printf '%s\n' "$body"
if grep -E "R_X86_64|IMAGE_REL" <<<"$dis" | grep -E "__emutls|_ZTW" >/dev/null; then echo "FAIL: emulated TLS or a TLS wrapper call in use"; exit 1; fi
grep -qE "%gs:(0x58|88)\b" <<<"$body" || { echo "FAIL: no native TLS access"; exit 1; }
[ "$(grep -c "call" <<<"$body")" -eq 0 ] || { echo "FAIL: a call per access"; exit 1; }
echo "native TLS access: ok"
