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
import warnings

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


# Events a cut-down copy of a sample leaves out: whole groups, as a preparation removes them.
REMOVALS = ("granulocytes", "dead", "debris", "doublets", "lineage")
CUT_LINEAGES = {"t": sim.T_CELLS, "cd4t": ["cd4t"], "cd8t": ["cd8t"], "b": ["bcell"],
                "nk": ["nk_dim", "nk_bright"], "mono": sim.MONOCYTES, "dc": ["mdc", "pdc"]}


def cut_down(rng, cells):
    """A mask of the events kept when some other populations are removed from the sample
    (granulocytes, dead cells, debris, doublets or one lineage; one or more of them), or None
    when nothing sensible can be removed."""
    k = cells.kind
    n = k.shape[0]
    groups = {"granulocytes": k == sim.T["granulocyte"], "dead": cells.dead, "debris": k == sim.T["debris"],
              "doublets": cells.doublet}
    for name, members in CUT_LINEAGES.items():
        groups["lineage " + name] = np.isin(k, [sim.T[t] for t in members])
    present = [g for g, m in groups.items() if 0.01 * n <= m.sum() <= 0.85 * n]
    if not present:
        return None
    lineages = [g for g in present if g.startswith("lineage")]
    others = [g for g in present if not g.startswith("lineage")]
    chosen = set()
    if others and (not lineages or rng.random() < 0.65):
        # One or more of the contaminants at once (whole blood made into clean PBMC).
        count = 1 + int(rng.random() < 0.4) + int(rng.random() < 0.2)
        chosen.update(rng.choice(others, size=min(count, len(others)), replace=False).tolist())
    else:
        chosen.add(lineages[rng.integers(len(lineages))])
    removed = np.zeros(n, bool)
    for g in chosen:
        removed |= groups[g]
    keep = ~removed
    if keep.sum() < max(0.1 * n, 1500):
        return None
    return keep


def varied_batch(rng, n_take, plain_share=0.2, artefacts=False):
    """One training sample: a composition from the whole range labs bring, simulated at a
    realistic size with varied biology and instrument and read with its own per-sample scales,
    and (when it has something to remove) a cut-down copy of it read with the scales of its own;
    the cells taken for the loss are shared by both readings."""
    channels = sim.random_panel(rng)
    plain = rng.random() < plain_share
    composition = sim.draw_composition(rng) if plain else sim.training_composition(rng)
    n_sim = int(round(10 ** rng.uniform(np.log10(8000), np.log10(50000))))
    events, cells = sim.simulate_sample(rng, channels, n_sim, composition=composition,
                                        offsets=rng.random() < 0.5, varied=not plain or rng.random() < 0.5,
                                        artefacts=artefacts and not plain)
    tokens = np.array([gx.TOKEN[c] for c in channels], dtype=np.int64)
    values = transform_sample(events, channels, SCATTER)
    keep = cut_down(rng, cells)
    if keep is None:
        take = rng.choice(n_sim, size=n_take, replace=False)
        return tokens, values[take], None, head_targets(cells, channels, take)
    kept = np.flatnonzero(keep)
    cut_values = transform_sample(events[kept], channels, SCATTER)
    pick = rng.choice(kept.size, size=min(n_take, kept.size), replace=False)
    take = kept[pick]
    return tokens, values[take], cut_values[pick], head_targets(cells, channels, take)


def supervised(outputs, targets):
    total = 0.0
    for head, target in targets.items():
        out = outputs[head]
        if out.shape[1] == 1:
            y = torch.from_numpy(target.astype(np.float32))
            total = total + nn.functional.binary_cross_entropy_with_logits(out[:, 0], y)
        else:
            total = total + 1.5 * nn.functional.cross_entropy(out, torch.from_numpy(target.astype(np.int64)))
    return total


def consistency(a, b, heads):
    """How differently two readings of the same cells answer the heads that are asked: squared
    differences of the binary probabilities, symmetric KL divergence of the class heads."""
    total = 0.0
    for head in heads:
        x, y = a[head], b[head]
        if x.shape[1] == 1:
            total = total + 4.0 * ((torch.sigmoid(x[:, 0]) - torch.sigmoid(y[:, 0])) ** 2).mean()
        else:
            lx, ly = torch.log_softmax(x, 1), torch.log_softmax(y, 1)
            total = total + 0.5 * ((lx.exp() * (lx - ly)).sum(1) + (ly.exp() * (ly - lx)).sum(1)).mean()
    return total


