#!/usr/bin/python3
"""Measures the figures the manual quotes through the real modules (tqhost render / format).

Usage: scripts/measure.py [--tqhost PATH] [--plugins DIR] [--out FILE] [--check FILE]
Writes docs/measurements.json by default. With --check FILE it measures afresh and fails (status 1)
when a figure differs from the one in FILE by more than its tolerance, so that the manual's
figures cannot drift away from the modules.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from plots import RATE, ROOT, Renderer, impulse  # noqa: E402


def spectrum_db(ir, level, pad=1 << 16):
    """Magnitude of an impulse response on an FFT grid, in dB relative to the impulse's level."""
    n = max(pad, 1 << int(np.ceil(np.log2(len(ir)))))
    mag = np.abs(np.fft.rfft(ir, n)) / level
    return np.fft.rfftfreq(n, 1 / RATE), 20 * np.log10(np.maximum(mag, 1e-12))


def slope_db_per_octave(freqs, db, lo, hi):
    """Least-squares slope of the response in dB per octave between lo and hi Hz."""
    band = (freqs >= lo) & (freqs <= hi)
    return float(np.polyfit(np.log2(freqs[band]), db[band], 1)[0])


def decay_rt60(ir, window=0.01):
    """RT60 of a decaying response: the slope of its energy in 10 ms windows (dB per second), fitted
    where the energy is 5 to 35 dB below its peak, extrapolated to 60 dB; 1 ms windows for a decay
    too short for that. Returns (rt60, reached): reached is False when the render ended before the
    energy fell 35 dB."""
    w = int(window * RATE)
    frames = len(ir) // w
    energy = np.sum(ir[: frames * w].reshape(frames, w) ** 2, axis=1)
    db = 10 * np.log10(np.maximum(energy, 1e-30))
    peak = int(np.argmax(db))
    t = (np.arange(frames) + 0.5) * w / RATE
    after = np.arange(frames) > peak
    fit = after & (db <= db[peak] - 5) & (db >= db[peak] - 35)
    reached = bool(np.any(after & (db < db[peak] - 35)))
    if np.count_nonzero(fit) < 5 and window > 0.001:
        return decay_rt60(ir, 0.001)
    slope = np.polyfit(t[fit], db[fit], 1)[0]
    return float(-60 / slope), reached


def reverb(render):
    rooms = {}
    for volts in [0, 2, 4, 6, 8, 9, 10]:
        seconds = 3.0
        while True:
            y = render("tq_reverb.tqp", impulse(int(RATE * seconds), 0.5),
                       {"RoomSize": f"{volts}V", "Dry/Wet": "10V", "Input R": "0"}, seconds=seconds)
            rt60, reached = decay_rt60(y[:, 0])
            if reached or seconds >= 240:
                break
            # Render again, long enough for the energy to fall 35 dB plus a margin.
            seconds = min(240.0, np.ceil(0.8 * rt60) + 1)
        rooms[f"{volts}"] = round(rt60, 2 if rt60 < 10 else 1)
    delays = {}
    for volts in [0, 10, 50, 100]:
        y = render("tq_reverb.tqp", impulse(RATE, 0.5),
                   {"RoomSize": "5V", "Dry/Wet": "10V", "PreDelay": f"{volts}V", "Input R": "0"})
        first = int(np.argmax(np.abs(y[:, 0]) > 1e-6))
        delays[f"{volts}"] = round(1000 * first / RATE, 2)
    ms_per_volt = (delays["100"] - delays["0"]) / 100
    return {"rt60_s_by_room_volts": rooms, "first_echo_ms_by_predelay_volts": delays,
            "predelay_ms_per_volt": round(ms_per_volt, 3)}


