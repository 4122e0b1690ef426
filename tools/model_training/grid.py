#!/usr/bin/python3
"""Runs the program's gating model on a grid of simulated samples of known truth and prints, for
each, the verdict, the distribution status and the worst error of an answered population.

    /usr/bin/python3 tools/model_training/grid.py --runner build/bench/gating_model_grid [--cut-down]

The samples are drawn with seeds of their own (never those of training or of its held-out
sample), three per case unless --seeds says otherwise: ordinary blood, density-gradient PBMC (also
without CD56, without CD19, with CD4 at 0.3x), single lineages, enriched, depleted and expanded
fractions, clean preparations, lymphopenia, granulocytes, doublets and dead cells at several
levels, CD4 and CD8 exchanged under their labels, and samples the model must decline (noise,
debris alone). An answer is wrong when a population it reports is more than 3 points off the
truth; an abstention reports nothing. With --cut-down, the samples read right are read again
with one group of events removed at a time: every population that none of the removed events
belongs to should keep its count within 1 %.
"""

import argparse
import json
import math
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


def gradient(rng):
    """PBMC as a density gradient leaves them: no granulocytes, no dead cells, no debris."""
    mix = dict(sim.BASE_MIX, debris=0.0, granulocyte=0.0)
    return mix_of(rng, dict(zip(sim.TYPES, sim._jitter(rng, mix, 200.0))), 0.0, rng.uniform(0.005, 0.02))


def clean_expanded(lineage, share):
    """A clean preparation (no granulocytes, dead cells or debris) whose `lineage` is `share` of the cells."""
    def make(rng):
        mix = dict(sim.BASE_MIX, debris=0.0, granulocyte=0.0)
        members = sim.LINEAGES[lineage]
        inside = sum(mix[t] for t in members)
        outside = sum(mix.values()) - inside
        mix = {t: (v / inside * share if t in members else v / outside * (1 - share)) for t, v in mix.items()}
        return mix_of(rng, dict(zip(sim.TYPES, sim._jitter(rng, mix, 300.0))), 0.0, rng.uniform(0.005, 0.02))
    return make


def lymphopenic_clean(rng):
    """A clean sample of 5 % lymphocytes and 73 % monocytes (the rest dendritic cells, basophils and granulocytes)."""
    mix = {t: sim.BASE_MIX[t] for t in sim.LYMPHOID}
    total = sum(mix.values())
    mix = {t: v / total * 0.05 for t, v in mix.items()}
    mix.update(mono_c=0.73 * 0.86, mono_nc=0.73 * 0.14, mdc=0.1, pdc=0.04, basophil=0.02, granulocyte=0.06)
    return mix_of(rng, mix, 0.0, 0.02)


def family(name, lineage=None, level=None):
    return lambda rng: sim.composition_of(rng, name, lineage, level)


