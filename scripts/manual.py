#!/usr/bin/python3
"""Fills MANUAL.md's generated parts: the pin table of each module, from the built module itself
(`tqhost info --json`), and the measured figures, from docs/measurements.json (written by
scripts/measure.py through the real modules).

Usage: scripts/manual.py [--tqhost PATH] [--plugins DIR] [--manual FILE] [--measurements FILE] [--check]
Without --check it rewrites the manual. With --check it changes nothing and fails (status 1) when
the manual differs from what the modules and the measurements say, naming the block.

Generated parts sit between marker lines:
    <!-- pins FILE -->            ... <!-- end pins -->       pin table of the module in FILE
    <!-- measured NAME -->        ... <!-- end measured -->   one table of measured figures
"""
import argparse
import difflib
import json
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DELIVERABLES = ["tq_ladderdual.tqm", "zv_clipper.tqm", "tq_phaser.tqp", "tq_reverb.tqp",
                "tq_midilearn.tqm", "Module.dll", "tq_format.tqm", "tq_dblclickspring.tqm"]
DIRECTIONS = {"in": "in", "out": "out", "setting": "setting"}


def number(x):
    """A number as a musician reads it: no trailing zeros, a real minus sign."""
    text = f"{x:g}"
    return text.replace("-", "−")


def cell(text):
    return str(text).replace("|", "\\|")


def pin_table(info):
    rows = ["| # | Pin | Direction | Type | Default | Range or values | What it does |",
            "|---|---|---|---|---|---|---|"]
    for p in info["pins"]:
        if p["type"] == "audio":
            default = f"{number(p['default'])} V" if p["default"] is not None else "–"
        elif p["list"]:
            label = next((e["label"] for e in p["list"] if e["value"] == p["default"]), None)
            default = f"{label} ({number(p['default'])})" if label is not None else number(p["default"])
        elif p["default"] is None:
            default = "–"
        elif isinstance(p["default"], str):
            default = f"`{p['default']}`"
        else:
            default = number(p["default"])
        if p["list"]:
            values = ", ".join(f"{e['label']} = {number(e['value'])}" for e in p["list"])
        elif p["range"]:
            unit = f" {p['unit']}" if p["unit"] else ""
            values = f"{number(p['range']['min'])} to {number(p['range']['max'])}{unit}"
        else:
            values = "–"
        kind = p["type"] + (", user interface only" if "gui-only" in p["flag_names"] else "")
        rows.append(f"| {p['table_index']} | {cell(p['name'])} | {DIRECTIONS[p['direction']]} | {kind} | "
                    f"{cell(default)} | {cell(values)} | {cell(p['description'])} |")
    return "\n".join(rows)


def by_volts(figures, unit, header, value_header, fmt=number):
    keys = sorted(figures, key=float)
    return "\n".join([f"| {header} | " + " | ".join(f"{number(float(k))} V" for k in keys) + " |",
                      "|---|" + "---|" * len(keys),
                      f"| {value_header} | " + " | ".join(f"{fmt(figures[k])}{unit}" for k in keys) + " |"])


