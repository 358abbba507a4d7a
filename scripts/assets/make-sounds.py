#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes Mervo's notification sounds (16-bit mono PCM WAV) into Sounds/: short chimes made of sine tones."""
import math
import struct
import sys
import wave
from pathlib import Path

RATE = 22050


def tone(freq, seconds, volume=0.5, decay=6.0):
    n = int(RATE * seconds)
    out = []
    for i in range(n):
        t = i / RATE
        # A soft attack and an exponential decay keep the chime free of clicks.
        envelope = min(1.0, t * 200) * math.exp(-decay * t)
        out.append(volume * envelope * (math.sin(2 * math.pi * freq * t) + 0.3 * math.sin(4 * math.pi * freq * t)))
    return out


def mix_sequence(notes):
    samples = []
    for freq, seconds in notes:
        samples += tone(freq, seconds) if freq else [0.0] * int(RATE * seconds)
    return samples


def write(path, samples):
    peak = max(1e-9, max(abs(s) for s in samples))
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(32000 * s / peak * 0.8)) for s in samples))


SOUNDS = {
    "Chime.wav": [(880, 0.18), (1318.5, 0.45)],
    "Knock.wav": [(196, 0.08), (0, 0.06), (196, 0.08), (0, 0.06), (220, 0.2)],
    "Bubble.wav": [(523.25, 0.09), (659.25, 0.09), (783.99, 0.09), (1046.5, 0.35)],
}

if __name__ == "__main__":
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "Sounds")
    folder.mkdir(parents=True, exist_ok=True)
    for name, notes in SOUNDS.items():
        write(folder / name, mix_sequence(notes))
        print(folder / name)
