#!/usr/bin/python3
"""Trains the built-in gating model on simulated PBMC panels and writes its bundle.

Run by hand (never in CI), from anywhere, with Debian's python3-torch and python3-numpy:

    /usr/bin/python3 tools/model_training/train.py            # train, check, write everything
    /usr/bin/python3 tools/model_training/train.py --restamp  # only re-record the vocabulary

It writes, relative to the repository root:
    core/data/model/manifest.json, core/data/model/weights.f32      the bundle
    core/tests/model/data/reference_forward.json                     fixed inputs and outputs
    core/tests/model/data/heldout_panel.fcs, heldout_labels.bin      a labelled held-out sample
The seed makes the run reproducible (with the same thread count and library versions).
"""

import argparse
import os
import sys
import time

# At most --threads worker threads in all: torch's own, none inside the BLAS library.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("OMP_NUM_THREADS", "4")

import numpy as np
import torch
from torch import nn

import bundle_io
import gates
import model as gx
import simulate as sim
from transform import transform_sample

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCATTER = set(sim.SCATTER_CHANNELS)


def prepare(rng, channels, n, **kw):
    """A simulated sample as the model reads it: tokens, values, truth."""
    events, cells = sim.simulate_sample(rng, channels, n, **kw)
    values = transform_sample(events, channels, SCATTER)
    tokens = np.array([gx.TOKEN[c] for c in channels], dtype=np.int64)
    return tokens, values, cells, events


def head_targets(cells, channels, take):
    labels = sim.gate_labels(cells)
    targets = {}
    for head in gx.HEADS:
        if all(m in channels for m in gates.HEAD_REQUIRES[head]):
            targets[head] = labels[head][take]
    return targets


def training_batch(rng, n_sim, n_take, wide=False):
    """One panel's cells. With `wide`, a composition drawn from the families analysts bring and
    detectors with baseline offsets half of the time, so that the per-sample scales move as they
    do in practice; otherwise the base mix, jittered."""
    channels = sim.random_panel(rng)
    if wide:
        composition = sim.draw_composition(rng)
        tokens, values, cells, _ = prepare(rng, channels, n_sim, composition=composition, offsets=rng.random() < 0.5)
    else:
        tokens, values, cells, _ = prepare(rng, channels, n_sim)
    take = rng.choice(n_sim, size=n_take, replace=False)
    return tokens, values[take], head_targets(cells, channels, take)


def losses(net, tokens, values, targets):
    pooled = net.embed(torch.from_numpy(tokens), torch.from_numpy(values))
    outputs = net.heads(pooled)
    total = 0.0
    for head, target in targets.items():
        out = outputs[head]
        if out.shape[1] == 1:
            y = torch.from_numpy(target.astype(np.float32))
            total = total + nn.functional.binary_cross_entropy_with_logits(out[:, 0], y)
        else:
            total = total + 1.5 * nn.functional.cross_entropy(out, torch.from_numpy(target.astype(np.int64)))
    return total


def _batches_of_seed(job):
    seed, panels, cells_per_panel, wide = job
    rng = np.random.default_rng(seed)
    return [training_batch(rng, 6000, cells_per_panel, wide) for _ in range(panels)]


def step_batches(seed, steps, panels_per_step, cells_per_panel, workers, wide):
    """The panels of each step, simulated ahead by worker processes; each step's panels come from
    their own seed, so the run does not depend on the number of workers."""
    jobs = [((seed, step), panels_per_step, cells_per_panel, wide) for step in range(steps)]
    if workers <= 1:
        yield from map(_batches_of_seed, jobs)
        return
    import multiprocessing
    with multiprocessing.get_context("fork").Pool(workers) as pool:
        yield from pool.imap(_batches_of_seed, jobs, chunksize=2)


def train(net, seed, steps, panels_per_step, cells_per_panel, max_lr=1.5e-3, workers=1, wide=False):
    opt = torch.optim.AdamW(net.parameters(), lr=max_lr / 1.5, weight_decay=1e-4)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=max_lr, total_steps=steps, pct_start=0.05)
    net.train()
    start = time.time()
    running = 0.0
    batches = step_batches(seed, steps, panels_per_step, cells_per_panel, workers, wide)
    for step, panels in enumerate(batches, start=1):
        opt.zero_grad()
        loss = 0.0
        for tokens, values, targets in panels:
            loss = loss + losses(net, tokens, values, targets)
        loss = loss / panels_per_step
        loss.backward()
        nn.utils.clip_grad_norm_(net.parameters(), 1.0)
        opt.step()
        sched.step()
        running += float(loss)
        if step % 25 == 0:
            print(f"step {step}/{steps}  loss {running / 25:.4f}  {time.time() - start:.0f}s", flush=True)
            running = 0.0


