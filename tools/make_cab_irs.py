#!/usr/bin/python3
"""Writes the built-in cabinet impulse responses into Resources/ir/.

Each cabinet family has a designed magnitude response (low resonance, box
type, the cone's presence peaks and dips, the high roll-off). The numbered
variants of a family are mic positions: I on the cone centre (brightest),
II half-way out, III towards the edge (darker, a little warmer), each with a
small comb from the mic's distance to the baffle. Every magnitude response
is turned into a minimum-phase impulse response with the real-cepstrum
method, so the files start at once and need no trimming.

The output is deterministic: no randomness, no time stamps. Running the
script again writes the same bytes. It checks its own output and exits
non-zero when two files sound too much alike or a file is out of format.

Needs only Python 3 and numpy (Debian: python3-numpy).
"""

import itertools
import os
import struct
import sys

import numpy as np

SAMPLE_RATE = 48000
BITS = 24
LENGTH = 9600                # 0.2 s
FADE_LENGTH = 480            # 10 ms raised-cosine fade at the end
PEAK_DBFS = -1.0
FFT_SIZE = 1 << 15           # design grid; long enough to keep cepstral aliasing negligible
FLOOR_DB = -110.0            # keeps log() finite in the stop bands

# Comparison of two files: FFT size and band used both here and in the tests.
COMPARE_FFT_SIZE = 16384
COMPARE_LOW_HZ = 100.0
COMPARE_HIGH_HZ = 8000.0
MIN_DIFFERENCE_DB = 1.0

# Table order of the resource list; also the order the files are written in.
FILES = [
    "TOLVEN I", "TOLVEN II", "TOLVEN III",
    "KASDRO I", "KASDRO II",
    "PELUNA I",
    "MAROVI I", "MAROVI II",
    "ESKAR I", "ESKAR II",
    "DUVANE I", "DUVANE II",
    "RILMO II", "RILMO III",
    "SORVIK I", "SORVIK II", "SORVIK III",
    "NUVERA I", "NUVERA II", "NUVERA III",
    "LOBRIX II",
    "VERUNA I", "VERUNA II",
    "HOLBRAN I", "HOLBRAN II", "HOLBRAN III",
]