def losses(net, tokens, values, targets, cut_values=None, weight=1.0):
    """(supervised loss, consistency loss) of one sample and, when given, its cut-down reading."""
    t = torch.from_numpy(tokens)
    if cut_values is None:
        return supervised(net.heads(net.embed(t, torch.from_numpy(values))), targets), 0.0
    both = torch.from_numpy(np.concatenate([values, cut_values]))
    outputs = net.heads(net.embed(t, both))
    n = values.shape[0]
    full = {h: o[:n] for h, o in outputs.items()}
    cut = {h: o[n:] for h, o in outputs.items()}
    sup = 0.5 * (supervised(full, targets) + supervised(cut, targets))
    return sup, weight * consistency(full, cut, targets)


# The `wide` settings of varied training: "varied", and "varied-artefacts" (with `--artefacts`),
# whose samples also hold events bright on lineages they do not carry.
ARTEFACTS = "varied-artefacts"
VARIED = ("varied", ARTEFACTS)


def wide_setting(varied, artefacts, wide_compositions):
    """The `wide` setting of a run from its options."""
    if varied:
        return ARTEFACTS if artefacts else VARIED[0]
    return wide_compositions


def _batches_of_seed(job):
    seed, panels, cells_per_panel, wide, plain_share = job
    rng = np.random.default_rng(seed)
    if wide in VARIED:
        return [varied_batch(rng, cells_per_panel, plain_share, wide == ARTEFACTS) for _ in range(panels)]
    out = []
    for _ in range(panels):
        tokens, values, targets = training_batch(rng, 6000, cells_per_panel, wide)
        out.append((tokens, values, None, targets))
    return out


def step_batches(seed, steps, panels_per_step, cells_per_panel, workers, wide, first=0, plain_share=0.2, stream=0):
    """The panels of each step, simulated ahead by worker processes; each step's panels come from
    their own seed, so the run does not depend on the number of workers. A warm-started cycle draws
    from a stream of its own, so that it does not see the earlier cycle's samples again."""
    jobs = [((seed, stream, step) if stream else (seed, step), panels_per_step, cells_per_panel, wide, plain_share)
            for step in range(first, steps)]
    if workers <= 1:
        yield from map(_batches_of_seed, jobs)
        return
    import multiprocessing
    with multiprocessing.get_context("fork").Pool(workers) as pool:
        yield from pool.imap(_batches_of_seed, jobs, chunksize=2)



def _panel_of_seed(job):
    seed, cells_per_panel, wide, plain_share = job
    rng = np.random.default_rng(seed)
    if wide in VARIED:
        return varied_batch(rng, cells_per_panel, plain_share, wide == ARTEFACTS)
    tokens, values, targets = training_batch(rng, 6000, cells_per_panel, wide)
    return tokens, values, None, targets


def rank_batches(seed, steps, panels_per_step, cells_per_panel, rank, ranks, wide, first=0, plain_share=0.2,
                 stream=0):
    """This rank's share of each step's panels (panels rank, rank + ranks, ...), every panel drawn
    from a seed of its own, so that the run does not depend on the number of ranks. The next step's
    panels are simulated on a thread while the current step trains."""
    from concurrent.futures import ThreadPoolExecutor

    def job(step):
        return [_panel_of_seed(((seed, stream, step, p), cells_per_panel, wide, plain_share))
                for p in range(rank, panels_per_step, ranks)]

    with ThreadPoolExecutor(1) as pool:
        ahead = pool.submit(job, first) if first < steps else None
        for step in range(first, steps):
            panels = ahead.result()
            ahead = pool.submit(job, step + 1) if step + 1 < steps else None
            yield panels

def save_checkpoint(folder, net, opt, sched, step, config):
    """The whole state of a run (written to a new file, then renamed over the last one) and the
    weights of this step on their own, to be judged later."""
    os.makedirs(folder, exist_ok=True)
    state = {"model": net.state_dict(), "optimizer": opt.state_dict(), "scheduler": sched.state_dict(),
             "step": step, "torch_rng": torch.get_rng_state(), "config": config}
    tmp = os.path.join(folder, "state.pt.tmp")
    torch.save(state, tmp)
    os.replace(tmp, os.path.join(folder, "state.pt"))
    torch.save({"model": net.state_dict(), "step": step, "config": config},
               os.path.join(folder, f"weights-step{step:06d}.pt"))


