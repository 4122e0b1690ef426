#!/usr/bin/python3
"""Manual gates on 100715.fcs (FACSAria, FCS 2.0, 16 parameters) next to what the model says.

The file is read from its bytes here (HEADER, TEXT, big-endian 32-bit floats), compensated with
its own SPILL matrix (values @ inverse(spill)), and gated with fixed thresholds chosen by looking
at the compensated data:

    cells        FSC-A 45000-110000 and SSC-A 450-3000 (above the low-scatter debris cloud
                 that holds most of the events, FSC threshold 27000)
    singlets     FSC-H / FSC-A within 0.12 of the cells' median ratio
    live         "VIVID / CD14" below 12000 (dye- and CD14-negative)
    CD4+ / CD8+  CD4 above 4000 with CD8 below 4000, and CD8 above 5000 with CD4 below 4000

The CD3 channel shows no positive population after compensation (the CD4+ and CD8+ events sit
around zero on it), so CD4+CD8- and CD8+CD4- live singlets stand in for the CD4 and CD8 T cells.
Percentages are of all events, as the model reports them.

    manual_100715.py [--file ../shared/data/fcs/100715.fcs] [--runner build/bench/gating_model_grid]
"""

import argparse
import json
import os
import subprocess

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
# The shared test data lies beside the repository (../shared/data), or beside the folder of worktrees.
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CANDIDATES = [os.path.join(ROOT, *up, "shared", "data", "fcs", "100715.fcs") for up in (("..",), ("..", ".."))]
DEFAULT = next((p for p in CANDIDATES if os.path.exists(p)), CANDIDATES[0])


def read_fcs(path):
    """(keywords, names, stains, events as float64, (spill names, spill matrix) or None)."""
    with open(path, "rb") as f:
        data = f.read()
    text_start, text_end = int(data[10:18]), int(data[18:26])
    text = data[text_start:text_end + 1].decode("latin-1")
    delim = text[0]
    parts = text[1:].split(delim)
    keywords = {k.upper(): v for k, v in zip(parts[0::2], parts[1::2])}
    begin, end = int(data[26:34]), int(data[34:42])
    if begin == 0:
        begin, end = int(keywords["$BEGINDATA"]), int(keywords["$ENDDATA"])
    p, n = int(keywords["$PAR"]), int(keywords["$TOT"])
    if keywords["$DATATYPE"] != "F":
        raise SystemExit("only 32-bit float data is read here")
    order = ">" if keywords["$BYTEORD"].startswith("4") else "<"
    events = np.frombuffer(data[begin:begin + 4 * n * p], dtype=order + "f4").reshape(n, p).astype(np.float64)
    names = [keywords[f"$P{i}N"] for i in range(1, p + 1)]
    stains = [keywords.get(f"$P{i}S", "").strip() for i in range(1, p + 1)]
    spill = keywords.get("SPILL") or keywords.get("$SPILLOVER")
    matrix = None
    if spill:
        fields = spill.split(",")
        k = int(fields[0])
        matrix = (fields[1:1 + k], np.array([float(x) for x in fields[1 + k:1 + k + k * k]]).reshape(k, k))
    return keywords, names, stains, events, matrix


def compensate(names, events, spill):
    out = events.copy()
    if spill is not None:
        idx = [names.index(s) for s in spill[0]]
        out[:, idx] = events[:, idx] @ np.linalg.inv(spill[1])
    return out


def manual_gates(names, stains, values):
    col = {**{n: values[:, i] for i, n in enumerate(names)}, **{s: values[:, i] for i, s in enumerate(stains) if s}}
    fsc, fsch, ssc = col["FSC-A"], col["FSC-H"], col["SSC-A"]
    cells = (fsc >= 45000) & (fsc <= 110000) & (ssc >= 450) & (ssc <= 3000)
    ratio = fsch / np.maximum(fsc, 1.0)
    singlets = np.abs(ratio - np.median(ratio[cells])) <= 0.12
    lymph = cells & singlets
    live = lymph & (col["VIVID / CD14"] < 12000)
    cd4, cd8 = col["CD4"], col["CD8"]
    return {"Lymphocytes": lymph, "Lymphocytes (doublets kept)": cells, "Live": live,
            "CD4-T": live & (cd4 > 4000) & (cd8 < 4000), "CD8-T": live & (cd8 > 5000) & (cd4 < 4000)}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--file", default=DEFAULT)
    ap.add_argument("--runner", help="the C++ runner, to put the model's answer beside the gates")
    args = ap.parse_args()
    _, names, stains, events, spill = read_fcs(args.file)
    values = compensate(names, events, spill)
    gates = manual_gates(names, stains, values)
    n = events.shape[0]
    said = {}
    verdict = ""
    if args.runner:
        out = subprocess.run([args.runner, os.path.abspath(args.file)], capture_output=True, text=True, check=True)
        pred = json.loads(out.stdout.splitlines()[0]).get("prediction", {})
        verdict = f"model verdict {pred.get('verdict')}, distribution {pred.get('distribution_status')}, " \
                  f"novel fraction {pred.get('novel_fraction')}"
        said = {p["population"]: (p["percent_of_total"], p["event_count"]) for p in pred.get("populations", [])}
    print(f"{os.path.basename(args.file)}: {n} events, compensated with its own spill matrix"
          f" ({len(spill[0]) if spill else 0} channels)")
    if verdict:
        print(verdict)
    print(f"{'population':28s} {'manual %':>9s} {'events':>7s} {'model %':>9s} {'events':>7s}")
    for name, mask in gates.items():
        m = said.get(name)
        model = f"{m[0]:9.3f} {m[1]:7d}" if m else f"{'-':>9s} {'-':>7s}"
        print(f"{name:28s} {100.0 * mask.sum() / n:9.3f} {int(mask.sum()):7d} {model}")
    for name, (pct, count) in said.items():
        if name not in gates:
            print(f"{name:28s} {'-':>9s} {'-':>7s} {pct:9.3f} {count:7d}")


if __name__ == "__main__":
    main()
