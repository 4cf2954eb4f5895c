#!/usr/bin/python3
"""Writes the built-in cabinet impulse responses into Resources/ir/.

Each response is built from what shapes a close-miked guitar cabinet:

- the speaker's low resonance and the box: a closed back gives a firm bump and
  low-mid weight, an open back rolls the lows off earlier and is thinner;
- cone break-up: an irregular cluster of narrow peaks and dips between about
  1.5 and 6 kHz, drawn once per speaker type from a fixed seed, so every
  family has its own fingerprint;
- the steep fall of the cone above 5 to 6 kHz;
- the microphone: I on the cone's centre (brightest, full proximity lift),
  II off-centre (the break-up peaks softer, the top a little darker), III
  farther back and off-axis (darker, less proximity lift, and a short comb
  from the reflection off the floor and baffle).

The magnitude is turned into a minimum-phase response (real cepstrum), so
every file starts at once. The roll-off corner of each response is solved so
that its smoothed level at 8 kHz lands on the family's target.

Deterministic: fixed seeds, no time stamps; running it again writes the same
bytes. It measures its own output (the same measures as the render tool)
and exits non-zero when a response misses a target or two sound alike.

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

# Targets, checked on the written files.
LEVEL_8K_RANGE = (-36.0, -17.0)     # smoothed 8 kHz level against the 200 Hz to 2 kHz mean
MIN_RIPPLE_DB = 7.0                 # fine structure, 1.5 to 6 kHz, peak to peak
LOW_CORNER_RANGE = (55.0, 140.0)    # smoothed low -3 dB point
MIN_DIFFERENCE_DB = 1.2             # tone difference of every pair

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
#   speaker:  cone resonance in the box (Hz, Q)
#   open:     corner of the extra bass loss of an open back (Hz), or None for a closed box
#   body:     the box's own bells (Hz, dB, Q): low-mid weight, boxiness, scoops
#   breakup:  seed, number of peaks and dips, their largest size in dB
#   presence: a broad lift of the speaker's upper mids (Hz, dB, Q)
#   top:      smoothed 8 kHz level of the cone-centre position (dB) and the fall's order
#   comb:     reflection delay (ms) and gain for the far position
FAMILIES = {
    # 4x12 closed back, mid-forward British voicing
    "TOLVEN": dict(speaker=(95, 1.5), open=None, body=[(160, 2.0, 1.2), (450, -2.0, 1.2)],
                   breakup=(11, 11, 11.0), presence=(2500, 4.0, 1.2), top=(-22.0, 8), comb=(0.9, 0.45)),
    # 4x12 closed back, darker and rounder
    "KASDRO": dict(speaker=(85, 1.3), open=None, body=[(200, 2.5, 1.0), (900, 2.0, 1.2)],
                   breakup=(23, 9, 10.0), presence=(1800, 3.0, 1.2), top=(-28.0, 6), comb=(1.1, 0.4)),
    # 1x12 open back, bright American clean voicing
    "PELUNA": dict(speaker=(105, 0.9), open=120, body=[(350, -1.5, 1.0)],
                   breakup=(37, 10, 10.0), presence=(3200, 3.0, 1.0), top=(-21.0, 6), comb=(0.8, 0.4)),
    # 2x12 open back, balanced
    "MAROVI": dict(speaker=(100, 1.0), open=105, body=[(300, 1.0, 1.2)],
                   breakup=(41, 10, 11.0), presence=(2200, 3.5, 1.2), top=(-25.0, 8), comb=(1.0, 0.42)),
    # 2x10 open back, thin and glassy
    "ESKAR": dict(speaker=(118, 1.0), open=130, body=[(600, -1.5, 1.0)],
                  breakup=(53, 12, 9.0), presence=(3600, 3.0, 1.0), top=(-21.0, 8), comb=(0.7, 0.4)),
    # 4x10 closed back, punchy low mids
    "DUVANE": dict(speaker=(100, 1.4), open=None, body=[(250, 2.5, 1.2), (900, -1.0, 1.5)],
                   breakup=(67, 10, 10.0), presence=(2400, 3.0, 1.2), top=(-24.0, 8), comb=(0.85, 0.45)),
    # 1x12 closed back, boxy and focused
    "RILMO": dict(speaker=(108, 1.6), open=None, body=[(230, 3.0, 1.5), (550, -2.0, 1.5)],
                  breakup=(79, 9, 11.0), presence=(2000, 3.0, 1.4), top=(-24.0, 10), comb=(0.95, 0.42)),
    # 4x12 closed back, modern high-gain: deep bump, scooped, hard top
    "SORVIK": dict(speaker=(98, 1.4), open=None, body=[(160, 1.5, 1.0), (500, -3.0, 1.0)],
                   breakup=(83, 12, 11.0), presence=(3300, 4.5, 1.2), top=(-23.0, 10), comb=(1.2, 0.45)),
    # 2x12 closed back, upper-mid bite
    "NUVERA": dict(speaker=(95, 1.2), open=None, body=[(180, 1.5, 1.0), (400, -1.0, 1.0)],
                   breakup=(97, 11, 11.0), presence=(2800, 5.0, 1.4), top=(-24.0, 8), comb=(1.05, 0.4)),
    # 1x10 open back, small and nasal
    "LOBRIX": dict(speaker=(100, 0.8), open=80, body=[(800, 2.0, 1.2)],
                   breakup=(101, 10, 10.0), presence=(1900, 4.0, 1.4), top=(-26.0, 6), comb=(0.75, 0.4)),
    # 2x12 open back, warm vintage speakers
    "VERUNA": dict(speaker=(90, 1.1), open=95, body=[(200, 1.5, 1.0)],
                   breakup=(113, 9, 10.0), presence=(1700, 3.5, 1.2), top=(-27.0, 8), comb=(1.15, 0.42)),
    # 4x12 closed back, large and deep
    "HOLBRAN": dict(speaker=(100, 1.4), open=None, body=[(170, 1.5, 1.0), (650, -1.5, 1.2)],
                    breakup=(127, 11, 10.5), presence=(2300, 3.5, 1.2), top=(-26.0, 8), comb=(1.3, 0.45)),
}

# The microphone at each numeral:
#   breakup:   how much of the cone's peaks and dips reach it
#   top:       change of the 8 kHz target (dB)
#   proximity: bass lift of a close microphone (dB, shelf below about 180 Hz)
#   comb:      whether the floor and baffle reflection is heard
MIC = {
    "I": dict(breakup=1.0, top=0.0, proximity=3.0, comb=False),
    "II": dict(breakup=0.85, top=-3.5, proximity=2.5, comb=False),
    "III": dict(breakup=0.7, top=-6.0, proximity=0.5, comb=True),
}


def db_to_gain(db):
    return 10.0 ** (db / 20.0)


def highpass2(f, f0, q):
    x = f / f0
    return x * x / np.sqrt((1.0 - x * x) ** 2 + (x / q) ** 2)


def highpass1(f, f0):
    x = f / f0
    return x / np.sqrt(1.0 + x * x)


def lowpass(f, fc, order):
    return 1.0 / np.sqrt(1.0 + (f / fc) ** (2 * order))


def bell(f, f0, gain_db, q):
    """Magnitude of an analogue peaking filter (constant-Q, symmetric boost/cut)."""
    a = db_to_gain(gain_db / 2.0)
    x = np.maximum(f, 1e-9) / f0
    re = 1.0 - x * x
    return np.sqrt(re ** 2 + (x * a / q) ** 2) / np.sqrt(re ** 2 + (x / (a * q)) ** 2)


def low_shelf(f, corner, gain_db):
    """First-order shelf: gain_db well below the corner, unity well above it."""
    g = db_to_gain(gain_db)
    x = f / corner
    return np.sqrt((g * g + x * x) / (1.0 + x * x))


def comb(f, delay_ms, gain):
    return np.abs(1.0 + gain * np.exp(-2j * np.pi * f * delay_ms * 1e-3))


def breakup_bells(seed, count, size_db):
    """The cone's peaks and dips: log-spread centres with jitter, alternating in sign mostly."""
    rng = np.random.default_rng(seed)
    centres = np.exp(np.linspace(np.log(1500.0), np.log(6000.0), count))
    centres *= np.exp(rng.uniform(-0.06, 0.06, count))
    bells = []
    for i, f0 in enumerate(centres):
        sign = 1.0 if (i % 2 == 0) != (rng.uniform() < 0.25) else -1.0
        bells.append((f0, sign * size_db * rng.uniform(0.45, 1.0), rng.uniform(6.0, 14.0)))
    return bells