# Cabinet families.
#   res:      cone-in-box resonance (Hz, Q); a closed box gives a clear bump
#   open:     corner of the extra bass loss of an open back (Hz), or None
#   low:      low/low-mid bells (Hz, dB, Q): boxiness, scoops
#   presence: the cone's peaks and dips between 1.5 and 5 kHz (Hz, dB, Q)
#   lowpass:  roll-off corner (Hz) and Butterworth order
#   comb:     mic-to-baffle reflection delay at the cone centre (ms) and gain
FAMILIES = {
    # 4x12 closed back, mid-forward British voicing
    "TOLVEN": dict(res=(95, 1.6), open=None,
                   low=[(450, -2.0, 1.2)],
                   presence=[(1800, 1.5, 2.0), (2400, 5.0, 2.5), (3050, -3.0, 4.0), (3900, 4.0, 3.0)],
                   lowpass=(5800, 8), comb=(0.30, 0.16)),
    # 4x12 closed back, darker and rounder
    "KASDRO": dict(res=(85, 1.4), open=None,
                   low=[(220, 1.5, 1.0), (900, 2.5, 1.2)],
                   presence=[(1650, 4.0, 2.0), (2500, -4.0, 3.0), (3300, 2.5, 2.5)],
                   lowpass=(4400, 5), comb=(0.36, 0.15)),
    # 1x12 open back, bright American clean voicing
    "PELUNA": dict(res=(120, 0.9), open=140,
                   low=[(350, -1.0, 1.0)],
                   presence=[(2500, 4.0, 2.5), (3400, -3.0, 3.0), (4300, 5.0, 2.5)],
                   lowpass=(6000, 6), comb=(0.26, 0.18)),
    # 2x12 open back, balanced
    "MAROVI": dict(res=(110, 1.1), open=115,
                   low=[(300, 1.0, 1.2)],
                   presence=[(1900, 4.0, 2.0), (2700, -3.0, 3.5), (3500, 3.0, 2.5)],
                   lowpass=(5300, 10), comb=(0.42, 0.17)),
    # 2x10 open back, thin and glassy
    "ESKAR": dict(res=(130, 1.0), open=160,
                  low=[(600, -1.5, 1.0)],
                  presence=[(1600, -2.5, 2.0), (3200, 6.0, 2.0), (5200, 2.0, 3.0)],
                  lowpass=(7200, 6), comb=(0.22, 0.18)),
    # 4x10 closed back, punchy low mids
    "DUVANE": dict(res=(105, 1.5), open=None,
                   low=[(280, 2.0, 1.2), (900, -1.0, 1.5)],
                   presence=[(1600, 3.0, 2.0), (2600, 4.0, 2.5), (3600, -3.0, 3.0)],
                   lowpass=(6600, 8), comb=(0.33, 0.16)),
    # 1x12 closed back, boxy and focused
    "RILMO": dict(res=(115, 1.8), open=None,
                  low=[(250, 2.5, 1.5), (550, -2.0, 1.5)],
                  presence=[(1200, 3.0, 2.0), (2700, 4.0, 2.5), (3600, -4.0, 3.0)],
                  lowpass=(6000, 10), comb=(0.38, 0.17)),
    # 4x12 closed back, modern high-gain: deep bump, scooped, hard top
    "SORVIK": dict(res=(80, 2.0), open=None,
                   low=[(500, -3.0, 1.0)],
                   presence=[(2300, -1.5, 2.5), (3500, 5.0, 2.5), (5000, 3.0, 3.0)],
                   lowpass=(6500, 10), comb=(0.28, 0.15)),
    # 2x12 closed back, upper-mid bite
    "NUVERA": dict(res=(100, 1.3), open=None,
                   low=[(400, -1.0, 1.0)],
                   presence=[(1500, 2.0, 2.0), (2200, -2.0, 3.0), (2900, 6.0, 2.5), (4000, -3.0, 3.0)],
                   lowpass=(5300, 8), comb=(0.45, 0.16)),
    # 1x10 open back, small and nasal
    "LOBRIX": dict(res=(130, 0.8), open=180,
                   low=[(800, 1.5, 1.2)],
                   presence=[(1900, 6.0, 2.0), (2800, -2.0, 3.0), (3600, 2.0, 3.0)],
                   lowpass=(5000, 6), comb=(0.24, 0.18)),
    # 2x12 open back, warm vintage speakers
    "VERUNA": dict(res=(90, 1.2), open=100,
                   low=[(200, 1.0, 1.0)],
                   presence=[(1700, 4.0, 2.0), (2900, 2.0, 3.0), (3800, -3.0, 3.0)],
                   lowpass=(5000, 10), comb=(0.40, 0.17)),
    # 4x12 closed back, large and deep
    "HOLBRAN": dict(res=(72, 2.2), open=None,
                    low=[(180, 1.5, 1.0), (650, -1.5, 1.2)],
                    presence=[(1400, 2.0, 2.0), (2300, 4.0, 2.5), (3000, -3.0, 3.5), (3800, 3.0, 3.0)],
                    lowpass=(4800, 8), comb=(0.50, 0.15)),
}

# Mic position (0 = cone centre, 1 = edge) of each variant numeral.
MIC_POSITION = {"I": 0.0, "II": 0.5, "III": 1.0}


def db_to_gain(db):
    return 10.0 ** (db / 20.0)


def highpass2(f, f0, q):
    x = f / f0
    return x * x / np.sqrt((1.0 - x * x) ** 2 + (x / q) ** 2)


def highpass1(f, f0):
    x = f / f0
    return x / np.sqrt(1.0 + x * x)


def butterworth_lowpass(f, fc, order):
    return 1.0 / np.sqrt(1.0 + (f / fc) ** (2 * order))


def bell(f, f0, gain_db, q):
    """Magnitude of an analogue peaking filter (constant-Q, symmetric boost/cut)."""
    a = db_to_gain(gain_db / 2.0)
    x = f / f0
    re = 1.0 - x * x
    num = np.sqrt(re ** 2 + (x * a / q) ** 2)
    den = np.sqrt(re ** 2 + (x / (a * q)) ** 2)
    return num / den


def shelf1(f, corner, gain_db):
    """First-order shelf: unity well below the corner, gain_db well above it."""
    g = db_to_gain(gain_db)
    x = f / corner
    return np.sqrt((1.0 + (g * x) ** 2) / (1.0 + x * x))


def comb(f, delay_ms, gain):
    w = 2.0 * np.pi * f * delay_ms * 1e-3
    return np.abs(1.0 + gain * np.exp(-1j * w))


