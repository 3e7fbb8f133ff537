#!/usr/bin/python3
"""Makes the dry sources of the sound examples (examples/sounds/sources/): a chord, a drum
pattern and a voice-like vowel line, 3 seconds each, mono, 44100 Hz, 16-bit FLAC. They are
generated here rather than recorded, so that anyone can remake them; the files are kept in git
so that the reference renders never depend on this machine's numpy.
"""
import os

import numpy as np
import soundfile as sf

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RATE = 44100
SECONDS = 3.0
t = np.arange(int(RATE * SECONDS)) / RATE
rng = np.random.default_rng(15)


def saw(freq):
    """Band-limited saw: the harmonics below 16 kHz."""
    y = np.zeros_like(t)
    for k in range(1, int(16000 / freq) + 1):
        y += np.sin(2 * np.pi * k * freq * t) / k
    return y * (2 / np.pi)


def envelope(attack, release, length):
    env = np.minimum(1.0, t / attack) * np.clip((length - t) / release, 0.0, 1.0)
    return env


def chord():
    # A minor seventh (A2 C3 E3 G3), slightly detuned saws, held for 2.5 s.
    notes = [110.0, 130.81, 164.81, 196.0]
    y = sum(saw(f * 1.002) + saw(f * 0.998) for f in notes)
    return 0.12 * y * envelope(0.02, 0.3, 2.6)


def drums():
    # Kick, snare and closed hat at 120 BPM, eighth-note hats.
    y = np.zeros_like(t)
    step = 0.25
    for i in range(int(SECONDS / step)):
        start = int(i * step * RATE)
        n = len(t) - start
        tt = t[:n]
        if i % 4 == 0:  # kick: a falling sine
            f = 50 + 100 * np.exp(-tt * 30)
            y[start:] += 0.9 * np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.exp(-tt * 8)
        if i % 4 == 2:  # snare: noise and a tone
            y[start:] += (0.4 * rng.standard_normal(n) + 0.3 * np.sin(2 * np.pi * 190 * tt)) * np.exp(-tt * 18)
        hat = rng.standard_normal(n)
        hat = np.diff(np.concatenate([[0.0], hat]))  # brighter
        y[start:] += 0.12 * hat * np.exp(-tt * 60)
    return 0.8 * y / np.max(np.abs(y))


def voice():
    # A sung line: a glottal-like pulse train with vibrato through three vowel formants,
    # moving "a" -> "e" -> "o".
    f0 = 165 * 2 ** (np.interp(t, [0, 1, 2, 3], [0, 2 / 12, 4 / 12, 0])) * (1 + 0.01 * np.sin(2 * np.pi * 5.5 * t))
    phase = np.cumsum(f0) / RATE
    source = np.zeros_like(t)
    for k in range(1, 60):
        amp = (f0 * k < 8000) / k ** 1.2
        source += amp * np.sin(2 * np.pi * k * phase)
    vowels = {"a": [800, 1150, 2900], "e": [400, 2100, 2800], "o": [450, 800, 2830]}
    formants = [np.interp(t, [0, 1, 1.5, 2.5, 3], [vowels[v][i] for v in "aaeoo"]) for i in range(3)]
    y = np.zeros_like(t)
    for freq, gain in zip(formants, [1.0, 0.5, 0.25]):
        # Two-pole resonator per formant, its centre moving sample by sample.
        r = np.exp(-np.pi * 90 / RATE)
        c = 2 * r * np.cos(2 * np.pi * freq / RATE)
        out = np.zeros_like(t)
        y1 = y2 = 0.0
        for i in range(len(t)):
            v = source[i] + c[i] * y1 - r * r * y2
            y2, y1 = y1, v
            out[i] = v
        y += gain * out / np.max(np.abs(out))
    y *= envelope(0.08, 0.3, 2.8)
    return 0.7 * y / np.max(np.abs(y))


def main():
    out = os.path.join(ROOT, "examples/sounds/sources")
    os.makedirs(out, exist_ok=True)
    for make in (chord, drums, voice):
        path = os.path.join(out, f"{make.__name__}.flac")
        sf.write(path, make().astype(np.float32), RATE, subtype="PCM_16")
        print(f"wrote {path}")


if __name__ == "__main__":
    main()
