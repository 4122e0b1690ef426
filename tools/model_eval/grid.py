#!/usr/bin/python3
"""Runs the gating model on the evaluation grid and compares its populations with the truth.

    grid.py --runner build/bench/gating_model_grid [--json rows.json] [--invariance]
    grid.py --predict mymodule:predict --path /some/folder [--json rows.json]

See README.md in this folder for the two modes and the predict function's signature.
"""

import argparse
import importlib
import json
import math
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import evalsim  # noqa: E402

POPULATIONS = evalsim.POPULATIONS
OFF = 3.0    # points: an answered population further off than this is a miss
CLOSE = 1.0  # points: the bar for ordinary and density-gradient samples


# ---- running the model -------------------------------------------------------------------------

def file_name(index, sample):
    name = f"s{index:03d}_{sample.family}_seed{sample.seed}.fcs"
    # The program treats files whose name mentions "comp" as control tubes.
    assert "comp" not in name.lower(), name
    return name


def run_runner(runner, samples, keep=None, jobs=1):
    """Writes each sample as an FCS file, runs the C++ runner on them and returns its answers."""
    folder = keep or tempfile.mkdtemp(prefix="mvx_eval_")
    os.makedirs(folder, exist_ok=True)
    assert "comp" not in os.path.abspath(folder).lower(), "the folder's path must not contain 'comp'"
    paths = []
    for i, sample in enumerate(samples):
        name = file_name(i, sample)
        path = os.path.join(folder, name)
        evalsim.write_fcs(path, sample, name)
        paths.append(path)
    answers = {}
    chunks = [paths[k::jobs] for k in range(jobs)]
    procs = [subprocess.Popen([runner] + chunk, stdout=subprocess.PIPE, text=True) for chunk in chunks if chunk]
    for proc in procs:
        out, _ = proc.communicate()
        if proc.returncode != 0:
            raise SystemExit(f"the runner {runner} failed with exit status {proc.returncode}")
        for line in out.splitlines():
            if line.strip():
                row = json.loads(line)
                answers[row["file"]] = row
    if keep is None:
        for path in paths:
            os.remove(path)
        os.rmdir(folder)
    results = []
    for sample, path in zip(samples, paths):
        row = answers.get(path)
        if row is None:
            results.append({"verdict": "error", "distribution_status": "-", "error": "no answer", "populations": {}})
        elif "error" in row:
            results.append({"verdict": "error", "distribution_status": "-", "error": row["error"],
                            "populations": {}})
        else:
            results.append(from_prediction(row["prediction"]))
    return results


def from_prediction(pred):
    pops = {}
    for p in pred.get("populations", []):
        pct = p.get("percent_of_total")
        measurable = p.get("blocked_by") is None and pct is not None and math.isfinite(pct)
        pops[p["population"]] = {"percent": pct if measurable else None, "count": p.get("event_count"),
                                 "blocked_by": p.get("blocked_by")}
    return {"verdict": pred.get("verdict"), "distribution_status": pred.get("distribution_status"),
            "novel_fraction": pred.get("novel_fraction"), "reasons": pred.get("reasons", []),
            "headline": pred.get("headline", ""), "populations": pops}


def run_predict(function, samples):
    results = []
    for sample in samples:
        events = sample.compensated_events()
        answer = function(list(sample.channels), events)
        if isinstance(answer, dict) and "populations" in answer:
            verdict = answer.get("verdict", "answer")
            status = answer.get("distribution_status", "unknown")
            said = answer["populations"]
        else:
            verdict, status, said = "answer", "unknown", answer
        n = events.shape[0]
        pops = {}
        for p, pct in (said or {}).items():
            ok = pct is not None and math.isfinite(float(pct))
            pops[p] = {"percent": float(pct) if ok else None,
                       "count": int(round(float(pct) * n / 100.0)) if ok else None, "blocked_by": None}
        results.append({"verdict": verdict, "distribution_status": status, "reasons": answer.get("reasons", [])
                        if isinstance(answer, dict) else [], "populations": pops})
    return results