def train(net, seed, steps, panels_per_step, cells_per_panel, max_lr=1.5e-3, workers=1, wide=False,
          checkpoints=None, checkpoint_minutes=5.0, resume=None, consistency_weight=1.0, plain_share=0.2,
          warm_start=None, rank=0, ranks=1):
    """Trains `net` for `steps` steps of one learning-rate cycle. `warm_start` (recorded in the
    checkpoints' config) says which earlier cycle of this program the starting weights come from.
    With `ranks` > 1 this is one of that many processes of a process group: each computes the loss
    of its share of the step's panels, the gradients are summed over the group before every step,
    and rank 0 alone writes the checkpoints and the log."""
    import torch.distributed as dist
    opt = torch.optim.AdamW(net.parameters(), lr=max_lr / 1.5, weight_decay=1e-4)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=max_lr, total_steps=steps, pct_start=0.05)
    config = {"seed": seed, "steps": steps, "panels_per_step": panels_per_step, "cells_per_panel": cells_per_panel,
              "max_lr": max_lr, "wide": wide, "consistency_weight": consistency_weight, "plain_share": plain_share,
              "warm_start": warm_start}
    if ranks > 1:
        config["ranks"] = ranks
    first = 0
    if resume is not None:
        net.load_state_dict(resume["model"])
        opt.load_state_dict(resume["optimizer"])
        sched.load_state_dict(resume["scheduler"])
        torch.set_rng_state(resume["torch_rng"])
        first = resume["step"]
        if resume["config"]["steps"] != steps:
            # A shortened (or lengthened) run: the rest of the cycle is re-planned for the new total,
            # from the rate this step has on it.
            if steps <= first:
                raise SystemExit(f"--steps {steps} must be more than the {first} steps already trained")
            sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=max_lr, total_steps=steps, pct_start=0.05)
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                for _ in range(first):
                    sched.step()
            if rank == 0:
                print(f"the cycle re-planned for {steps} steps (it was {resume['config']['steps']})", flush=True)
        if ranks > 1:
            torch.manual_seed(seed + 1000 * rank + first)  # dropout masks differ between ranks
        if rank == 0:
            print(f"resuming after step {first}", flush=True)
    net.train()
    start = time.time()
    last_save = time.time()
    running = [0.0, 0.0]
    stream = 1 + warm_start["cycle"] if warm_start else 0
    if ranks > 1:
        for p in net.parameters():
            dist.broadcast(p.data, 0)
        params = list(net.parameters())
        batches = rank_batches(seed, steps, panels_per_step, cells_per_panel, rank, ranks, wide, first, plain_share,
                               stream)
    else:
        batches = step_batches(seed, steps, panels_per_step, cells_per_panel, workers, wide, first, plain_share,
                               stream)
    for step, panels in enumerate(batches, start=first + 1):
        opt.zero_grad()
        sup_total, cons_total = 0.0, 0.0
        for tokens, values, cut_values, targets in panels:
            sup, cons = losses(net, tokens, values, targets, cut_values, consistency_weight)
            sup_total = sup_total + sup
            cons_total = cons_total + cons
        loss = (sup_total + cons_total) / panels_per_step
        if torch.is_tensor(loss):
            loss.backward()
        if ranks > 1:
            # One flat sum over the group: every rank then takes the same step.
            for p in params:
                if p.grad is None:
                    p.grad = torch.zeros_like(p)
            flat = torch.cat([p.grad.reshape(-1) for p in params] +
                             [torch.tensor([float(sup_total), float(cons_total)])])
            dist.all_reduce(flat)
            offset = 0
            for p in params:
                p.grad.copy_(flat[offset:offset + p.numel()].view_as(p))
                offset += p.numel()
            sup_total, cons_total = float(flat[-2]), float(flat[-1])
        nn.utils.clip_grad_norm_(net.parameters(), 1.0)
        opt.step()
        sched.step()
        running[0] += float(sup_total) / panels_per_step
        running[1] += float(cons_total) / panels_per_step
        if step % 25 == 0 and rank == 0:
            print(f"step {step}/{steps}  loss {running[0] / 25:.4f}  consistency {running[1] / 25:.4f}  "
                  f"{time.time() - start:.0f}s", flush=True)
            running = [0.0, 0.0]
        if checkpoints and rank == 0 and (time.time() - last_save >= checkpoint_minutes * 60 or step == steps):
            save_checkpoint(checkpoints, net, opt, sched, step, config)
            last_save = time.time()
            print(f"checkpoint at step {step}", flush=True)