@torch.no_grad()
def forward(net, tokens, values, batch=8192):
    net.eval()
    pooled, outputs = [], {h: [] for h in gx.HEADS}
    t = torch.from_numpy(tokens)
    for i in range(0, values.shape[0], batch):
        p = net.embed(t, torch.from_numpy(values[i:i + batch]))
        pooled.append(p.numpy())
        for h, o in net.heads(p).items():
            outputs[h].append(o.numpy())
    if not pooled:
        return np.zeros((0, gx.D_MODEL), np.float32), {h: np.zeros((0, k), np.float32) for h, k in gx.HEADS.items()}
    return np.concatenate(pooled), {h: np.concatenate(o) for h, o in outputs.items()}


def f1_scores(predicted, truth):
    scores = {}
    for population, pred in predicted.items():
        true = truth[population]
        tp = float(np.sum(pred & true))
        denominator = float(np.sum(pred) + np.sum(true))
        scores[population] = 2 * tp / denominator if denominator else 1.0
    return scores


# ---- out-of-distribution statistics ------------------------------------------------------------

def kmeans(x, k, rng, iterations=100, restarts=3):
    """k-means with k-means++ seeding; the restart with the smallest inertia wins."""
    best = None
    for _ in range(restarts):
        centroids = [x[rng.integers(x.shape[0])]]
        d2 = ((x - centroids[0]) ** 2).sum(axis=1)
        for _ in range(1, k):
            pick = x[rng.choice(x.shape[0], p=d2 / d2.sum())]
            centroids.append(pick)
            d2 = np.minimum(d2, ((x - pick) ** 2).sum(axis=1))
        centroids = np.array(centroids, dtype=np.float64)
        for _ in range(iterations):
            assign = np.concatenate([np.argmin(((x[i:i + 4096, None, :] - centroids[None]) ** 2).sum(2), 1)
                                     for i in range(0, x.shape[0], 4096)])
            for j in range(k):
                members = x[assign == j]
                if members.size:
                    centroids[j] = members.mean(axis=0)
        inertia = sum(((x[assign == j] - centroids[j]) ** 2).sum() for j in range(k))
        if best is None or inertia < best[0]:
            best = (inertia, centroids.copy())
    return best[1].astype(np.float32)


def nearest_distance(x, centroids):
    out = []
    for i in range(0, x.shape[0], 4096):
        d = ((x[i:i + 4096, None, :].astype(np.float64) - centroids[None].astype(np.float64)) ** 2).sum(2)
        out.append(np.sqrt(d.min(axis=1)))
    return np.concatenate(out)


def reference_embeddings(net, rng, panels, cells):
    rows = []
    for _ in range(panels):
        channels = sim.random_panel(rng)
        tokens, values, _, _ = prepare(rng, channels, 6000)
        take = rng.choice(6000, size=cells, replace=False)
        rows.append(forward(net, tokens, values[take])[0])
    return np.concatenate(rows)


def fit_ood(net, seed):
    """Centroids on the embeddings of 150 random reference panels, distance percentiles on 150 others."""
    rng = np.random.default_rng(seed + 1)
    fit_rows = reference_embeddings(net, rng, 150, 300)
    held_out = reference_embeddings(net, rng, 150, 300)
    centroids = kmeans(fit_rows, 32, np.random.default_rng(seed + 3))
    dist = nearest_distance(held_out, centroids)
    pct = {f"p{q:g}": float(np.float32(np.percentile(dist, q))) for q in (50, 75, 90, 95, 99, 99.9)}
    return centroids, pct


def novel_fraction(embeddings, centroids, threshold):
    return float(np.mean(nearest_distance(embeddings, centroids) > threshold))


# ---- the held-out sample and its variants --------------------------------------------------------

HELDOUT_CELLS = 12000
HELDOUT_CHANNELS = sim.STANDARD_PANEL + ["TIME"]


def without_scatter(channels, events):
    keep = [i for i, c in enumerate(channels) if c not in SCATTER]
    return [channels[i] for i in keep], events[:, keep]


def moved_intensities(channels, events):
    """Every 10th cell (0, 10, 20, ...) gets, on CD3, CD19 and CD14, the value at rank
    round(0.995 (n - 1)) of that channel: bright on three lineages at once, as no cell is."""
    moved = events.copy()
    n = events.shape[0]
    rank = int(np.floor(0.995 * (n - 1) + 0.5))
    for marker in ("CD3", "CD19", "CD14"):
        j = channels.index(marker)
        moved[::10, j] = np.sort(events[:, j])[rank]
    return moved