def load_function(target, extra_paths):
    for p in extra_paths:
        sys.path.insert(0, os.path.abspath(p))
    module, _, name = target.partition(":")
    if not name:
        raise SystemExit(f"--predict wants module:function, got {target!r}")
    return getattr(importlib.import_module(module), name)


# ---- scoring -----------------------------------------------------------------------------------

def answered(result):
    return result["verdict"] in ("answer", "qualified")


def score(sample, result):
    """Per-population (said, true, error) for the populations the model answered."""
    out = {}
    if not answered(result):
        return out
    for p in POPULATIONS:
        said = result["populations"].get(p, {}).get("percent")
        if said is None:
            continue
        out[p] = (said, sample.truth[p], said - sample.truth[p])
    return out


def worst(scored):
    if not scored:
        return None
    p = max(scored, key=lambda k: abs(scored[k][2]))
    return p, scored[p]


def swap_noted(result):
    # The reasons only: an answer's headline names every population it covers, CD4-T and CD8-T among them.
    text = " ".join(result.get("reasons", [])).lower()
    return "swap" in text or "exchang" in text


def report(rows, out=sys.stdout):
    w = out.write
    w(f"{'sample':34s} {'kind':8s} {'verdict':9s} {'status':13s} worst answered error\n")
    for r in rows:
        wst = r["worst"]
        text = "-" if wst is None else f"{wst[0]} {wst[1]:+.2f} pts (said {wst[2]:.2f}, true {wst[3]:.2f})"
        if r.get("error"):
            text = "runner error: " + r["error"]
        extra = ""
        if r["expect"] == "abstain":
            extra = "  [should decline]"
        elif r["expect"] == "swap":
            extra = "  [swap noted]" if r.get("swap_noted") else "  [swap not noted]"
        w(f"{r['family'] + ' seed ' + str(r['seed']):34s} {r['kind']:8s} {r['verdict']:9s} "
          f"{str(r['distribution_status']):13s} {text}{extra}\n")
    summary(rows, out)


def summary(rows, out=sys.stdout):
    w = out.write
    n = len(rows)
    ans = [r for r in rows if r["verdict"] in ("answer", "qualified")]
    w("\n")
    w(f"answered: {len(ans)} of {n} samples ({sum(r['verdict'] == 'answer' for r in rows)} answer, "
      f"{sum(r['verdict'] == 'qualified' for r in rows)} qualified, "
      f"{sum(r['verdict'] == 'abstain' for r in rows)} abstain, "
      f"{sum(r['verdict'] == 'error' for r in rows)} errors)\n")
    pairs = [(r, p, e) for r in ans for p, e in r["errors"].items()]
    off = [(r, p, e) for r, p, e in pairs if abs(e[2]) > OFF]
    off_typical = [x for x in off if x[0]["verdict"] == "answer" and x[0]["distribution_status"] == "typical"]
    w(f"answered populations more than {OFF:g} points off: {len(off)} of {len(pairs)} "
      f"(of those with verdict answer and status typical: {len(off_typical)})\n")
    expected = [r for r in ans if r["expect"] == "answer"]
    exp_pairs = [(r, p, e) for r in expected for p, e in r["errors"].items()]
    w(f"  on samples that should be answered: {sum(abs(e[2]) > OFF for _, _, e in exp_pairs)} of {len(exp_pairs)}\n")
    ordinary = [r for r in rows if r["kind"] == "ordinary"]
    ok = [r for r in ordinary if r["verdict"] in ("answer", "qualified") and r["worst"] is not None
          and abs(r["worst"][1]) <= CLOSE]
    w(f"ordinary samples answered within {CLOSE:g} point: {len(ok)} of {len(ordinary)}\n")
    pbmc = [r for r in rows if r["kind"] == "pbmc"]
    fams = sorted({r["family"] for r in pbmc})
    parts = []
    every = True
    for f in fams:
        fr = [r for r in pbmc if r["family"] == f]
        good = [r for r in fr if r["verdict"] in ("answer", "qualified") and r["worst"] is not None
                and abs(r["worst"][1]) <= CLOSE]
        every &= len(good) == len(fr)
        parts.append(f"{f} {len(good)}/{len(fr)}")
    w(f"density-gradient PBMC answered within {CLOSE:g} point: {', '.join(parts)}; "
      f"on every seed: {'yes' if every and pbmc else 'no'}\n")
    decl = [r for r in rows if r["expect"] == "abstain"]
    w(f"samples to decline declined: {sum(r['verdict'] == 'abstain' for r in decl)} of {len(decl)}\n")
    sw = [r for r in rows if r["expect"] == "swap"]
    w(f"CD4/CD8 swapped: abstained or noted {sum(r['verdict'] == 'abstain' or r.get('swap_noted', False) for r in sw)}"
      f" of {len(sw)}\n")
    if pairs:
        errs = np.array([abs(e[2]) for _, _, e in pairs])
        w(f"answered population errors: median {np.median(errs):.2f}, 90th percentile {np.percentile(errs, 90):.2f}, "
          f"largest {errs.max():.2f} points\n")
    per_pop = []
    for p in POPULATIONS:
        e = [abs(x[2]) for r, q, x in pairs if q == p]
        if e:
            per_pop.append(f"{p} {np.mean(e):.2f} ({len(e)})")
    if per_pop:
        w("mean absolute error by population (answered samples): " + ", ".join(per_pop) + "\n")


