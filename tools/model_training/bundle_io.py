"""Writes the bundle (manifest and weights), the reference outputs and the held-out sample."""

import json
import os
import struct
import zlib

import numpy as np
import torch

import gates
import model as gx
import simulate as sim
from transform import transform_sample

MANIFEST = "core/data/model/manifest.json"
WEIGHTS = "core/data/model/weights.f32"
VOCABULARY = "core/data/marker_vocabulary.yaml"
TEST_DATA = "core/tests/model/data"

CALIBRATION = {
    "thresholds_fit_on": "simulated Homo sapiens PBMC immunophenotyping panels (synthetic samples from the "
                         "program's own simulator, no measured data)",
    "known_failure": "the model was trained and its thresholds were fit on simulated panels only; it has not "
                     "been validated on measured samples, so every gate it proposes needs an analyst's review",
}


def f32(x):
    """A float32 as JSON text that reads back to the same float32 (nine significant digits)."""
    return float(np.format_float_positional(np.float32(x), precision=9, unique=False, fractional=False, trim="-"))


def vocabulary_stamp(repo):
    with open(os.path.join(repo, VOCABULARY), "rb") as f:
        text = f.read().replace(b"\r\n", b"\n")
    return len(text), f"{zlib.crc32(text) & 0xFFFFFFFF:08x}"


def restamp_vocabulary(repo):
    path = os.path.join(repo, MANIFEST)
    with open(path, encoding="utf-8") as f:
        manifest = json.load(f)
    manifest["vocab_bytes"], manifest["vocab_crc32"] = vocabulary_stamp(repo)
    _write_json(path, manifest)
    print("vocabulary re-recorded:", manifest["vocab_bytes"], "bytes, crc32", manifest["vocab_crc32"])


def _write_json(path, value):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        json.dump(value, f, indent=1, ensure_ascii=False)
        f.write("\n")


def write_bundle(repo, net, centroids, percentiles, args, metrics, trained_by=None):
    """trained_by: the provenance of weights taken from an earlier run (--from-bundle)."""
    table = gx.tensor_table(net)
    blob = bytearray()
    tensors = []
    for name, t in table:
        data = t.numpy().astype("<f4").tobytes()
        tensors.append({"name": name, "shape": list(t.shape), "dtype": "f32", "offset": len(blob),
                        "nbytes": len(data)})
        blob += data
    with open(os.path.join(repo, WEIGHTS), "wb") as f:
        f.write(blob)
    vocab_bytes, vocab_crc = vocabulary_stamp(repo)

    gate_specs = {}
    for gate, (head, classes, parent, threshold, required) in gates.GATES.items():
        spec = {"tensors": [f"head.{head}.net.{i}.{p}" for i in (0, 3, 6) for p in ("weight", "bias")],
                "hidden": gx.HIDDEN, "threshold": threshold, "required_markers": required, "parent": parent}
        if classes is not None:
            spec.update({"head": "softmax_class", "classes": gates.HEAD_CLASSES[head],
                         "class_index": classes[0], "class_indices": classes})
        gate_specs[gate] = spec

    manifest = {
        "format": "morvantix-gx4-bundle",
        "format_version": 3,
        "weights_file": os.path.basename(WEIGHTS),
        "weights_crc32": f"{zlib.crc32(bytes(blob)) & 0xFFFFFFFF:08x}",
        "weights_bytes": len(blob),
        "vocab_file": os.path.basename(VOCABULARY),
        "vocab_crc32": vocab_crc,
        "vocab_bytes": vocab_bytes,
        "provenance": {
            "encoder_checkpoint": f"gx4-sim-seed{args.seed}-encoder.pt",
            "head_checkpoints": {h: f"gx4-sim-seed{args.seed}-head-{h}.pt" for h in gx.HEADS},
            "training_studies": [f"simulated-pbmc-panels-seed{args.seed}"],
            "species_trained": "Homo sapiens",
            "code": trained_by or {"program": "tools/model_training/train.py", "seed": args.seed,
                                   "steps": args.steps, "panels_per_step": args.panels_per_step,
                                   "cells_per_panel": args.cells_per_panel, "torch": torch.__version__,
                                   "numpy": np.__version__},
        },
        "architecture": {
            "d_model": gx.D_MODEL, "n_layers": gx.N_LAYERS, "n_heads": gx.N_HEADS, "ff": gx.FF,
            "activation": "gelu_exact", "norm_first": True, "final_encoder_norm": False,
            "layer_norm_eps": gx.EPS, "pooling": "mean_over_tokens", "pad_idx": 0,
            "note": "torch.nn.TransformerEncoder, norm_first=True, activation gelu, batch_first",
        },
        "vocab": gx.VOCAB,
        "gates": gate_specs,
        "cascade": {p: {"chain": chain, "label": label} for p, (chain, label) in gates.CASCADE.items()},
        "tensors": tensors,
        "calibration": CALIBRATION,
        "ood": {
            "status": "populated",
            "method": "distance_to_nearest_centroid",
            "n_centroids": int(centroids.shape[0]),
            "d_model": int(centroids.shape[1]),
            "centroids": [f32(x) for x in centroids.reshape(-1)],
            "novel_cell_threshold": f32(percentiles["p99"]),
            "reference_percentiles": {k: f32(v) for k, v in percentiles.items()},
            "rationale": "cells far from every centroid of the training embeddings were not seen in training",
            "fit": "k-means with 32 centroids on the pooled embeddings of simulated reference panels; "
                   "percentiles of the distance to the nearest centroid on held-out simulated panels",
            "interpretation": "about 1% of the cells of a typical sample lie beyond the p99 distance",
        },
        "excluded_gates": {},
        "metrics": metrics,
    }
    _write_json(os.path.join(repo, MANIFEST), manifest)