def measured_tables(m):
    rate = f"{m['sample_rate']} Hz"
    rev, lad, pha, cli = m["tq_reverb"], m["tq_ladderdual"], m["tq_phaser"], m["zv_clipper"]
    slopes = lad["slope_db_per_octave"]
    slope_rows = ["| Tap and slope | 1 to 3 octaves from the cutoff | 3 to 5 octaves from the cutoff |",
                  "|---|---|---|"]
    for tap in ["LP 12dB", "LP 24dB", "HP 12dB", "HP 24dB"]:
        slope_rows.append(f"| {tap} | {number(slopes[tap + ' near'])} dB/octave | {number(slopes[tap + ' far'])} dB/octave |")
    tempo = m["Module"]["output_volts_by_host_tempo"]
    fmt = m["tq_format"]["text_for_5V_and_10V"]
    fmt_rows = ["| Mode | shows 5 V as | shows 10 V as |", "|---|---|---|"]
    fmt_rows += [f"| {mode} | {texts[0]} | {texts[1]} |" for mode, texts in fmt.items()]
    return {
        "reverb-rt60": by_volts(rev["rt60_s_by_room_volts"], " s", "RoomSize", f"RT60 ({rate}, Damp 0 V)"),
        "reverb-predelay": by_volts(rev["first_echo_ms_by_predelay_volts"], " ms", "PreDelay", "first echo")
        + f"\n\nMeasured: {number(rev['predelay_ms_per_volt'])} ms per volt.",
        "ladder-slopes": "\n".join(slope_rows),
        "ladder-cutoff": by_volts(lad["resonance_peak_hz_by_cutoff_volts"], " Hz", "Cutoff",
                                  "resonance peak (Resonance 9 V, LP 24dB)")
        + f"\n\nMeasured: {lad['octaves_per_volt']:.2f} octaves per volt.",
        "ladder-gain": by_volts(lad["gain_db_by_gain_volts"], " dB", "Gain", "level (LP 12dB, 100 Hz)",
                                fmt=lambda x: "silent" if x <= -150 else number(x)),
        "phaser-centre": by_volts(pha["notch_hz_by_centre_volts_1_stage"], " Hz", "CenterFreq",
                                  "notch (1 stage)")
        + f"\n\nMeasured: {pha['octaves_per_volt']:.2f} octaves per volt.",
        "clipper-gain": by_volts(cli["small_signal_gain_db_by_amount_volts_clip"], " dB", "Amount",
                                 "small-signal gain (Clip, fully wet)"),
        "tempo": "| Host tempo | Tempo Out |\n|---|---|\n"
                 + f"| none given (or 0) | {number(tempo['none'])} V |\n| 120 BPM | {number(tempo['120'])} V |",
        "format": "\n".join(fmt_rows),
    }


BLOCK = re.compile(r"(<!-- (pins|measured) (\S+) -->\n)(.*?)(<!-- end \2 -->)", re.S)


def generate(text, infos, measured):
    seen = set()

    def fill(match):
        kind, name = match.group(2), match.group(3)
        seen.add((kind, name))
        if kind == "pins":
            if name not in infos:
                raise SystemExit(f"manual.py: pin block for unknown file {name}")
            body = pin_table(infos[name])
        else:
            if name not in measured:
                raise SystemExit(f"manual.py: no measured figures named {name}")
            body = measured[name]
        return f"{match.group(1)}{body}\n{match.group(5)}"

    out = BLOCK.sub(fill, text)
    missing = [f for f in DELIVERABLES if ("pins", f) not in seen]
    return out, missing


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--tqhost", default=os.path.join(ROOT, "build/linux/tools/tqhost/tqhost"))
    p.add_argument("--plugins", default=os.path.join(ROOT, "dist/linux-x86_64"))
    p.add_argument("--manual", default=os.path.join(ROOT, "MANUAL.md"))
    p.add_argument("--measurements", default=os.path.join(ROOT, "docs/measurements.json"))
    p.add_argument("--check", action="store_true")
    a = p.parse_args()
    infos = {}
    for f in DELIVERABLES:
        r = subprocess.run([a.tqhost, "info", os.path.join(a.plugins, f), "--json"],
                           check=True, capture_output=True, text=True)
        infos[f] = json.loads(r.stdout)
    with open(a.measurements) as f:
        measured = measured_tables(json.load(f))
    with open(a.manual) as f:
        text = f.read()
    out, missing = generate(text, infos, measured)
    if a.check:
        faults = [f"no pin table for {f} (a <!-- pins {f} --> block)" for f in missing]
        if out != text:
            diff = difflib.unified_diff(text.splitlines(), out.splitlines(), "MANUAL.md", "from the modules", lineterm="")
            faults.append("the manual disagrees with the modules or the measurements:\n" + "\n".join(diff))
        for fault in faults:
            print("FAIL", fault)
        if faults:
            print("run scripts/manual.py to regenerate the tables (and scripts/measure.py for the figures)")
            sys.exit(1)
        print(f"manual agrees with the {len(infos)} modules and the measurements")
        return
    if missing:
        raise SystemExit(f"manual.py: the manual has no pin table for {', '.join(missing)}")
    with open(a.manual, "w") as f:
        f.write(out)
    print(f"wrote {a.manual}")


if __name__ == "__main__":
    main()