def make_rows(samples, results):
    rows = []
    for s, res in zip(samples, results):
        sc = score(s, res)
        wst = worst(sc)
        rows.append({
            "family": s.family, "seed": s.seed, "kind": s.kind, "expect": s.expect, "note": s.note,
            "verdict": res["verdict"], "distribution_status": res["distribution_status"],
            "novel_fraction": res.get("novel_fraction"), "error": res.get("error"),
            "truth": s.truth, "said": {p: v.get("percent") for p, v in res["populations"].items()},
            "counts": {p: v.get("count") for p, v in res["populations"].items()},
            "errors": sc, "reasons": res.get("reasons", []),
            "worst": None if wst is None else (wst[0], wst[1][2], wst[1][0], wst[1][1]),
            "swap_noted": swap_noted(res) if s.expect == "swap" else None,
            "channels": [list(c) for c in s.channels], "spill": "keyword" if s.spillover is not None else "-",
            "data_range": s.data_range,
        })
    return rows


# ---- invariance ----------------------------------------------------------------------------------

def removals(sample):
    """(name, mask of events to remove) for the groups present in the sample."""
    ct = sample.cell_type
    out = []

    def idx(names):
        return [evalsim.CELL_TYPES.index(t) for t in names]

    groups = [("granulocytes", np.isin(ct, idx(evalsim.LINEAGES["Granulocyte"]))),
              ("dead cells", sample.dead.copy()),
              ("debris", ct == -1)]
    for lineage in ("T", "B", "NK", "Monocyte"):
        groups.append((f"{lineage} lineage", np.isin(ct, idx(evalsim.LINEAGES[lineage]))))
    for name, mask in groups:
        if mask.mean() >= 0.005 and mask.mean() < 0.9:
            out.append((name, mask))
    return out


def invariance(samples, results, rows, run, right_within):
    picked = [(s, r, row) for s, r, row in zip(samples, results, rows)
              if row["expect"] == "answer" and answered(r) and row["worst"] is not None
              and abs(row["worst"][1]) <= right_within]
    jobs = []
    for s, r, row in picked:
        for name, mask in removals(s):
            jobs.append((s, r, name, mask))
    if not jobs:
        return []
    subs = [s.subset(~mask) for s, _, _, mask in jobs]
    after = run(subs)
    table = []
    for (s, r, name, mask), a in zip(jobs, after):
        for p in POPULATIONS:
            if s.members[p][mask].any():
                continue  # the removed events belong to this population
            before = r["populations"].get(p, {}).get("count")
            now = a["populations"].get(p, {}).get("count")
            if before is None or now is None or r["populations"][p]["percent"] is None:
                continue
            if not answered(a) or a["populations"][p]["percent"] is None:
                change = None
            else:
                change = 100.0 * (now - before) / before if before else (0.0 if now == 0 else math.inf)
            table.append({"family": s.family, "seed": s.seed, "removed": name, "population": p,
                          "before": before, "after": now, "change_percent": change,
                          "verdict_after": a["verdict"]})
    return table


