#!/usr/bin/python3
"""Measures the modules through the real plug-ins (tqhost render) and draws what they do.

Usage: scripts/plots.py [--tqhost PATH] [--plugins DIR] [--out DIR]
Writes PNG files into docs/ by default.
"""
import argparse
import os
import subprocess
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import matplotlib.ticker  # noqa: E402
import numpy as np  # noqa: E402
import soundfile as sf  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RATE = 44100


class Renderer:
    def __init__(self, tqhost, plugins, tmp):
        self.tqhost, self.plugins, self.tmp = tqhost, plugins, tmp
        self.count = 0

    def __call__(self, plugin, signal, settings, seconds=None):
        """Feeds `signal` (mono) to the first audio input that is not set; returns the outputs."""
        self.count += 1
        src = os.path.join(self.tmp, f"in{self.count}.wav")
        dst = os.path.join(self.tmp, f"out{self.count}.wav")
        sf.write(src, np.asarray(signal, dtype=np.float32), RATE, subtype="FLOAT")
        cmd = [self.tqhost, "render", os.path.join(self.plugins, plugin), "--in", src, "--out", dst, "--block", "256"]
        # The output as long as the input (or `seconds`), without a tail after it.
        cmd += ["--seconds", str(seconds)] if seconds is not None else ["--tail", "0"]
        for k, v in settings.items():
            cmd += ["--set", f"{k}={v}"]
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        out, _ = sf.read(dst, dtype="float32", always_2d=True)
        return out


def impulse(n, level):
    x = np.zeros(n)
    x[0] = level
    return x


def response_db(ir, level, freqs):
    """Magnitude of the impulse response at the given frequencies, in dB relative to the impulse."""
    n = np.arange(len(ir))
    spectrum = np.array([np.abs(np.sum(ir * np.exp(-2j * np.pi * f * n / RATE))) for f in freqs])
    return 20 * np.log10(np.maximum(spectrum / level, 1e-9))


def log_freqs(lo=20, hi=20000, count=300):
    return np.geomspace(lo, hi, count)


def hz_axis(ax, lo=20, hi=20000):
    """A logarithmic frequency axis in Hz with plain tick labels (20, 50, 100, ... 1k, 20k)."""
    ticks = [t for t in [20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000] if lo <= t <= hi]
    ax.set_xscale("log")
    ax.set_xlim(lo, hi)
    ax.set_xticks(ticks)
    ax.set_xticklabels([f"{t // 1000}k" if t >= 1000 else str(t) for t in ticks])
    ax.xaxis.set_minor_formatter(matplotlib.ticker.NullFormatter())
    ax.set_xlabel("frequency (Hz)")


def volts_to_hz(volts):
    """1 V per octave, 5 V = 440 Hz."""
    return 440.0 * 2 ** (volts - 5)


def ladder(render, out):
    freqs = log_freqs()
    level = 0.02
    fig, axes = plt.subplots(1, 2, figsize=(12, 4.5))
    for mode in ["LP", "BP", "HP", "BYPASS"]:
        for steep, style in [("12dB", "--"), ("24dB", "-")]:
            y = render("tq_ladderdual.tqm", impulse(8192, level),
                       {"Cutoff1": "6V", "FiltMode1": mode, "Steepness1": steep, "InputMode2": "None", "Input1 R": "0"})
            axes[0].plot(freqs, response_db(y[:, 0], level, freqs), style, label=f"{mode} {steep}")
    axes[0].set_title("Ladder filter taps, cutoff 6 V (880 Hz), no resonance")
    for r in ["0", "2.5V", "5V", "7.5V", "10V"]:
        y = render("tq_ladderdual.tqm", impulse(16384, level),
                   {"Cutoff1": "6V", "Resonance1": r, "FiltMode1": "LP", "Steepness1": "24dB", "InputMode2": "None", "Input1 R": "0"})
        axes[1].plot(freqs, response_db(y[:, 0], level, freqs), label=f"resonance {r}")
    axes[1].set_title("Low-pass 24 dB at rising resonance")
    for ax in axes:
        hz_axis(ax)
        ax.axvline(volts_to_hz(6), color="k", lw=0.8, ls=":", label="cutoff 880 Hz")
        ax.set_ylabel("level (dB, 0 dB = input)")
        ax.set_ylim(-80, 30)
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize=7)
    fig.tight_layout()
    fig.savefig(os.path.join(out, "ladder_response.png"), dpi=90)