def design_magnitude(family, numeral, f, corner):
    p = FAMILIES[family]
    mic = MIC[numeral]
    mag = highpass2(f, *p["speaker"])
    if p["open"] is not None:
        mag = mag * highpass1(f, p["open"])
    for f0, g, q in p["body"]:
        mag = mag * bell(f, f0, g, q)
    mag = mag * low_shelf(f, 180.0, mic["proximity"])
    f0, g, q = p["presence"]
    mag = mag * bell(f, f0, g, q)
    for f0, g, q in breakup_bells(*p["breakup"]):
        mag = mag * bell(f, f0, g * mic["breakup"], q)
    mag = mag * lowpass(f, corner, p["top"][1])
    mag = mag * lowpass(f, 12000.0, 2)        # the cone keeps falling beyond its roll-off
    if mic["comb"]:
        mag = mag * comb(f, *p["comb"])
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


def to_pcm(h):
    h = h[:LENGTH].copy()
    h[-FADE_LENGTH:] *= 0.5 * (1.0 + np.cos(np.linspace(0.0, np.pi, FADE_LENGTH)))
    h *= db_to_gain(PEAK_DBFS) / np.max(np.abs(h))
    full_scale = (1 << (BITS - 1)) - 1
    return np.clip(np.round(h * full_scale), -full_scale - 1, full_scale).astype(np.int64)