def load_weights(repo, net):
    """Sets the model's tensors from the bundle's weights file (for re-running the later stages)."""
    with open(os.path.join(repo, MANIFEST), encoding="utf-8") as f:
        manifest = json.load(f)
    blob = np.fromfile(os.path.join(repo, WEIGHTS), dtype="<f4")
    state = {}
    for t in manifest["tensors"]:
        start = t["offset"] // 4
        state[t["name"]] = torch.from_numpy(blob[start:start + t["nbytes"] // 4].reshape(t["shape"]).copy())
    net.load_state_dict(state)
    return manifest


def _floats(array):
    return [[f32(x) for x in row] for row in np.asarray(array, dtype=np.float32)]


def write_reference_forward(repo, net, forward):
    """Fixed inputs with the PyTorch outputs the program's encoder and heads must reproduce."""
    rng = np.random.default_rng(7)
    channels = sim.STANDARD_PANEL
    events, _ = sim.simulate_sample(rng, channels, 4000)
    values = transform_sample(events, channels, set(sim.SCATTER_CHANNELS))[:46]
    edge = np.zeros((2, len(channels)), np.float32)
    edge[1] = np.linspace(-0.5, 1.5, len(channels))
    cases = [(channels, np.concatenate([values, edge])),
             (["CD3"], np.array([[0.0], [0.37], [1.0], [-0.2]], np.float32)),
             (["FSC-A", "SSC-A", "CD14"], values[:5, [0, 2, 9]])]
    out = []
    for names, vals in cases:
        tokens = np.array([gx.TOKEN[c] for c in names], dtype=np.int64)
        pooled, heads = forward(net, tokens, np.ascontiguousarray(vals, dtype=np.float32))
        out.append({"tokens": tokens.tolist(), "markers": names, "values": _floats(vals),
                    "embeddings": _floats(pooled), "heads": {h: _floats(o) for h, o in heads.items()}})
    _write_json(os.path.join(repo, TEST_DATA, "reference_forward.json"), {"cases": out})


# ---- FCS 3.1 writer for the held-out sample ------------------------------------------------------

STAINS = {"CD45": "CD45 BV510", "CD3": "CD3 FITC", "CD4": "CD4 BV605", "CD8": "CD8 APC-H7",
          "CD19": "CD19 PE-Cy7", "CD20": "CD20 Pacific Blue", "CD14": "CD14 BV650", "CD16": "CD16 BUV395",
          "CD56": "CD56 PE", "HLA-DR": "HLA-DR BV711", "CD11c": "CD11c APC", "VIABILITY": "Zombie NIR"}


def write_fcs(path, channels, events, file_name):
    names, stains = [], []
    fl = 0
    for c in channels:
        if c in sim.SCATTER_CHANNELS:
            names.append(c)
            stains.append(None)
        elif c == "TIME":
            names.append("Time")
            stains.append(None)
        else:
            fl += 1
            names.append(f"FL{fl}-A")
            stains.append(STAINS[c])
    data = np.ascontiguousarray(events, dtype="<f4").tobytes()
    keywords = [("$BYTEORD", "1,2,3,4"), ("$DATATYPE", "F"), ("$MODE", "L"), ("$NEXTDATA", "0"),
                ("$PAR", str(len(channels))), ("$TOT", str(events.shape[0])), ("$FIL", file_name),
                ("$CYT", "simulated cytometer")]
    for i, (n, s) in enumerate(zip(names, stains), start=1):
        keywords += [(f"$P{i}B", "32"), (f"$P{i}E", "0,0"), (f"$P{i}N", n), (f"$P{i}R", "262144")]
        if s:
            keywords.append((f"$P{i}S", s))

    def text_for(begin, end):
        items = keywords + [("$BEGINANALYSIS", "0"), ("$ENDANALYSIS", "0"), ("$BEGINSTEXT", "0"),
                            ("$ENDSTEXT", "0"), ("$BEGINDATA", str(begin)), ("$ENDDATA", str(end))]
        return ("/" + "".join(f"{k}/{v}/" for k, v in items)).encode("ascii")

    text_start = 58
    begin = 0
    for _ in range(5):
        text = text_for(begin, begin + len(data) - 1)
        begin = text_start + len(text)
    text = text_for(begin, begin + len(data) - 1)
    assert text_start + len(text) == begin
    end = begin + len(data) - 1
    header = b"FCS3.1    " + b"".join(str(x).rjust(8).encode() for x in
                                      (text_start, begin - 1, begin if end < 10 ** 8 else 0,
                                       end if end < 10 ** 8 else 0, 0, 0))
    with open(path, "wb") as f:
        f.write(header + text + data)


# Groups of events a preparation removes whole, for the check that the cells left keep their reading.
HELDOUT_GROUPS = {"granulocytes": lambda c: c.kind == sim.T["granulocyte"], "dead": lambda c: c.dead,
                  "debris": lambda c: c.kind == sim.T["debris"],
                  "T lineage": lambda c: np.isin(c.kind, [sim.T[t] for t in sim.T_CELLS]),
                  "B lineage": lambda c: c.kind == sim.T["bcell"],
                  "NK lineage": lambda c: np.isin(c.kind, [sim.T["nk_dim"], sim.T["nk_bright"]]),
                  "monocyte lineage": lambda c: np.isin(c.kind, [sim.T[t] for t in sim.MONOCYTES]),
                  "doublets": lambda c: c.doublet}


def write_heldout(repo, channels, events, truth, populations, cells):
    """The held-out sample, its populations (heldout_labels.bin, one bit per population) and the
    groups each event belongs to (heldout_groups.bin, one bit per group of HELDOUT_GROUPS)."""
    folder = os.path.join(repo, TEST_DATA)
    os.makedirs(folder, exist_ok=True)
    write_fcs(os.path.join(folder, "heldout_panel.fcs"), channels, events, "heldout_pbmc_panel.fcs")
    bits = np.zeros(events.shape[0], np.uint8)
    for i, p in enumerate(populations):
        bits |= (truth[p].astype(np.uint8) << i)
    with open(os.path.join(folder, "heldout_labels.bin"), "wb") as f:
        f.write(bits.tobytes())
    groups = np.zeros(events.shape[0], np.uint8)
    for i, member in enumerate(HELDOUT_GROUPS.values()):
        groups |= (member(cells).astype(np.uint8) << i)
    with open(os.path.join(folder, "heldout_groups.bin"), "wb") as f:
        f.write(groups.tobytes())
    _write_json(os.path.join(folder, "heldout_labels.json"),
                {"cells": int(events.shape[0]), "populations_by_bit": populations,
                 "groups_by_bit": list(HELDOUT_GROUPS)})