def clipper(render, out):
    modes = ["Simple", "Fold", "Sine", "InvSqrt", "SqrAbs", "Clip"]
    seconds = 2.0
    ramp = np.linspace(-1.0, 1.0, int(RATE * seconds))
    # Amount 2.5 V drives the ramp to about 4.4 times full scale into the curve, where the six
    # shapes part: Sine flattens from 1.5, SqrAbs from 2, Fold turns back after 2.
    fig, axes = plt.subplots(1, 2, figsize=(12, 4.5))
    for mode in modes:
        y = render("zv_clipper.tqm", ramp, {"Amount": "2.5V", "Dry/Wet": "10V", "Mode": mode, "Input2": "0"})
        skip = 2048  # the oversampling filters settle from silence onto the ramp's start
        axes[0].plot(ramp[skip::50], y[skip::50, 0], label=mode)
    axes[0].set_title("Clipper transfer curves (Amount 2.5 V, fully wet), slow ramp in")
    axes[0].set_xlabel("input (full scale = 1, that is 10 V)")
    axes[0].set_ylabel("output (full scale = 1)")
    axes[0].grid(True, alpha=0.3)
    axes[0].legend(fontsize=8)

    n = 1 << 14
    t = np.arange(n + 4096) / RATE
    # 1234.5 Hz does not divide the sample rate, so harmonics folded back past half the sample
    # rate land between the true harmonics instead of on them: what aliasing there is shows.
    tone = 1234.5
    sine = 0.8 * np.sin(2 * np.pi * tone * t)
    y = render("zv_clipper.tqm", sine, {"Amount": "5V", "Dry/Wet": "10V", "Mode": "Clip", "Input2": "0"})[4096:4096 + n, 0]
    window = np.hanning(n)
    spectrum = np.abs(np.fft.rfft(y * window)) / (np.sum(window) / 2)
    f = np.fft.rfftfreq(n, 1 / RATE)
    axes[1].plot(f, 20 * np.log10(np.maximum(spectrum, 1e-9)))
    axes[1].set_xlim(0, 20000)
    axes[1].set_ylim(-140, 5)
    for k in range(1, int(20000 / tone) + 1, 2):
        axes[1].axvline(k * tone, color="g", lw=0.4, alpha=0.5, label="odd harmonics" if k == 1 else None)
    axes[1].set_title(f"Spectrum of a {tone} Hz sine through Clip (Amount 5 V)")
    axes[1].set_xlabel("frequency (Hz)")
    axes[1].set_ylabel("level (dB of full scale)")
    axes[1].legend(fontsize=8)
    axes[1].grid(True, alpha=0.3)
    fig.tight_layout()
    fig.savefig(os.path.join(out, "clipper_curves.png"), dpi=90)


def phaser(render, out):
    freqs = log_freqs()
    level = 0.5
    fig, axes = plt.subplots(1, 2, figsize=(12, 4.5))
    for volts in [4, 5, 6]:
        y = render("tq_phaser.tqp", impulse(8192, level), {"CenterFreq L": f"{volts}V", "Stages": "4", "Input R": "0"})
        line, = axes[0].plot(freqs, response_db(y[:, 0], level, freqs),
                             label=f"centre {volts} V ({volts_to_hz(volts):.0f} Hz)")
        axes[0].axvline(volts_to_hz(volts), color=line.get_color(), lw=0.8, ls=":")
    axes[0].set_title("Phaser, 4 stages, centre frequency moving")
    for stages in ["1", "3", "6"]:
        y = render("tq_phaser.tqp", impulse(8192, level), {"CenterFreq L": "5V", "Stages": stages, "Input R": "0"})
        axes[1].plot(freqs, response_db(y[:, 0], level, freqs), label=f"{stages} stage(s)")
    axes[1].axvline(440, color="k", lw=0.8, ls=":", label="centre 5 V (440 Hz)")
    axes[1].set_title("Phaser at 5 V centre (440 Hz), stage count")
    for ax in axes:
        hz_axis(ax)
        ax.set_ylabel("level (dB, 0 dB = input)")
        ax.set_ylim(-60, 10)
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(os.path.join(out, "phaser_response.png"), dpi=90)


def reverb(render, out):
    from measure import decay_rt60  # measure.py imports this file; imported late to avoid a cycle

    fig, axes = plt.subplots(1, 2, figsize=(12, 4.5))
    longest = 0.0
    for volts in [3, 6, 8]:
        # First a short render for the decay time, then one of 1.5 RT60 (the energy falls 90 dB),
        # so that the end of the response does not bend the backward-integrated curve above -60 dB.
        probe = render("tq_reverb.tqp", impulse(int(RATE * 3), 0.5),
                       {"RoomSize": f"{volts}V", "Dry/Wet": "10V", "Input R": "0"}, seconds=3)
        rt60, _ = decay_rt60(probe[:, 0])
        seconds = max(3.0, np.ceil(1.5 * rt60))
        y = render("tq_reverb.tqp", impulse(int(RATE * seconds), 0.5),
                   {"RoomSize": f"{volts}V", "Width": "10V", "Dry/Wet": "10V", "Input R": "0"}, seconds=seconds)
        ir = y[:, 0]
        t = np.arange(len(ir)) / RATE
        if volts == 6:
            axes[0].plot(t[: RATE // 2] * 1000, ir[: RATE // 2], lw=0.5)
        energy = np.cumsum((ir ** 2)[::-1])[::-1]  # backward integration of the squared response
        axes[1].plot(t, 10 * np.log10(np.maximum(energy / max(energy[0], 1e-30), 1e-12)),
                     label=f"room size {volts} V: RT60 {rt60:.1f} s")
        longest = max(longest, rt60)
    axes[0].set_title("Reverb impulse response (room size 6 V), left output")
    axes[0].set_xlabel("time (ms)")
    axes[0].set_ylabel("output (full scale = 1)")
    axes[1].axhline(-60, color="k", lw=0.8, ls=":", label="-60 dB")
    axes[1].set_title("Energy decay (backward integration), fully wet, Damp 0 V")
    axes[1].set_xlabel("time (s)")
    axes[1].set_ylabel("remaining energy (dB)")
    axes[1].set_xlim(0, 1.1 * longest)
    axes[1].set_ylim(-70, 3)
    axes[1].legend(fontsize=8)
    for ax in axes:
        ax.grid(True, alpha=0.3)
    fig.tight_layout()
    fig.savefig(os.path.join(out, "reverb_decay.png"), dpi=90)


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--tqhost", default=os.path.join(ROOT, "build/linux/tools/tqhost/tqhost"))
    p.add_argument("--plugins", default=os.path.join(ROOT, "dist/linux-x86_64"))
    p.add_argument("--out", default=os.path.join(ROOT, "docs"))
    a = p.parse_args()
    os.makedirs(a.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        render = Renderer(a.tqhost, a.plugins, tmp)
        for draw in (ladder, clipper, phaser, reverb):
            draw(render, a.out)
            print(f"drew {draw.__name__}")
    print(f"pictures are in {a.out}")


if __name__ == "__main__":
    main()