# ---------------------------------------------------------------- measures (as the render tool takes them)

def response_curve(x):
    n = 1 << 16
    power = np.abs(np.fft.rfft(x, n)) ** 2
    bin_hz = SAMPLE_RATE / n
    cumulative = np.concatenate(([0.0], np.cumsum(power)))
    hz, raw, smooth = [], [], []
    f = 20.0
    while f <= min(20000.0, SAMPLE_RATE / 2 - bin_hz):
        k = f / bin_hz
        k0 = min(len(power) - 2, int(np.floor(k)))
        t = k - k0
        a = max(0, int(np.floor(f * 2 ** (-1 / 6) / bin_hz)))
        b = min(len(power) - 1, max(a, int(np.ceil(f * 2 ** (1 / 6) / bin_hz))))
        hz.append(f)
        raw.append(10 * np.log10(power[k0] * (1 - t) + power[k0 + 1] * t + 1e-30))
        smooth.append(10 * np.log10((cumulative[b + 1] - cumulative[a]) / (b - a + 1) + 1e-30))
        f *= 2 ** (1 / 24)
    return np.array(hz), np.array(raw), np.array(smooth)


def figures(x):
    hz, raw, smooth = response_curve(x)
    reference = np.mean(smooth[(hz >= 200) & (hz <= 2000)])
    level_8k = smooth[hz <= 8000][-1] - reference
    fine = (raw - smooth)[(hz >= 1500) & (hz <= 6000)]
    below = np.nonzero((hz <= 200) & (smooth < reference - 3.0))[0]
    low_corner = hz[below[-1]] if len(below) else hz[0]
    return level_8k, float(np.max(fine) - np.min(fine)), low_corner


def tone_db(x):
    n = 1 << 14
    power = np.abs(np.fft.rfft(x, n)) ** 2
    freqs = np.fft.rfftfreq(n, 1.0 / SAMPLE_RATE)
    return 10 * np.log10(power[(freqs >= 100) & (freqs <= 8000)] + 1e-30)


def difference_db(a_db, b_db):
    d = a_db - b_db
    return float(np.sqrt(np.mean((d - np.mean(d)) ** 2)))


# ----------------------------------------------------------------

def render(name):
    family, numeral = name.split(" ")
    f = np.fft.rfftfreq(FFT_SIZE, 1.0 / SAMPLE_RATE)
    target = FAMILIES[family]["top"][0] + MIC[numeral]["top"]

    # The roll-off corner that puts the smoothed 8 kHz level on the target (bisection in log Hz).
    lo, hi = np.log(2500.0), np.log(12000.0)
    for _ in range(30):
        corner = np.exp(0.5 * (lo + hi))
        samples = to_pcm(minimum_phase(design_magnitude(family, numeral, f, corner)))
        level = figures(samples / float(1 << (BITS - 1)))[0]
        if level > target:
            hi = np.log(corner)
        else:
            lo = np.log(corner)
    return samples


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


def check(rendered):
    problems = []
    table = []
    for name, samples in rendered.items():
        x = samples / float(1 << (BITS - 1))
        if np.max(np.abs(samples[:64])) < (1 << (BITS - 1)) * 1e-3:
            problems.append(f"{name}: starts with silence")
        level_8k, ripple, low_corner = figures(x)
        table.append((name, level_8k, ripple, low_corner))
        if not LEVEL_8K_RANGE[0] <= level_8k <= LEVEL_8K_RANGE[1]:
            problems.append(f"{name}: 8 kHz at {level_8k:.1f} dB")
        if ripple < MIN_RIPPLE_DB:
            problems.append(f"{name}: ripple only {ripple:.1f} dB")
        if not LOW_CORNER_RANGE[0] <= low_corner <= LOW_CORNER_RANGE[1]:
            problems.append(f"{name}: low corner at {low_corner:.0f} Hz")

    spectra = {name: tone_db(s / float(1 << (BITS - 1))) for name, s in rendered.items()}
    closest = (None, float("inf"))
    for a, b in itertools.combinations(rendered, 2):
        d = difference_db(spectra[a], spectra[b])
        if d < closest[1]:
            closest = ((a, b), d)
        if d <= MIN_DIFFERENCE_DB:
            problems.append(f"{a} / {b}: only {d:.2f} dB apart")
    return problems, closest, table


def main():
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_dir = os.path.join(repo, "Resources", "ir")

    rendered = {name: render(name) for name in FILES}
    problems, closest, table = check(rendered)
    for name, level_8k, ripple, low_corner in table:
        print(f"{name:12s} 8 kHz {level_8k:6.1f} dB  ripple {ripple:5.1f} dB  low -3 dB {low_corner:5.0f} Hz")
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