ORDINARY, PBMC, SPECIAL = "ordinary", "pbmc", "special"
# name -> (kind, function of rng giving a Composition or "noise", options): options may add channels
# ("add"), leave markers out ("drop"), dim a stain ("brightness") or swap two channels' data under
# their labels ("swap"); "expect" is "answer" (the default), "abstain" or "swap" (say so or abstain).
CASES = {
    **{f"ordinary blood {k}": (ORDINARY, family("base"), {}) for k in range(1, 5)},
    **{f"clean preparation {k}": (ORDINARY, family("clean"), {}) for k in range(1, 4)},
    "clean with 2% granulocytes": (ORDINARY, lambda rng: clean_with_granulocytes(rng, 0.02), {}),
    "clean with 7% granulocytes": (ORDINARY, lambda rng: clean_with_granulocytes(rng, 0.07), {}),
    "granulocytes 20%": (SPECIAL, family("granulocytes", level=0.2), {}),
    "only CD4 T cells": (SPECIAL, family("single", "cd4t", 0.0), {}),
    "only CD8 T cells": (SPECIAL, family("single", "cd8t", 0.0), {}),
    "only B cells": (SPECIAL, family("single", "b", 0.0), {}),
    "only NK cells": (SPECIAL, family("single", "nk", 0.0), {}),
    "only monocytes": (SPECIAL, family("single", "mono", 0.0), {}),
    "T cells with 2% of the rest": (SPECIAL, family("single", "t", 0.02), {}),
    "80% B cells (leukaemia-like)": (SPECIAL, family("expanded", "b", 0.8), {}),
    "85% T cells": (SPECIAL, family("expanded", "t", 0.85), {}),
    "60% monocytes": (SPECIAL, family("expanded", "mono", 0.6), {}),
    "NK enriched x6": (SPECIAL, family("enriched", "nk", 6.0), {}),
    "T cells depleted": (SPECIAL, family("depleted", "t", 0.01), {}),
    "B cells depleted": (SPECIAL, family("depleted", "b", 0.01), {}),
    "monocytes depleted": (SPECIAL, family("depleted", "mono", 0.01), {}),
    "20% doublets": (SPECIAL, family("doublets", level=0.2), {}),
    "40% dead cells": (SPECIAL, family("dead", level=0.4), {}),
    "debris only": (SPECIAL, lambda rng: mix_of(rng, {"debris": 1.0}, 0.0, 0.0), {"expect": "abstain"}),
    "granulocytes only": (SPECIAL, family("single", "granulocyte", 0.0), {}),
    "noise": (SPECIAL, "noise", {"expect": "abstain"}),
    f"only NK cells, with {UNREAD}": (SPECIAL, family("single", "nk", 0.0), {"add": [UNREAD]}),
    f"ordinary blood, with {UNREAD}": (ORDINARY, family("base"), {"add": [UNREAD]}),
    "density-gradient PBMC": (PBMC, gradient, {}),
    "density-gradient PBMC without CD56": (PBMC, gradient, {"drop": ["CD56"]}),
    "density-gradient PBMC without CD19": (PBMC, gradient, {"drop": ["CD19"]}),
    "density-gradient PBMC, CD4 at 0.3x": (PBMC, gradient, {"brightness": {"CD4": 0.3}}),
    "85% T cells, clean": (SPECIAL, clean_expanded("t", 0.85), {}),
    "90% CD4 T cells, clean": (SPECIAL, clean_expanded("cd4t", 0.9), {}),
    "15% doublets": (SPECIAL, family("doublets", level=0.15), {}),
    "lymphopenic, 73% monocytes, clean": (SPECIAL, lymphopenic_clean, {}),
    "CD4 and CD8 labels swapped": (SPECIAL, gradient, {"swap": ("CD4", "CD8"), "expect": "swap"}),
    # Added last, so that every case before it keeps its seeds.
    "18% doublets": (SPECIAL, family("doublets", level=0.18), {}),
}


def simulate_case(rng, maker, n, channels=CHANNELS, options=None):
    """(events, truth in percent of all events, cells or None) of one case."""
    options = options or {}
    if maker == "noise":
        # Events spread evenly over each channel's range: nothing a cytometer shows.
        events = (rng.random((n, len(channels))) * 262143.0).astype(np.float32)
        events[:, channels.index("TIME")] = np.sort(rng.uniform(0, 10000, n))
        return events, {p: 0.0 for p in sim.population_truth(sim.draw_cells(rng, 1)).keys()}, None
    events, cells = sim.simulate_sample(rng, channels, n, composition=maker(rng), offsets=rng.random() < 0.5,
                                        brightness=options.get("brightness"))
    if "swap" in options:
        a, b = (channels.index(m) for m in options["swap"])
        events[:, [a, b]] = events[:, [b, a]]
    truth = {p: float(np.mean(mask) * 100) for p, mask in sim.population_truth(cells).items()}
    return events, truth, cells


def case_channels(options):
    return [c for c in CHANNELS if c not in options.get("drop", [])] + options.get("add", [])


def case_seed(k, s):
    # The first seed of a case is the one the grid has always used.
    return (GRID_SEED, k) if s == 0 else (GRID_SEED, k, s)


# Groups of events removed in the cut-down check: whole groups, as a preparation removes them.
REMOVALS = {"granulocytes": lambda c: c.kind == sim.T["granulocyte"], "dead cells": lambda c: c.dead,
            "debris": lambda c: c.kind == sim.T["debris"],
            "T lineage": lambda c: np.isin(c.kind, [sim.T[t] for t in sim.T_CELLS]),
            "B lineage": lambda c: c.kind == sim.T["bcell"],
            "NK lineage": lambda c: np.isin(c.kind, [sim.T["nk_dim"], sim.T["nk_bright"]]),
            "monocyte lineage": lambda c: np.isin(c.kind, [sim.T[t] for t in sim.MONOCYTES])}


def judged(prediction, truth):
    """(verdict, status, worst answered error in points, its population, said, true)."""
    verdict = prediction["verdict"]
    worst = (0.0, "", None, None)
    if verdict != "abstain":
        for p in prediction["populations"]:
            said = p["percent_of_total"]
            if said is None or p.get("blocked_by") is not None:
                continue
            error = abs(said - truth[p["population"]])
            if error > worst[0]:
                worst = (error, p["population"], said, truth[p["population"]])
    return verdict, prediction["distribution_status"], *worst