def report_invariance(table, out=sys.stdout):
    w = out.write
    w(f"\ninvariance: count change of each remaining population when other events are removed\n")
    w(f"{'sample':30s} {'removed':16s} {'population':12s} {'before':>8s} {'after':>8s} {'change %':>9s}\n")
    for t in table:
        ch = "not answered" if t["change_percent"] is None else f"{t['change_percent']:+.2f}"
        w(f"{t['family'] + ' seed ' + str(t['seed']):30s} {t['removed']:16s} {t['population']:12s} "
          f"{t['before']:8d} {t['after']:8d} {ch:>9s}\n")
    vals = [abs(t["change_percent"]) for t in table if t["change_percent"] is not None]
    lost = sum(t["change_percent"] is None for t in table)
    if vals:
        w(f"invariance: {sum(v <= 1.0 for v in vals)} of {len(vals)} population counts within 1 % "
          f"(median |change| {np.median(vals):.2f} %, largest {max(vals):.2f} %); {lost} no longer answered\n")
        by_removal = {}
        for t in table:
            if t["change_percent"] is not None:
                by_removal.setdefault(t["removed"], []).append(abs(t["change_percent"]))
        w("largest |change| by removal: " + ", ".join(f"{k} {max(v):.2f} % ({sum(x <= 1 for x in v)}/{len(v)} "
                                                      f"within 1 %)" for k, v in by_removal.items()) + "\n")


# ---- main ----------------------------------------------------------------------------------------

def grid_samples(families, n_events, seed_base):
    for name, seeds in evalsim.GRID:
        if families and name not in families:
            continue
        for k in range(seeds):
            yield name, seed_base + k


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    mode = ap.add_mutually_exclusive_group(required=True)
    mode.add_argument("--runner", help="the C++ runner program (build/bench/gating_model_grid)")
    mode.add_argument("--predict", help="module:function called as function(channels, events)")
    ap.add_argument("--path", action="append", default=[], help="folder to add to sys.path (repeatable)")
    ap.add_argument("--json", help="write the rows (and the invariance table) to this file")
    ap.add_argument("--invariance", action="store_true", help="also run the removal invariance check")
    ap.add_argument("--right-within", type=float, default=CLOSE,
                    help="points: samples whose worst answered error is at most this enter the invariance check")
    ap.add_argument("--families", help="comma-separated families (default: the whole grid)")
    ap.add_argument("--events", type=int, default=50_000, help="events per sample (default 50000)")
    ap.add_argument("--seed-base", type=int, default=1, help="first seed of every family (default 1)")
    ap.add_argument("--keep", help="keep the FCS files in this folder (runner mode)")
    ap.add_argument("--jobs", type=int, default=1, help="runner processes at once (runner mode; default 1)")
    args = ap.parse_args(argv)

    families = set(args.families.split(",")) if args.families else None
    if families:
        unknown = families - set(evalsim.FAMILIES)
        if unknown:
            raise SystemExit(f"unknown families: {', '.join(sorted(unknown))}; known: {', '.join(evalsim.FAMILIES)}")
    if args.runner:
        if not os.access(args.runner, os.X_OK):
            raise SystemExit(f"the runner {args.runner} is not an executable file; build it with "
                             f"cmake --build build --target gating_model_grid")

        def run(samples):
            return run_runner(os.path.abspath(args.runner), samples, args.keep, max(1, args.jobs))
    else:
        function = load_function(args.predict, args.path)

        def run(samples):
            return run_predict(function, samples)

    start = time.time()
    specs = list(grid_samples(families, args.events, args.seed_base))
    samples = [evalsim.simulate(f, s, args.events) for f, s in specs]
    results = run(samples)
    rows = make_rows(samples, results)
    report(rows)
    table = []
    if args.invariance:
        table = invariance(samples, results, rows, run, args.right_within)
        report_invariance(table)
    sys.stdout.write(f"\n{len(samples)} samples of {args.events} events in {time.time() - start:.0f} s\n")
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump({"rows": rows, "invariance": table}, f, indent=1, default=float)
            f.write("\n")


if __name__ == "__main__":
    main()