def _rank_main(rank, ranks, port, threads, seed, start_file, kwargs):
    """One process of a data-parallel run (started by torch.multiprocessing.spawn). Saved states
    come as file names, each process reading its own copy."""
    import torch.distributed as dist
    torch.set_num_threads(threads)
    dist.init_process_group("gloo", init_method=f"tcp://127.0.0.1:{port}", rank=rank, world_size=ranks)
    torch.manual_seed(seed)
    net = gx.MarkerSetModel()
    if start_file is not None:
        net.load_state_dict(torch.load(start_file)["model"])
    if kwargs.get("resume") is not None:
        kwargs = dict(kwargs, resume=torch.load(kwargs["resume"]))
    torch.manual_seed(seed + 1000 * rank)  # dropout masks differ between ranks
    train(net, seed, rank=rank, ranks=ranks, **kwargs)
    dist.destroy_process_group()


def train_in_ranks(net, ranks, threads, seed, start_file, **kwargs):
    """Trains with `ranks` processes of `threads` threads each; `net` then holds the last state.
    `start_file` is a checkpoint to warm-start from, `kwargs["resume"]` the state file to resume."""
    import socket
    import torch.multiprocessing as tmp
    if not kwargs.get("checkpoints"):
        raise SystemExit("--ranks needs --checkpoints: the processes hand their weights back through it")
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    tmp.spawn(_rank_main, args=(ranks, port, threads, seed, start_file, kwargs), nprocs=ranks, join=True)
    net.load_state_dict(torch.load(os.path.join(kwargs["checkpoints"], "state.pt"))["model"])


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


# ---- decision thresholds ------------------------------------------------------------------------

THRESHOLD_CANDIDATES = [round(0.05 * k, 2) for k in range(1, 20)]
# The whole-cell gate keeps its threshold: the Monocyte chain alone does not settle it (the monocyte
# head passes over debris by itself), and the program's check of an answer reads it as the model's
# call of which events are whole cells.
KEPT_THRESHOLDS = {"intact"}


def fit_thresholds(net, seed, samples=48, cells=4000, n_events=20000):
    """The gates' decision thresholds re-fit for these weights, on simulated samples of seeds of their
    own (every other one drawn from the families of training with varied biology, the others ordinary
    blood and the plain compositions): each gate gets the candidate that gives the populations whose
    chains hold it the best F1 over all the cells read, gate after gate in the cascade's order, twice
    over (the gates of KEPT_THRESHOLDS keep theirs). Returns {gate: threshold} and the F1 of every
    population at those thresholds."""
    rng = np.random.default_rng(seed + 5)
    channels = sim.STANDARD_PANEL
    tokens = np.array([gx.TOKEN[c] for c in channels], dtype=np.int64)
    probs, truth = {g: [] for g in gates.GATES}, {p: [] for p in gates.CASCADE}
    for k in range(samples):
        varied = k % 2 == 1
        composition = sim.training_composition(rng) if varied else sim.draw_composition(rng)
        events, cells_of = sim.simulate_sample(rng, channels, n_events, composition=composition,
                                               offsets=rng.random() < 0.5, varied=varied)
        values = transform_sample(events, channels, SCATTER)
        take = rng.choice(n_events, size=cells, replace=False)
        outputs = forward(net, tokens, values[take])[1]
        for g, p in gates.gate_probabilities(outputs).items():
            probs[g].append(p)
        for p, mask in sim.population_truth(cells_of).items():
            truth[p].append(mask[take])
    probs = {g: np.concatenate(v) for g, v in probs.items()}
    truth = {p: np.concatenate(v) for p, v in truth.items()}
    thresholds = {g: row[3] for g, row in gates.GATES.items()}

    def f1_of(population):
        member = np.ones(truth[population].shape, bool)
        for g in gates.CASCADE[population][0]:
            member &= probs[g] >= thresholds[g]
        return f1_scores({population: member}, truth)[population]

    for _ in range(2):
        for g in gates.GATES:
            if g in KEPT_THRESHOLDS:
                continue
            using = [p for p, (chain, _) in gates.CASCADE.items() if g in chain]
            best = None
            for t in THRESHOLD_CANDIDATES:
                thresholds[g] = t
                score = sum(f1_of(p) for p in using)
                if best is None or score > best[0] + 1e-9:
                    best = (score, t)
            thresholds[g] = best[1]
    return thresholds, {p: round(f1_of(p), 4) for p in gates.CASCADE}