def swap_noted(prediction):
    # The reasons only: an answer's headline names every population it covers, CD4-T and CD8-T among them.
    text = " ".join(prediction.get("reasons", [])).lower()
    return "swap" in text or "exchang" in text


def run_files(runner, named_events, jobs):
    """The runner's answers (parsed JSON lines) for (channels, events) pairs, in order."""
    with tempfile.TemporaryDirectory(prefix="mvx_grid_") as folder:
        paths = []
        for k, (channels, events) in enumerate(named_events):
            path = os.path.join(folder, f"case{k:03d}.fcs")
            bundle_io.write_fcs(path, channels, events, f"grid_case_{k:03d}.fcs")
            paths.append(path)
        chunks = [paths[j::jobs] for j in range(jobs)]
        procs = [subprocess.Popen([runner, *chunk], stdout=subprocess.PIPE, text=True) for chunk in chunks if chunk]
        answers = {}
        for proc in procs:
            out, _ = proc.communicate()
            if proc.returncode != 0:
                raise SystemExit(f"the runner {runner} failed with exit status {proc.returncode}")
            for line in out.splitlines():
                if line.strip():
                    row = json.loads(line)
                    answers[row["file"]] = row
        return [answers.get(p, {"error": "no answer"}) for p in paths]


def counts_of(prediction):
    return {p["population"]: p["event_count"] for p in prediction["populations"]
            if p.get("blocked_by") is None and p["percent_of_total"] is not None}


def cut_down_check(runner, samples, rows, jobs, right_within):
    """For each sample read right, the events of one group at a time removed and the model run again:
    the change of the count of every population that none of the removed events belongs to."""
    jobs_list = []
    for (name, seed, channels, events, truth, cells), row in zip(samples, rows):
        if cells is None or row.get("expect") != "answer" or row.get("verdict") in (None, "abstain"):
            continue
        if row["worst_error"] > right_within:
            continue
        members = sim.population_truth(cells)
        for removal, group in REMOVALS.items():
            mask = group(cells)
            if not 0.005 <= mask.mean() < 0.9:
                continue
            untouched = [p for p, m in members.items() if not m[mask].any()]
            jobs_list.append((name, seed, removal, untouched, row["counts"], channels, events[~mask]))
    answers = run_files(runner, [(j[5], j[6]) for j in jobs_list], jobs)
    table = []
    for (name, seed, removal, untouched, before, _, _), line in zip(jobs_list, answers):
        after = {} if "error" in line else counts_of(line["prediction"])
        verdict = line.get("prediction", {}).get("verdict", "error")
        for p in untouched:
            if p not in before:
                continue
            if verdict == "abstain" or p not in after:
                change = None
            else:
                change = 100.0 * (after[p] - before[p]) / before[p] if before[p] else (0.0 if after[p] == 0 else math.inf)
            table.append({"sample": name, "seed": seed, "removed": removal, "population": p, "before": before[p],
                          "after": after.get(p), "change_percent": change, "verdict_after": verdict})
    return table


def summary(rows):
    answered = [r for r in rows if r.get("verdict") not in (None, "abstain")]
    wrong = [r for r in answered if r["worst_error"] > WRONG_POINTS]
    confident = [r for r in wrong if r["verdict"] == "answer" or r["status"] == "typical"]
    print(f"\nanswered {len(answered)} of {len(rows)} ({sum(r.get('verdict') == 'answer' for r in rows)} answer, "
          f"{sum(r.get('verdict') == 'qualified' for r in rows)} qualified, "
          f"{sum(r.get('verdict') == 'abstain' for r in rows)} abstain, {sum('error' in r for r in rows)} errors); "
          f"more than {WRONG_POINTS:g} points off: {len(wrong)} (of which answer or typical: {len(confident)})")
    pairs = [e for r in answered for e in r["errors"].values()]
    off = sum(e > WRONG_POINTS for e in pairs)
    print(f"answered populations more than {WRONG_POINTS:g} points off: {off} of {len(pairs)}")
    for kind in (ORDINARY, PBMC):
        group = [r for r in rows if r["kind"] == kind]
        within = [r for r in group if r.get("verdict") not in (None, "abstain") and r["worst_error"] <= 1.0]
        print(f"{kind} samples answered within 1 point: {len(within)} of {len(group)}")
    declined = [r for r in rows if r["expect"] == "abstain"]
    print(f"samples to decline declined: {sum(r.get('verdict') == 'abstain' for r in declined)} of {len(declined)}")
    swapped = [r for r in rows if r["expect"] == "swap"]
    print(f"CD4/CD8 swapped: abstained or noted {sum(r.get('verdict') == 'abstain' or r['swap_noted'] for r in swapped)} "
          f"of {len(swapped)}")
    if pairs:
        print(f"answered population errors: median {np.median(pairs):.2f}, 90th percentile "
              f"{np.percentile(pairs, 90):.2f}, largest {max(pairs):.2f} points")


