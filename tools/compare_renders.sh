#!/usr/bin/env bash
# Renders every factory preset through two builds of the render tool and reports, per preset,
# whether the outputs are identical and otherwise the largest sample difference relative to peak.
# Used to check that a speed change keeps the sound.
#   tools/compare_renders.sh <baseline KestrumRender> <new KestrumRender> [--block N] [--rate HZ]
set -euo pipefail
old="$1"; new="$2"; shift 2
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The same input for both: a render tool built elsewhere would look for the phrase in its own tree.
phrase="${root}/tools/render/plucked-phrase.wav"
out="$(mktemp -d)"
trap 'rm -rf "${out}"' EXIT
for preset in "${root}"/Resources/presets/*.orv; do
  name="$(basename "${preset}" .orv)"
  "${old}" --preset "${preset}" --in "${phrase}" --out "${out}/old.wav" "$@" >/dev/null
  "${new}" --preset "${preset}" --in "${phrase}" --out "${out}/new.wav" "$@" >/dev/null
  python3 - "${out}/old.wav" "${out}/new.wav" "${name}" <<'PY'
import sys, wave, struct
def read(path):
    # 32-bit float WAV (format 3) or 16/24/32-bit PCM, as a flat list of floats.
    data = open(path, 'rb').read()
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos+4], struct.unpack('<I', data[pos+4:pos+8])[0]
        body = data[pos+8:pos+8+size]
        if cid == b'fmt ':
            fmt = struct.unpack('<HHIIHH', body[:16])
        elif cid == b'data':
            bits = fmt[5]
            if fmt[0] == 3 or (fmt[0] == 0xFFFE and bits == 32):
                samples = struct.unpack('<%df' % (len(body) // 4), body)
            elif bits == 16:
                samples = [v / 32768 for v in struct.unpack('<%dh' % (len(body) // 2), body)]
            elif bits == 24:
                samples = [int.from_bytes(body[i:i+3], 'little', signed=True) / 8388608 for i in range(0, len(body) - 2, 3)]
            else:
                samples = [v / 2147483648 for v in struct.unpack('<%di' % (len(body) // 4), body)]
        pos += 8 + size + (size & 1)
    return samples
a, b, name = read(sys.argv[1]), read(sys.argv[2]), sys.argv[3]
if len(a) != len(b):
    print(f"{name}: lengths differ ({len(a)} vs {len(b)})"); sys.exit(0)
peak = max(max(abs(v) for v in a), 1e-30)
diff = max((abs(x - y) for x, y in zip(a, b)), default=0.0)
print(f"{name}: " + ("identical" if diff == 0 else f"largest difference {diff / peak:.3g} of peak ({20 * __import__('math').log10(max(diff / peak, 1e-30)):.1f} dB)"))
PY
done
