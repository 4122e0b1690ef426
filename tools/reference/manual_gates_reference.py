#!/usr/bin/python3
"""Writes the hand-gated population shares of 100715.fcs that the gating-model test compares with.

Independent of the program: its own reader of the FCS file (list mode, 32-bit floats), its own
compensation (NumPy's solve of the file's spillover matrix) and its own gates. The gates are those
an analyst would draw on the compensated events (thresholds read off logicle plots): lymphocytes on
FSC-A / SSC-A, CD3+ among them, then CD4+ and CD8+ at the valleys before their bright tails.
Bounds are inclusive; shares are percentages of all events.

Run once with Debian's Python:
    /usr/bin/python3 tools/reference/manual_gates_reference.py [DATA] > app/tests/data/manual_gates_100715.json
"""

import json
import os
import sys

import numpy as np

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
# The shared data folder beside the repository, or the one given as the first argument.
DATA = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "..", "shared", "data")
FCS = os.path.join(DATA, "fcs", "100715.fcs")

TOP = 1e12
LYMPHOCYTES = {"FSC-A": (20000, 80000), "SSC-A": (0, 1000)}
CD3 = ("CD3", 1000, TOP)
POPULATIONS = {"CD4-T": ("CD4", 4500, TOP), "CD8-T": ("CD8", 5500, TOP)}


def read_fcs(path):
    data = open(path, "rb").read()
    begin, end = int(data[10:18]), int(data[18:26])
    text = data[begin : end + 1].decode("latin-1")
    sep = text[0]
    fields = text[1:].split(sep)
    keywords = {k.strip().upper(): v.strip() for k, v in zip(fields[0::2], fields[1::2])}
    assert keywords["$DATATYPE"] == "F" and keywords["$MODE"] == "L"
    count, params = int(keywords["$TOT"]), int(keywords["$PAR"])
    assert all(int(keywords[f"$P{i}B"]) == 32 for i in range(1, params + 1))
    order = keywords["$BYTEORD"]
    dtype = ">f4" if order == "4,3,2,1" else "<f4"
    start = int(data[26:34]) or int(keywords["$BEGINDATA"])
    events = np.frombuffer(data, dtype=dtype, count=count * params, offset=start).astype(np.float64)
    events = events.reshape(count, params)
    names = [keywords[f"$P{i}N"] for i in range(1, params + 1)]
    stains = [keywords.get(f"$P{i}S", "") for i in range(1, params + 1)]
    spill = keywords.get("$SPILLOVER") or keywords.get("SPILL") or keywords.get("$SPILL")
    return events, names, stains, spill


def compensate(events, names, spill):
    parts = spill.split(",")
    n = int(parts[0])
    channels = parts[1 : n + 1]
    matrix = np.array([float(x) for x in parts[n + 1 : n + 1 + n * n]]).reshape(n, n)
    columns = [names.index(c) for c in channels]
    out = events.copy()
    # observed = true x S, so true = observed x S^-1, solved row by row as S^T true^T = observed^T.
    out[:, columns] = np.linalg.solve(matrix.T, events[:, columns].T).T
    return out


def main():
    events, names, stains, spill = read_fcs(FCS)
    events = compensate(events, names, spill)

    def column(label):
        for i, (name, stain) in enumerate(zip(names, stains)):
            if stain == label or name == label:
                return events[:, i]
        raise KeyError(label)

    def within(label, low, high):
        values = column(label)
        return (values >= low) & (values <= high)

    base = np.ones(len(events), dtype=bool)
    for label, (low, high) in LYMPHOCYTES.items():
        base &= within(label, low, high)
    base &= within(*CD3)
    shares = {}
    for population, (label, low, high) in POPULATIONS.items():
        selected = base & within(label, low, high)
        shares[population] = 100.0 * int(selected.sum()) / len(events)
    json.dump({"file": "100715.fcs", "events": len(events), "percent_of_total": shares}, sys.stdout, indent=1)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
