#!/usr/bin/env python3
"""Checks a take's two WAV files: 24-bit, equal length, and sample-aligned (every click of the dry
input starts the processed output at the same small lag)."""
import sys
import wave

import numpy as np


def read(path):
    with wave.open(path, "rb") as w:
        width, channels, rate, frames = w.getsampwidth(), w.getnchannels(), w.getframerate(), w.getnframes()
        raw = np.frombuffer(w.readframes(frames), dtype=np.uint8)
    if width != 3:
        sys.exit(f"{path}: {8 * width}-bit, expected 24-bit")
    b = raw.reshape(-1, 3).astype(np.int32)
    values = (b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16))
    values = np.where(values >= 1 << 23, values - (1 << 24), values) / float(1 << 23)
    return values.reshape(-1, channels), rate


def onsets(signal, threshold, gap):
    above = np.flatnonzero(np.abs(signal) > threshold)
    found = []
    for i in above:
        if not found or i - found[-1] > gap:
            found.append(int(i))
    return found


di, rate_di = read(sys.argv[1])
amp, rate_amp = read(sys.argv[2])
if rate_di != 48000 or rate_amp != 48000:
    sys.exit(f"sample rates {rate_di}, {rate_amp}; expected 48000")
if di.shape[1] != 1 or amp.shape[1] != 2:
    sys.exit(f"channels DI {di.shape[1]}, Amp {amp.shape[1]}; expected 1 and 2")
if len(di) != len(amp):
    sys.exit(f"lengths differ: DI {len(di)}, Amp {len(amp)} samples")
if len(di) < rate_di // 2:
    sys.exit(f"take too short: {len(di)} samples")

gap = rate_di // 10
clicks = onsets(di[:, 0], 0.05, gap)
if len(clicks) < 2:
    sys.exit(f"the dry input holds {len(clicks)} clicks; the metronome did not reach the input")

out = amp[:, 0]
lags = []
for c in clicks:
    # A click already sounding when the take began has no onset in the file to measure from.
    if c < 8:
        continue
    start = max(0, c - 256)
    window = out[start:c + 2048]
    if len(window) < 2048 or np.max(np.abs(window)) < 1e-3:
        continue
    # The processed click starts where the output first rises well above what came before it.
    level = np.max(np.abs(window))
    first = start + int(np.flatnonzero(np.abs(window) > 0.05 * level)[0])
    lags.append(first - c)

print(f"{len(di)} samples, {len(clicks)} clicks, output lags {lags}")
if len(lags) < 2:
    sys.exit("too few processed clicks to judge the alignment")
if max(lags) - min(lags) > 2:
    sys.exit(f"the output drifts against the input: lags {lags}")
if not -2 <= lags[0] < 64:
    sys.exit(f"the output is offset against the input by {lags[0]} samples")