def ladder(render):
    level = 0.02
    base = {"InputMode2": "None", "Input1 R": "0"}
    slopes = {}
    # The slope one to three octaves from the cutoff ("near") and three to five octaves away
    # ("far"), on the side the tap cuts; the high-pass slopes are gentler than their names.
    for mode, cutoff, near, far in [("LP", "3V", (220, 880), (880, 3520)), ("HP", "8V", (440, 1760), (110, 440))]:
        for steep in ["12dB", "24dB"]:
            y = render("tq_ladderdual.tqm", impulse(1 << 16, level),
                       dict(base, Cutoff1=cutoff, FiltMode1=mode, Steepness1=steep))
            f, db = spectrum_db(y[:, 0], level)
            for band, (lo, hi) in [("near", near), ("far", far)]:
                slopes[f"{mode} {steep} {band}"] = round(abs(slope_db_per_octave(f, db, lo, hi)), 1)
    peaks = {}
    for volts in [2, 3, 4, 5, 6, 7, 8]:
        y = render("tq_ladderdual.tqm", impulse(1 << 15, level),
                   dict(base, Cutoff1=f"{volts}V", Resonance1="9V", FiltMode1="LP", Steepness1="24dB"))
        f, db = spectrum_db(y[:, 0], level, pad=1 << 20)
        band = f > 5
        peaks[f"{volts}"] = round(float(f[band][np.argmax(db[band])]), 1)
    v = np.array([float(k) for k in peaks])
    octaves_per_volt = np.polyfit(v, np.log2([peaks[k] for k in peaks]), 1)[0]
    gains = {}
    tone = 0.01 * np.sin(2 * np.pi * 100 * np.arange(RATE) / RATE)
    for volts in [0, 5, 10, 15, 20]:
        y = render("tq_ladderdual.tqm", tone, dict(base, Cutoff1="10V", FiltMode1="LP", Gain1=f"{volts}V"))
        rms = np.sqrt(np.mean(y[RATE // 2:, 0] ** 2)) / np.sqrt(np.mean(tone[RATE // 2:] ** 2))
        gains[f"{volts}"] = round(float(20 * np.log10(max(rms, 1e-9))), 2)
    return {"slope_db_per_octave": slopes, "resonance_peak_hz_by_cutoff_volts": peaks,
            "octaves_per_volt": round(float(octaves_per_volt), 3),
            "gain_db_by_gain_volts": gains}


def phaser(render):
    level = 0.5
    notches = {}
    for volts in [3, 4, 5, 6, 7]:
        y = render("tq_phaser.tqp", impulse(1 << 14, level),
                   {"CenterFreq L": f"{volts}V", "Stages": "1", "Input R": "0"})
        f, db = spectrum_db(y[:, 0], level, pad=1 << 20)
        band = (f > 10) & (f < 20000)
        notches[f"{volts}"] = round(float(f[band][np.argmin(db[band])]), 1)
    v = np.array([float(k) for k in notches])
    octaves_per_volt = np.polyfit(v, np.log2([notches[k] for k in notches]), 1)[0]
    return {"notch_hz_by_centre_volts_1_stage": notches, "octaves_per_volt": round(float(octaves_per_volt), 3)}


def clipper(render):
    gains = {}
    tone = 0.01 * np.sin(2 * np.pi * 997 * np.arange(RATE) / RATE)
    for volts in [0, 1, 2.5, 5, 10]:
        y = render("zv_clipper.tqm", tone, {"Amount": f"{volts}V", "Dry/Wet": "10V", "Mode": "Clip", "Input2": "0"})
        rms = np.sqrt(np.mean(y[RATE // 2:, 0] ** 2)) / np.sqrt(np.mean(tone[RATE // 2:] ** 2))
        gains[f"{volts:g}"] = round(float(20 * np.log10(max(rms, 1e-9))), 2)
    return {"small_signal_gain_db_by_amount_volts_clip": gains}


def host_tempo(tqhost, plugins, tmp):
    values = {}
    for tempo in [None, 120]:
        out = os.path.join(tmp, "tempo.wav")
        cmd = [tqhost, "render", os.path.join(plugins, "Module.dll"), "--seconds", "0.1", "--out", out]
        if tempo:
            cmd += ["--tempo", str(tempo)]
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        import soundfile as sf
        y, _ = sf.read(out, dtype="float32", always_2d=True)
        values["none" if tempo is None else str(tempo)] = round(float(y[-1, 0]) * 10, 3)  # volts
    return {"output_volts_by_host_tempo": values}


def text_format(tqhost):
    out = {}
    for mode in ["Normal", "Percent", "Hertz", "Decibel"]:
        r = subprocess.run([tqhost, "format", "--mode", mode, "5V", "10V"], check=True, capture_output=True, text=True)
        out[mode] = r.stdout.split()
    return {"text_for_5V_and_10V": out}


def measure(tqhost, plugins):
    with tempfile.TemporaryDirectory() as tmp:
        render = Renderer(tqhost, plugins, tmp)
        return {"sample_rate": RATE, "tq_reverb": reverb(render), "tq_ladderdual": ladder(render),
                "tq_phaser": phaser(render), "zv_clipper": clipper(render),
                "Module": host_tempo(tqhost, plugins, tmp), "tq_format": text_format(tqhost)}


def compare(old, new, path=""):
    """Differences beyond 2 % (or 0.05 absolute) between two measurement trees."""
    faults = []
    if isinstance(old, dict) and isinstance(new, dict):
        for k in sorted(set(old) | set(new)):
            if k not in old or k not in new:
                faults.append(f"{path}{k}: only in {'the file' if k in old else 'the fresh measurement'}")
            else:
                faults += compare(old[k], new[k], f"{path}{k}.")
    elif isinstance(old, (int, float)) and isinstance(new, (int, float)):
        if abs(old - new) > max(0.05, 0.02 * abs(old)):
            faults.append(f"{path[:-1]}: {old} in the file, {new} measured")
    elif old != new:
        faults.append(f"{path[:-1]}: {old!r} in the file, {new!r} measured")
    return faults


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--tqhost", default=os.path.join(ROOT, "build/linux/tools/tqhost/tqhost"))
    p.add_argument("--plugins", default=os.path.join(ROOT, "dist/linux-x86_64"))
    p.add_argument("--out", default=os.path.join(ROOT, "docs/measurements.json"))
    p.add_argument("--check", help="compare with this file instead of writing")
    a = p.parse_args()
    figures = measure(a.tqhost, a.plugins)
    if a.check:
        with open(a.check) as f:
            faults = compare(json.load(f), figures)
        for fault in faults:
            print("FAIL", fault)
        print("measurements agree" if not faults else f"{len(faults)} figure(s) changed: run scripts/measure.py")
        sys.exit(1 if faults else 0)
    with open(a.out, "w") as f:
        json.dump(figures, f, indent=2)
        f.write("\n")
    print(f"wrote {a.out}")


if __name__ == "__main__":
    main()