def set_thresholds(thresholds):
    for g, t in thresholds.items():
        head, classes, parent, _, required = gates.GATES[g]
        gates.GATES[g] = (head, classes, parent, t, required)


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
        previous = None
        for _ in range(iterations):
            assign = np.concatenate([np.argmin(((x[i:i + 4096, None, :] - centroids[None]) ** 2).sum(2), 1)
                                     for i in range(0, x.shape[0], 4096)])
            if previous is not None and np.array_equal(assign, previous):
                break  # converged: the centroids would not move again
            previous = assign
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
    parser.add_argument("--steps", type=int, default=None,
                        help="steps of the learning-rate cycle (3500; with --resume, a new total for the run)")
    parser.add_argument("--panels-per-step", type=int, default=6)
    parser.add_argument("--cells-per-panel", type=int, default=192)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--workers", type=int, default=1, help="processes that simulate the training panels")
    parser.add_argument("--ranks", type=int, default=1,
                        help="train in this many processes of --threads threads each, the gradients summed over "
                             "them (each simulates its own share of the panels; needs --checkpoints)")
    parser.add_argument("--wide-compositions", action="store_true",
                        help="draw each training sample's make-up from the families analysts bring, with detector "
                             "offsets (see README: on the per-sample scales this did not make the model right)")
    parser.add_argument("--varied", action="store_true",
                        help="train on the whole range of samples labs bring (training_composition), with varied "
                             "biology and instrument, realistic event counts and a consistency loss between a "
                             "sample's reading and that of a cut-down copy of it")
    parser.add_argument("--artefacts", action="store_true",
                        help="with --varied: some samples also hold events bright on two or three lineages they do "
                             "not carry, which belong to no population")
    parser.add_argument("--consistency-weight", type=float, default=1.0)
    parser.add_argument("--plain-share", type=float, default=0.2,
                        help="with --varied: the share of training samples drawn as ordinary blood")
    parser.add_argument("--max-lr", type=float, default=1.5e-3)
    parser.add_argument("--warm-start", metavar="FILE",
                        help="with --varied: start from the weights of a checkpoint of an earlier cycle of this "
                             "program and train a new learning-rate cycle of --steps steps")
    parser.add_argument("--checkpoints", metavar="FOLDER",
                        help="write the run's state here every --checkpoint-minutes (keep it outside the repository)")
    parser.add_argument("--checkpoint-minutes", type=float, default=5.0)
    parser.add_argument("--resume", action="store_true", help="continue the run whose state is in --checkpoints")
    parser.add_argument("--train-only", action="store_true", help="stop after training (the last checkpoint holds it)")
    parser.add_argument("--from-checkpoint", metavar="FILE",
                        help="skip training: take the weights of a checkpoint and redo the later stages")
    parser.add_argument("--restamp", action="store_true", help="only re-record the vocabulary's size and CRC-32")
    parser.add_argument("--from-bundle", action="store_true",
                        help="skip training: take the weights of the bundle as written and redo the later stages")
    parser.add_argument("--fine-tune", type=int, metavar="STEPS", default=0,
                        help="start from the bundle's weights and train STEPS more steps at a lower rate")
    args = parser.parse_args()
    if args.steps is None and not args.resume:
        args.steps = 3500

    if args.restamp:
        bundle_io.restamp_vocabulary(REPO)
        return

    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    net = gx.MarkerSetModel()
    trained_by = None
    if args.from_checkpoint:
        saved = torch.load(args.from_checkpoint)
        net.load_state_dict(saved["model"])
        config = saved["config"]
        args.seed, args.steps = config["seed"], config["steps"]
        args.panels_per_step, args.cells_per_panel = config["panels_per_step"], config["cells_per_panel"]
        trained_by = {"program": "tools/model_training/train.py", "seed": config["seed"],
                      "steps": config["steps"], "weights_of_step": saved["step"],
                      "panels_per_step": config["panels_per_step"], "cells_per_panel": config["cells_per_panel"],
                      "varied": config["wide"] in VARIED, "artefacts": config["wide"] == ARTEFACTS,
                      "consistency_weight": config["consistency_weight"],
                      "plain_share": config.get("plain_share", 0.2), "max_lr": config.get("max_lr", 1.5e-3),
                      "torch": torch.__version__, "numpy": np.__version__}
        if config.get("warm_start"):
            trained_by["warm_start"] = config["warm_start"]
    elif args.from_bundle:
        trained_by = bundle_io.load_weights(REPO, net)["provenance"]["code"]
    elif args.fine_tune:
        earlier = bundle_io.load_weights(REPO, net)["provenance"]["code"]
        train(net, args.seed + 10, args.fine_tune, args.panels_per_step, args.cells_per_panel, max_lr=5e-4,
              workers=args.workers, wide=args.wide_compositions)
        trained_by = {**earlier, "fine_tuned": {"steps": args.fine_tune, "seed": args.seed + 10, "max_lr": 5e-4,
                                                "wide_compositions": args.wide_compositions}}
    else:
        resume = None
        if args.resume:
            resume = torch.load(os.path.join(args.checkpoints, "state.pt"))
            config = resume["config"]
            args.seed, args.steps = config["seed"], args.steps or config["steps"]
            args.panels_per_step, args.cells_per_panel = config["panels_per_step"], config["cells_per_panel"]
            args.consistency_weight = config["consistency_weight"]
            args.varied = config["wide"] in VARIED
            args.artefacts = config["wide"] == ARTEFACTS
            args.plain_share, args.max_lr = config.get("plain_share", 0.2), config.get("max_lr", 1.5e-3)
        warm_start = resume["config"].get("warm_start") if resume else None
        if args.warm_start and not resume:
            saved = torch.load(args.warm_start)
            net.load_state_dict(saved["model"])
            earlier = saved["config"]
            warm_start = {"cycle": 1 + (earlier.get("warm_start") or {}).get("cycle", 0), "from_step": saved["step"],
                          "earlier": earlier}
        kwargs = dict(steps=args.steps, panels_per_step=args.panels_per_step, cells_per_panel=args.cells_per_panel,
                      max_lr=args.max_lr, workers=args.workers, wide=wide_setting(args.varied, args.artefacts, args.wide_compositions),
                      checkpoints=args.checkpoints, checkpoint_minutes=args.checkpoint_minutes, resume=resume,
                      consistency_weight=args.consistency_weight, plain_share=args.plain_share, warm_start=warm_start)
        if args.ranks > 1:
            if resume is not None:
                kwargs["resume"] = os.path.join(args.checkpoints, "state.pt")
            train_in_ranks(net, args.ranks, args.threads, args.seed,
                           args.warm_start if args.warm_start and not resume else None, **kwargs)
        else:
            train(net, args.seed, **kwargs)
        if args.varied:
            trained_by = {"program": "tools/model_training/train.py", "seed": args.seed, "steps": args.steps,
                          "panels_per_step": args.panels_per_step, "cells_per_panel": args.cells_per_panel,
                          "varied": True, "artefacts": args.artefacts, "consistency_weight": args.consistency_weight,
                          "torch": torch.__version__, "numpy": np.__version__}
        if args.train_only:
            return 0
    net.eval()

    thresholds, fit_f1 = fit_thresholds(net, args.seed)
    set_thresholds(thresholds)
    print("decision thresholds", thresholds, "F1 where they were fit", fit_f1, flush=True)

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
               "thresholds_fit_f1": fit_f1,
               "heldout_novel_fraction": round(novel, 4),
               "no_scatter_novel_fraction": round(no_scatter, 4),
               "moved_intensities_novel_fraction": round(moved, 4),
               "random_panels_novel_fraction": [round(x, 4) for x in typical]}
    bundle_io.write_bundle(REPO, net, centroids, percentiles, args, metrics, trained_by)
    bundle_io.write_reference_forward(REPO, net, forward)
    bundle_io.write_heldout(REPO, HELDOUT_CHANNELS, events, truth, list(gates.CASCADE), cells)
    print("bundle written")


if __name__ == "__main__":
    sys.exit(main())
