#!/usr/bin/python3
"""Runs the program's gating model on a grid of simulated samples of known truth and prints, for
each, the verdict, the distribution status and the worst error of an answered population.

    /usr/bin/python3 tools/model_training/grid.py --runner build/bench/gating_model_grid

The samples are drawn with seeds of their own (never those of training or of its held-out
sample): ordinary blood, single lineages, enriched, depleted and expanded fractions, clean
preparations, granulocytes, doublets and dead cells at several levels, and samples the model
must decline (noise, debris alone, granulocytes alone). An answer is wrong when a population
it reports is more than 3 points off the truth; an abstention reports nothing.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

import bundle_io
import simulate as sim

CHANNELS = sim.STANDARD_PANEL + ["TIME"]
# A stained marker the vocabulary knows and the encoder has no embedding for.
UNREAD = "CCR5"
bundle_io.STAINS.setdefault(UNREAD, "CCR5 BV786")
WRONG_POINTS = 3.0
GRID_SEED = 7_300_000


def mix_of(rng, mix, dead_rate, doublet_rate):
    share = np.array([mix.get(t, 0.0) for t in sim.TYPES])
    return sim.Composition("custom", share, dead_rate, doublet_rate)


def clean_with_granulocytes(rng, share):
    mix = dict(sim.BASE_MIX, debris=0.0, granulocyte=0.0)
    total = sum(mix.values())
    mix = {t: v / total * (1 - share) for t, v in mix.items()}
    mix["granulocyte"] = share
    return mix_of(rng, mix, 0.01, 0.02)


def family(name, lineage=None, level=None):
    return lambda rng: sim.composition_of(rng, name, lineage, level)


# name -> (ordinary?, function of rng giving a Composition, or "noise"[, channels added to the panel])
CASES = {
    **{f"ordinary blood {k}": (True, family("base")) for k in range(1, 5)},
    **{f"clean preparation {k}": (True, family("clean")) for k in range(1, 4)},
    "clean with 2% granulocytes": (True, lambda rng: clean_with_granulocytes(rng, 0.02)),
    "clean with 7% granulocytes": (True, lambda rng: clean_with_granulocytes(rng, 0.07)),
    "granulocytes 20%": (False, family("granulocytes", level=0.2)),
    "only CD4 T cells": (False, family("single", "cd4t", 0.0)),
    "only CD8 T cells": (False, family("single", "cd8t", 0.0)),
    "only B cells": (False, family("single", "b", 0.0)),
    "only NK cells": (False, family("single", "nk", 0.0)),
    "only monocytes": (False, family("single", "mono", 0.0)),
    "T cells with 2% of the rest": (False, family("single", "t", 0.02)),
    "80% B cells (leukaemia-like)": (False, family("expanded", "b", 0.8)),
    "85% T cells": (False, family("expanded", "t", 0.85)),
    "60% monocytes": (False, family("expanded", "mono", 0.6)),
    "NK enriched x6": (False, family("enriched", "nk", 6.0)),
    "T cells depleted": (False, family("depleted", "t", 0.01)),
    "B cells depleted": (False, family("depleted", "b", 0.01)),
    "monocytes depleted": (False, family("depleted", "mono", 0.01)),
    "20% doublets": (False, family("doublets", level=0.2)),
    "40% dead cells": (False, family("dead", level=0.4)),
    "debris only": (False, lambda rng: mix_of(rng, {"debris": 1.0}, 0.0, 0.0)),
    "granulocytes only": (False, family("single", "granulocyte", 0.0)),
    "noise": (False, "noise"),
    f"only NK cells, with {UNREAD}": (False, family("single", "nk", 0.0), [UNREAD]),
    f"ordinary blood, with {UNREAD}": (True, family("base"), [UNREAD]),
}


def simulate_case(rng, maker, n, channels=CHANNELS):
    if maker == "noise":
        # Events spread evenly over each channel's range: nothing a cytometer shows.
        events = (rng.random((n, len(channels))) * 262143.0).astype(np.float32)
        events[:, channels.index("TIME")] = np.sort(rng.uniform(0, 10000, n))
        return events, {p: 0.0 for p in sim.population_truth(sim.draw_cells(rng, 1)).keys()}
    events, cells = sim.simulate_sample(rng, channels, n, composition=maker(rng), offsets=rng.random() < 0.5)
    truth = {p: float(np.mean(mask) * 100) for p, mask in sim.population_truth(cells).items()}
    return events, truth


def judged(prediction, truth):
    """(verdict, status, worst answered error in points, its population, said, true)."""
    verdict = prediction["verdict"]
    worst = (0.0, "", None, None)
    if verdict != "abstain":
        for p in prediction["populations"]:
            said = p["percent_of_total"] or 0.0
            error = abs(said - truth[p["population"]])
            if error > worst[0]:
                worst = (error, p["population"], said, truth[p["population"]])
    return verdict, prediction["distribution_status"], *worst


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runner", required=True, help="the gating_model_grid program of a build")
    parser.add_argument("--cells", type=int, default=30000)
    parser.add_argument("--json", help="also write the rows to this file")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        paths, truths = [], []
        for k, (name, (_, maker, *extra)) in enumerate(CASES.items()):
            rng = np.random.default_rng((GRID_SEED, k))
            channels = CHANNELS + (extra[0] if extra else [])
            events, truth = simulate_case(rng, maker, args.cells, channels)
            path = os.path.join(folder, f"case{k:02d}.fcs")
            bundle_io.write_fcs(path, channels, events, f"grid_case_{k:02d}.fcs")
            paths.append(path)
            truths.append(truth)
        out = subprocess.run([args.runner, *paths], check=True, capture_output=True, text=True).stdout
    lines = [json.loads(line) for line in out.splitlines() if line.strip()]

    rows = []
    print(f"{'sample':32} {'verdict':9} {'status':14} {'novel':>6}  worst answered error")
    for (name, (ordinary, *_)), truth, line in zip(CASES.items(), truths, lines):
        if "error" in line:
            rows.append({"sample": name, "ordinary": ordinary, "error": line["error"]})
            print(f"{name:32} failed: {line['error']}")
            continue
        p = line["prediction"]
        verdict, status, error, population, said, true = judged(p, truth)
        rows.append({"sample": name, "ordinary": ordinary, "verdict": verdict, "status": status,
                     "novel": p["novel_fraction"], "worst_error": error, "population": population})
        detail = f"{error:5.1f}  {population} {said:.1f}% vs {true:.1f}%" if population else "  -"
        print(f"{name:32} {verdict:9} {status:14} {p['novel_fraction']:6.3f}  {detail}")

    answered = [r for r in rows if r.get("verdict") not in (None, "abstain")]
    wrong = [r for r in answered if r["worst_error"] > WRONG_POINTS]
    confident = [r for r in wrong if r["verdict"] == "answer" or r["status"] == "typical"]
    ordinary = [r for r in rows if r["ordinary"]]
    ordinary_within = [r for r in ordinary if r.get("verdict") not in (None, "abstain") and r["worst_error"] <= 1.0]
    print(f"\nanswered {len(answered)} of {len(rows)}; more than {WRONG_POINTS:g} points off: {len(wrong)} "
          f"(of which answer or typical: {len(confident)}); ordinary samples answered within 1 point: "
          f"{len(ordinary_within)} of {len(ordinary)}")
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(rows, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