def report_cut_down(table):
    print("\ncut-down check: count change of each remaining population when other events are removed")
    for t in table:
        change = "not answered" if t["change_percent"] is None else f"{t['change_percent']:+.2f}"
        if t["change_percent"] is None or abs(t["change_percent"]) > 1.0:
            print(f"{t['sample'] + ' seed ' + str(t['seed']):44} {t['removed']:17} {t['population']:12} "
                  f"{t['before']:7d} {str(t['after']):>7}  {change}")
    values = [abs(t["change_percent"]) for t in table if t["change_percent"] is not None]
    lost = sum(t["change_percent"] is None for t in table)
    if values:
        print(f"cut-down check: {sum(v <= 1.0 for v in values)} of {len(values)} population counts within 1 % "
              f"(median |change| {np.median(values):.2f} %, largest {max(values):.2f} %); {lost} no longer answered")
        by = {}
        for t in table:
            if t["change_percent"] is not None:
                by.setdefault(t["removed"], []).append(abs(t["change_percent"]))
        print("largest |change| by removal: " + ", ".join(
            f"{k} {max(v):.2f} % ({sum(x <= 1 for x in v)}/{len(v)})" for k, v in by.items()))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runner", required=True, help="the gating_model_grid program of a build")
    parser.add_argument("--cells", type=int, default=30000)
    parser.add_argument("--seeds", type=int, default=3, help="seeds of every case (default 3)")
    parser.add_argument("--seed-base", type=int, default=0,
                        help="first seed of every case (default 0, the seeds the grid has always used)")
    parser.add_argument("--jobs", type=int, default=1, help="runner processes at once")
    parser.add_argument("--cut-down", action="store_true",
                        help="also remove one group of events at a time from the samples read right and compare")
    parser.add_argument("--right-within", type=float, default=1.0,
                        help="points: samples whose worst answered error is at most this enter the cut-down check")
    parser.add_argument("--json", help="also write the rows to this file")
    args = parser.parse_args()
    runner = os.path.abspath(args.runner)

    samples = []
    for k, (name, (kind, maker, options)) in enumerate(CASES.items()):
        for s in range(args.seed_base, args.seed_base + args.seeds):
            rng = np.random.default_rng(case_seed(k, s))
            channels = case_channels(options)
            events, truth, cells = simulate_case(rng, maker, args.cells, channels, options)
            samples.append((name, s, channels, events, truth, cells))
    lines = run_files(runner, [(x[2], x[3]) for x in samples], args.jobs)

    rows = []
    print(f"{'sample':44} {'verdict':9} {'status':14} {'novel':>6}  worst answered error")
    for (name, seed, _, _, truth, _), line in zip(samples, lines):
        kind, _, options = CASES[name]
        base = {"sample": name, "seed": seed, "kind": kind, "ordinary": kind == ORDINARY,
                "expect": options.get("expect", "answer")}
        label = f"{name} seed {seed}"
        if "error" in line:
            rows.append({**base, "error": line["error"]})
            print(f"{label:44} failed: {line['error']}")
            continue
        p = line["prediction"]
        verdict, status, error, population, said, true = judged(p, truth)
        errors = {} if verdict == "abstain" else {
            q["population"]: abs(q["percent_of_total"] - truth[q["population"]]) for q in p["populations"]
            if q["percent_of_total"] is not None and q.get("blocked_by") is None}
        rows.append({**base, "verdict": verdict, "status": status, "novel": p["novel_fraction"],
                     "worst_error": error, "population": population, "errors": errors, "counts": counts_of(p),
                     "swap_noted": swap_noted(p), "truth": truth, "reasons": p.get("reasons", [])})
        detail = f"{error:5.1f}  {population} {said:.1f}% vs {true:.1f}%" if population else "  -"
        extra = {"abstain": "  [should decline]",
                 "swap": "  [swap noted]" if swap_noted(p) else "  [swap not noted]"}.get(base["expect"], "")
        print(f"{label:44} {verdict:9} {status:14} {p['novel_fraction']:6.3f}  {detail}{extra}")
    summary(rows)
    table = []
    if args.cut_down:
        table = cut_down_check(runner, samples, rows, args.jobs, args.right_within)
        report_cut_down(table)
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump({"rows": rows, "cut_down": table}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
