#!/usr/bin/env bash
# Fails when any function outside kestrum::amp::avx in the given binaries uses AVX: a wide register
# or a VEX/EVEX-encoded instruction. Only code in that namespace is built for AVX, and only the
# dispatch that checked the processor calls it; an inline function or template compiled for AVX
# under a shared name could be picked by the linker for every caller, and this finds it.
# Usage: check_avx_confined.sh <binary or object>...
set -euo pipefail

status=0
for binary in "$@"; do
    if [[ ! -f "${binary}" ]]; then
        echo "missing: ${binary}" >&2
        status=1
        continue
    fi
    # Mangled names: a function of the namespace, or a local entity (lambda) of one, or a clone.
    report=$(objdump -d --no-show-raw-insn "${binary}" | awk '
        /^[0-9a-f]+ <.*>:$/ {
            name = $2
            sub (/^</, "", name)
            sub (/>:$/, "", name)
            allowed = (name ~ /^_ZZ?NK?7kestrum3amp3avx/)
            if (allowed) avx++
            next
        }
        /^ +[0-9a-f]+:\t/ {
            split ($0, part, "\t")
            insn = part[2]
            mnemonic = insn
            sub (/ .*/, "", mnemonic)
            wide = (insn ~ /%[yz]mm[0-9]/ || insn ~ /%k[0-7]/ || (mnemonic ~ /^v/ && mnemonic !~ /^ver[rw]$/))
            if (wide && ! allowed && ! (name in seen)) {
                seen[name] = 1
                printf "AVX outside its namespace: %s (%s)\n", name, insn
                bad++
            }
        }
        END {
            printf "avx functions: %d\n", avx
            exit bad > 0 ? 1 : 0
        }') || { echo "${report}" | c++filt >&2; echo "FAILED: ${binary}" >&2; status=1; continue; }
    # A stripped binary would pass blind: the AVX build must be found by name.
    if [[ "${report}" == "avx functions: 0" ]]; then
        echo "no function of kestrum::amp::avx found in ${binary} (stripped, or the AVX build left out)" >&2
        status=1
        continue
    fi
    echo "${binary}: ${report}"
done
exit "${status}"