def evaluate_sample(net, channels, events, centroids, threshold):
    model_channels = [c for c in channels if c != "TIME"]
    cols = [channels.index(c) for c in model_channels]
    values = transform_sample(events[:, cols], model_channels, SCATTER)
    tokens = np.array([gx.TOKEN[c] for c in model_channels], dtype=np.int64)
    pooled, outputs = forward(net, tokens, values)
    return pooled, outputs, novel_fraction(pooled, centroids, threshold)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seed", type=int, default=20240611)
    parser.add_argument("--steps", type=int, default=3500)
    parser.add_argument("--panels-per-step", type=int, default=6)
    parser.add_argument("--cells-per-panel", type=int, default=192)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--workers", type=int, default=1, help="processes that simulate the training panels")
    parser.add_argument("--wide-compositions", action="store_true",
                        help="draw each training sample's make-up from the families analysts bring, with detector "
                             "offsets (see README: on the per-sample scales this did not make the model right)")
    parser.add_argument("--restamp", action="store_true", help="only re-record the vocabulary's size and CRC-32")
    parser.add_argument("--from-bundle", action="store_true",
                        help="skip training: take the weights of the bundle as written and redo the later stages")
    parser.add_argument("--fine-tune", type=int, metavar="STEPS", default=0,
                        help="start from the bundle's weights and train STEPS more steps at a lower rate")
    args = parser.parse_args()

    if args.restamp:
        bundle_io.restamp_vocabulary(REPO)
        return

    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    net = gx.MarkerSetModel()
    trained_by = None
    if args.from_bundle:
        trained_by = bundle_io.load_weights(REPO, net)["provenance"]["code"]
    elif args.fine_tune:
        earlier = bundle_io.load_weights(REPO, net)["provenance"]["code"]
        train(net, args.seed + 10, args.fine_tune, args.panels_per_step, args.cells_per_panel, max_lr=5e-4,
              workers=args.workers, wide=args.wide_compositions)
        trained_by = {**earlier, "fine_tuned": {"steps": args.fine_tune, "seed": args.seed + 10, "max_lr": 5e-4,
                                                "wide_compositions": args.wide_compositions}}
    else:
        train(net, args.seed, args.steps, args.panels_per_step, args.cells_per_panel, workers=args.workers,
              wide=args.wide_compositions)
    net.eval()

    centroids, percentiles = fit_ood(net, args.seed)
    threshold = percentiles["p99"]
    print("reference distance percentiles", percentiles)

    rng = np.random.default_rng(args.seed + 2)
    events, cells = sim.simulate_sample(rng, HELDOUT_CHANNELS, HELDOUT_CELLS)
    truth = sim.population_truth(cells)
    _, outputs, novel = evaluate_sample(net, HELDOUT_CHANNELS, events, centroids, threshold)
    f1 = f1_scores(gates.memberships(outputs), truth)
    print("held-out F1", {k: round(v, 4) for k, v in f1.items()}, "novel", round(novel, 4))
    ch, ev = without_scatter(HELDOUT_CHANNELS, events)
    no_scatter = evaluate_sample(net, ch, ev, centroids, threshold)[2]
    moved = evaluate_sample(net, HELDOUT_CHANNELS, moved_intensities(HELDOUT_CHANNELS, events), centroids,
                            threshold)[2]
    print("novel fraction without scatter", round(no_scatter, 4), "with moved intensities", round(moved, 4))

    typical = []
    for _ in range(20):
        channels = sim.random_panel(rng)
        tokens, values, _, _ = prepare(rng, channels, 6000)
        typical.append(novel_fraction(forward(net, tokens, values)[0], centroids, threshold))
    print("novel fraction of 20 random panels", [round(x, 3) for x in typical])

    metrics = {"heldout_f1": {k: round(v, 4) for k, v in f1.items()},
               "heldout_novel_fraction": round(novel, 4),
               "no_scatter_novel_fraction": round(no_scatter, 4),
               "moved_intensities_novel_fraction": round(moved, 4),
               "random_panels_novel_fraction": [round(x, 4) for x in typical]}
    bundle_io.write_bundle(REPO, net, centroids, percentiles, args, metrics, trained_by)
    bundle_io.write_reference_forward(REPO, net, forward)
    bundle_io.write_heldout(REPO, HELDOUT_CHANNELS, events, truth, list(gates.CASCADE))
    print("bundle written")


if __name__ == "__main__":
    sys.exit(main())