def design_magnitude(family, position, f):
    p = FAMILIES[family]
    mag = highpass2(f, p["res"][0], p["res"][1])
    if p["open"] is not None:
        mag = mag * highpass1(f, p["open"])

    for f0, g, q in p["low"]:
        mag = mag * bell(f, f0, g, q)

    # Off-centre the cone's top end reaches the mic less: smaller peaks.
    for f0, g, q in p["presence"]:
        scale = 1.0 - 0.45 * position if g > 0 else 1.0
        mag = mag * bell(f, f0, g * scale, q)

    lp_corner, lp_order = p["lowpass"]
    mag = mag * butterworth_lowpass(f, lp_corner * (1.0 - 0.2 * position), lp_order)
    # Beyond the roll-off the cone keeps falling; keep the far top well down.
    mag = mag * butterworth_lowpass(f, 11000.0, 2)

    # Towards the edge: darker top, a little more low-mid weight.
    mag = mag * shelf1(f, 2500.0, -5.0 * position)
    mag = mag * bell(f, 250.0, 2.0 * position, 0.8)

    delay_ms, gain = p["comb"]
    mag = mag * comb(f, delay_ms * (1.0 + 0.6 * position), gain + 0.04 * position)
    return mag


def minimum_phase(mag_half):
    """Minimum-phase impulse response from a magnitude on bins 0..N/2 (real cepstrum)."""
    n = (len(mag_half) - 1) * 2
    log_mag = np.log(np.maximum(mag_half, db_to_gain(FLOOR_DB)))
    cep = np.fft.irfft(log_mag, n)
    fold = np.zeros(n)
    fold[0] = cep[0]
    fold[1:n // 2] = 2.0 * cep[1:n // 2]
    fold[n // 2] = cep[n // 2]
    return np.fft.irfft(np.exp(np.fft.rfft(fold)), n)


def render(name):
    family, numeral = name.split(" ")
    f = np.fft.rfftfreq(FFT_SIZE, 1.0 / SAMPLE_RATE)
    mag = design_magnitude(family, MIC_POSITION[numeral], f)
    mag = mag / np.max(mag)
    h = minimum_phase(mag)[:LENGTH].copy()

    fade = 0.5 * (1.0 + np.cos(np.linspace(0.0, np.pi, FADE_LENGTH)))
    h[-FADE_LENGTH:] *= fade

    h *= db_to_gain(PEAK_DBFS) / np.max(np.abs(h))
    full_scale = (1 << (BITS - 1)) - 1
    return np.clip(np.round(h * full_scale), -full_scale - 1, full_scale).astype(np.int64)


def wav_bytes(samples):
    data = bytearray()
    for s in samples:
        data += int(s).to_bytes(3, "little", signed=True)
    block_align = BITS // 8
    fmt = struct.pack("<HHIIHH", 1, 1, SAMPLE_RATE, SAMPLE_RATE * block_align, block_align, BITS)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + bytes(data)
    if len(data) % 2:
        body += b"\0"
    return b"RIFF" + struct.pack("<I", len(body)) + body


def magnitude_db(samples):
    spectrum = np.abs(np.fft.rfft(samples.astype(np.float64) / (1 << (BITS - 1)), COMPARE_FFT_SIZE))
    freqs = np.fft.rfftfreq(COMPARE_FFT_SIZE, 1.0 / SAMPLE_RATE)
    band = (freqs >= COMPARE_LOW_HZ) & (freqs <= COMPARE_HIGH_HZ)
    return 20.0 * np.log10(spectrum[band] + 1e-12)


def difference_db(a_db, b_db):
    """RMS of the dB difference with the mean level offset removed, so that a
    pair differing only in overall gain does not count as different."""
    d = a_db - b_db
    return float(np.sqrt(np.mean((d - np.mean(d)) ** 2)))


def check(rendered):
    problems = []
    for name, samples in rendered.items():
        seconds = len(samples) / SAMPLE_RATE
        if not 0.1 <= seconds <= 0.25:
            problems.append(f"{name}: length {seconds:.3f} s")
        if np.max(np.abs(samples[:64])) < (1 << (BITS - 1)) * 1e-3:
            problems.append(f"{name}: starts with silence")

    spectra = {name: magnitude_db(s) for name, s in rendered.items()}
    closest = (None, float("inf"))
    for a, b in itertools.combinations(rendered, 2):
        d = difference_db(spectra[a], spectra[b])
        if d < closest[1]:
            closest = ((a, b), d)
        if d <= MIN_DIFFERENCE_DB:
            problems.append(f"{a} / {b}: only {d:.2f} dB apart")
    return problems, closest


def main():
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_dir = os.path.join(repo, "Resources", "ir")

    rendered = {name: render(name) for name in FILES}
    problems, closest = check(rendered)
    if problems:
        for p in problems:
            print("error:", p, file=sys.stderr)
        return 1

    os.makedirs(out_dir, exist_ok=True)
    for name in FILES:
        with open(os.path.join(out_dir, name + ".wav"), "wb") as f:
            f.write(wav_bytes(rendered[name]))

    pair, d = closest
    print(f"wrote {len(FILES)} files to {out_dir}; closest pair {pair[0]} / {pair[1]}: {d:.2f} dB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
