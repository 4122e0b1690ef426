"""Simulated human PBMC immunophenotyping samples with ground-truth labels.

A sample is drawn in three stages:
  1. cells: a cell-type mixture (lymphocyte subsets, monocytes, dendritic cells, basophils,
     contaminating granulocytes, debris) with dead cells and doublets;
  2. biology: per cell type and marker, the share of positive cells and their expression level;
  3. instrument: per-sample detector gains, scatter scale, background and spreading noise,
     population shifts and saturation, as they differ from one cytometer to the next.
Values are raw detector intensities, as an FCS file would hold them.
"""

import numpy as np

# ---- cell types ------------------------------------------------------------------------------

TYPES = ["cd4t", "cd8t", "dnt", "nkt", "bcell", "nk_dim", "nk_bright", "mono_c", "mono_nc",
         "mdc", "pdc", "basophil", "granulocyte", "debris"]
T = {name: i for i, name in enumerate(TYPES)}
T_CELLS = ["cd4t", "cd8t", "dnt", "nkt"]
LYMPHOID = T_CELLS + ["bcell", "nk_dim", "nk_bright"]
MONOCYTES = ["mono_c", "mono_nc"]
LEUKOCYTES = TYPES[:-1]

# Share of all events, before dead cells and doublets are drawn.
BASE_MIX = {"cd4t": 0.27, "cd8t": 0.13, "dnt": 0.02, "nkt": 0.02, "bcell": 0.08, "nk_dim": 0.09,
            "nk_bright": 0.008, "mono_c": 0.15, "mono_nc": 0.025, "mdc": 0.01, "pdc": 0.004,
            "basophil": 0.005, "granulocyte": 0.02, "debris": 0.07}

# Scatter: (FSC-A mean, sd, SSC-A mean, sd) in the units of a 262,144-channel instrument.
SCATTER = {
    "cd4t": (56000, 6000, 17000, 3500), "cd8t": (55000, 6000, 17500, 3500),
    "dnt": (55000, 6500, 18000, 4000), "nkt": (57000, 6500, 20000, 4000),
    "bcell": (52000, 5500, 16000, 3500), "nk_dim": (60000, 6500, 24000, 5000),
    "nk_bright": (62000, 7000, 21000, 4500), "mono_c": (96000, 13000, 46000, 11000),
    "mono_nc": (88000, 11000, 40000, 9000), "mdc": (80000, 10000, 32000, 8000),
    "pdc": (70000, 8000, 24000, 6000), "basophil": (68000, 8000, 22000, 5000),
    "granulocyte": (108000, 14000, 140000, 28000),
}

# ---- marker biology --------------------------------------------------------------------------

def _all(types, entry):
    return {t: entry for t in types}


# marker -> {cell type: (share positive, log10 level, sd in decades)}; other types are negative.
BIOLOGY = {
    "CD45": {**_all(LYMPHOID, (1, 4.0, 0.12)), **_all(MONOCYTES, (1, 3.8, 0.12)),
             "mdc": (1, 3.8, 0.12), "pdc": (1, 3.7, 0.12), "basophil": (1, 3.6, 0.12),
             "granulocyte": (1, 3.4, 0.12)},
    "CD3": _all(T_CELLS, (1, 3.8, 0.16)),
    "CD4": {"cd4t": (1, 3.6, 0.14), "mono_c": (1, 2.9, 0.18), "mono_nc": (1, 2.7, 0.18),
            "mdc": (1, 2.8, 0.18), "pdc": (1, 3.0, 0.18), "nkt": (0.2, 3.4, 0.2)},
    "CD8": {"cd8t": (1, 4.0, 0.18), "nkt": (0.5, 3.6, 0.25), "nk_dim": (0.3, 3.0, 0.25)},
    "CD19": {"bcell": (1, 3.6, 0.14)},
    "CD20": {"bcell": (1, 4.0, 0.18), "cd4t": (0.02, 3.0, 0.25), "cd8t": (0.03, 3.0, 0.25)},
    "CD14": {"mono_c": (1, 4.1, 0.14), "mono_nc": (1, 3.0, 0.18), "granulocyte": (1, 2.8, 0.2)},
    "CD16": {"nk_dim": (1, 3.9, 0.18), "mono_nc": (1, 4.0, 0.14), "granulocyte": (1, 4.3, 0.14),
             "nkt": (0.3, 3.3, 0.25), "mono_c": (0.1, 2.8, 0.25)},
    "CD56": {"nk_dim": (1, 3.5, 0.16), "nk_bright": (1, 4.3, 0.14), "nkt": (1, 3.5, 0.2),
             "cd8t": (0.03, 3.0, 0.25)},
    "HLA-DR": {"bcell": (1, 4.0, 0.14), "mono_c": (1, 3.8, 0.18), "mono_nc": (1, 3.5, 0.18),
               "mdc": (1, 4.2, 0.14), "pdc": (1, 3.8, 0.14), "cd4t": (0.05, 3.0, 0.25),
               "cd8t": (0.08, 3.0, 0.25), "nk_dim": (0.05, 3.0, 0.25)},
    "CD11c": {"mono_c": (1, 3.6, 0.18), "mono_nc": (1, 3.8, 0.18), "mdc": (1, 4.2, 0.14),
              "nk_dim": (0.3, 2.9, 0.25), "bcell": (0.05, 3.0, 0.25), "granulocyte": (1, 3.2, 0.2)},
    "CD123": {"pdc": (1, 4.1, 0.14), "basophil": (1, 3.8, 0.14), "mdc": (0.3, 2.8, 0.2)},
    "CD11b": {"mono_c": (1, 3.9, 0.18), "mono_nc": (1, 3.5, 0.18), "granulocyte": (1, 4.1, 0.18),
              "nk_dim": (0.6, 3.2, 0.25), "mdc": (0.5, 3.0, 0.25), "cd8t": (0.1, 3.0, 0.25)},
    "CD1c": {"mdc": (0.8, 3.6, 0.2), "bcell": (0.3, 3.0, 0.25)},
    "CD141": {"mdc": (0.1, 3.5, 0.2)},
    "CLEC9A": {"mdc": (0.08, 3.4, 0.2)},
    "CD1a": {"mdc": (0.05, 3.0, 0.25)},
    "FCER1": {"basophil": (1, 4.0, 0.18), "mdc": (0.6, 3.2, 0.25), "pdc": (0.3, 3.0, 0.25)},
    "CD45RA": {"cd4t": (0.45, 3.8, 0.18), "cd8t": (0.6, 3.9, 0.18), "bcell": (1, 4.0, 0.14),
               "nk_dim": (1, 3.8, 0.18), "nk_bright": (0.5, 3.5, 0.2), "dnt": (0.5, 3.6, 0.2),
               "nkt": (0.5, 3.6, 0.2), "pdc": (1, 3.5, 0.2), "mono_c": (0.2, 2.8, 0.2)},
    "CD45RO": {"cd4t": (0.55, 3.5, 0.2), "cd8t": (0.4, 3.4, 0.2), "nkt": (0.6, 3.4, 0.2),
               "dnt": (0.5, 3.3, 0.2), "mono_c": (1, 3.0, 0.2), "mdc": (1, 3.0, 0.2),
               "granulocyte": (1, 3.0, 0.2)},
    "CCR7": {"cd4t": (0.6, 3.2, 0.22), "cd8t": (0.45, 3.1, 0.22), "bcell": (0.9, 3.2, 0.22),
             "nk_bright": (0.3, 3.0, 0.25), "pdc": (0.3, 2.8, 0.25)},
    "CD27": {"cd4t": (0.85, 3.4, 0.2), "cd8t": (0.65, 3.4, 0.2), "bcell": (0.35, 3.4, 0.2),
             "nk_bright": (0.5, 3.2, 0.25), "nkt": (0.4, 3.2, 0.25), "dnt": (0.6, 3.2, 0.25)},
    "CD28": {"cd4t": (0.95, 3.3, 0.2), "cd8t": (0.6, 3.2, 0.2), "dnt": (0.5, 3.1, 0.2),
             "nkt": (0.4, 3.1, 0.25)},
    "CD127": {"cd4t": (0.85, 3.1, 0.2), "cd8t": (0.6, 3.0, 0.2), "nk_bright": (0.3, 2.9, 0.25),
              "dnt": (0.5, 3.0, 0.25)},
    "CD25": {"cd4t": (0.25, 2.9, 0.25), "bcell": (0.1, 2.9, 0.25), "basophil": (0.5, 3.0, 0.25),
             "nk_bright": (0.3, 2.9, 0.25)},
    "FOXP3": {"cd4t": (0.06, 3.2, 0.2)},
    "CD57": {"cd8t": (0.25, 3.6, 0.25), "nk_dim": (0.5, 3.7, 0.25), "nkt": (0.5, 3.5, 0.25),
             "cd4t": (0.05, 3.4, 0.25)},
    "CD5": {"cd4t": (1, 3.7, 0.14), "cd8t": (1, 3.5, 0.14), "dnt": (1, 3.3, 0.2),
            "nkt": (0.9, 3.4, 0.2), "bcell": (0.15, 3.0, 0.25)},
    "CD44": {**_all(LEUKOCYTES, (1, 3.5, 0.2)), "granulocyte": (1, 3.8, 0.2)},
    "CD49d": {"cd8t": (0.8, 3.2, 0.25), "cd4t": (0.6, 3.1, 0.25), "bcell": (1, 3.3, 0.2),
              "nk_dim": (1, 3.2, 0.2), "nk_bright": (1, 3.2, 0.2), "mono_c": (1, 3.4, 0.2),
              "mono_nc": (1, 3.3, 0.2)},
    "CD95": {"cd4t": (0.55, 3.1, 0.22), "cd8t": (0.45, 3.1, 0.22), "mono_c": (1, 3.2, 0.2),
             "mono_nc": (1, 3.1, 0.2), "nkt": (0.7, 3.1, 0.2), "bcell": (0.2, 3.0, 0.25)},
    "PD-1": {"cd4t": (0.2, 3.0, 0.25), "cd8t": (0.25, 3.0, 0.25), "nkt": (0.3, 3.0, 0.25)},
    "PD-L1": {"mono_c": (0.3, 2.9, 0.25), "mdc": (0.4, 3.0, 0.25)},
    "CD69": {"cd4t": (0.03, 3.0, 0.25), "cd8t": (0.05, 3.0, 0.25), "nk_bright": (0.3, 3.0, 0.25),
             "bcell": (0.05, 3.0, 0.25)},
    "CD103": {"cd8t": (0.03, 3.0, 0.25)},
    "CD107a": {"cd8t": (0.02, 3.0, 0.25), "nk_dim": (0.05, 3.0, 0.25)},
    "CD86": {"mono_c": (1, 3.3, 0.2), "mono_nc": (1, 3.1, 0.2), "mdc": (1, 3.5, 0.2),
             "bcell": (0.1, 3.0, 0.25), "pdc": (0.3, 3.0, 0.25)},
    "CD40": {"bcell": (1, 3.5, 0.2), "mono_c": (0.8, 3.0, 0.25), "mdc": (1, 3.2, 0.2),
             "pdc": (0.5, 3.0, 0.25)},
    "CXCR5": {"bcell": (0.95, 3.3, 0.2), "cd4t": (0.12, 3.0, 0.25)},
    "LAG3": {"cd4t": (0.02, 3.0, 0.25), "cd8t": (0.03, 3.0, 0.25), "nk_bright": (0.1, 3.0, 0.25)},
    "CMV": {"cd8t": (0.01, 3.5, 0.25)},
    "IFNG": {"cd8t": (0.01, 3.2, 0.25), "nk_dim": (0.02, 3.2, 0.25)},
    "TNFA": {"mono_c": (0.02, 3.2, 0.25), "cd4t": (0.01, 3.0, 0.25)},
    "IL2": {"cd4t": (0.01, 3.0, 0.25)},
    "IL6": {"mono_c": (0.01, 3.0, 0.25)},
    "IL12": {"mdc": (0.01, 3.0, 0.25)},
    "IFNA": {"pdc": (0.05, 3.2, 0.25)},
    "KI67": {"cd4t": (0.03, 3.2, 0.25), "cd8t": (0.04, 3.2, 0.25), "bcell": (0.03, 3.2, 0.25),
             "nk_dim": (0.05, 3.2, 0.25), "nk_bright": (0.05, 3.2, 0.25)},
}
FLUORESCENCE = sorted(BIOLOGY) + ["VIABILITY", "DUMP"]
SCATTER_CHANNELS = ["FSC-A", "FSC-H", "FSC-W", "SSC-A", "SSC-H", "SSC-W"]
DUMP_CHOICES = [["CD14", "CD19", "VIABILITY"], ["CD3", "CD14", "CD19"], ["CD14", "CD16", "CD19"],
                ["CD19", "CD56", "VIABILITY"], ["CD3", "CD19", "CD20", "CD56"]]

# Ground-truth cell attributes per event.
class Cells:
    def __init__(self, kind, dead, doublet, partner, dead_rate=0.0):
        self.kind = kind          # cell type index
        self.dead = dead          # bool
        self.doublet = doublet    # bool: this event is two cells
        self.partner = partner    # type index of the second cell of a doublet (else -1)
        self.dead_rate = dead_rate  # the chance that a cell is dead, the second cell of a doublet too
        self.artefact = np.zeros(kind.shape, dtype=bool)  # bright on lineages it does not carry


class Composition:
    """The make-up of one sample: the share of each cell type and its dead and doublet rates."""

    def __init__(self, family, share, dead_rate, doublet_rate):
        self.family = family
        self.share = np.asarray(share, dtype=np.float64) / np.sum(share)
        self.dead_rate = dead_rate
        self.doublet_rate = doublet_rate


def draw_cells(rng, n, mix_override=None, composition=None):
    """The cells of a sample; without a composition, the base mix jittered (the draws in a fixed order)."""
    if composition is None:
        mix = dict(BASE_MIX)
        if mix_override:
            mix.update(mix_override)
        base = np.array([mix[t] for t in TYPES])
        share = rng.dirichlet(base / base.sum() * 60.0)
    else:
        share = composition.share
    kind = rng.choice(len(TYPES), size=n, p=share)
    dead_rate = rng.uniform(0.02, 0.18) if composition is None else composition.dead_rate
    dead = (rng.random(n) < dead_rate) & (kind != T["debris"])
    draws = rng.random(n)
    doublet_rate = rng.uniform(0.01, 0.05) if composition is None else composition.doublet_rate
    doublet = (draws < doublet_rate) & (kind != T["debris"])
    cells = share[:-1]
    partner_share = cells / cells.sum() if cells.sum() > 0 else np.full(cells.size, 1.0 / cells.size)
    partner = np.where(doublet, rng.choice(len(TYPES) - 1, size=n, p=partner_share), -1)
    return Cells(kind, dead, doublet, partner, dead_rate)


# ---- compositions that analysts bring ------------------------------------------------------------

LINEAGES = {"t": T_CELLS, "cd4t": ["cd4t"], "cd8t": ["cd8t"], "b": ["bcell"], "nk": ["nk_dim", "nk_bright"],
            "mono": MONOCYTES, "dc": ["mdc", "pdc"], "granulocyte": ["granulocyte"]}
CLEAN_OUT = ["granulocyte", "debris"]


def _shares(mix):
    return np.array([max(mix.get(t, 0.0), 0.0) for t in TYPES])


def _jitter(rng, mix, concentration=60.0):
    """Dirichlet-jittered shares of a mix; types absent from it stay absent."""
    base = _shares(mix)
    present = base > 0
    out = np.zeros_like(base)
    out[present] = rng.dirichlet(base[present] / base[present].sum() * concentration)
    return out


def composition_of(rng, family, lineage=None, level=None):
    """One composition of a named family; lineage and level pick its variant (drawn when absent)."""
    mix = dict(BASE_MIX)
    dead_rate = rng.uniform(0.02, 0.18)
    doublet_rate = rng.uniform(0.01, 0.05)
    lineage = lineage or list(LINEAGES)[rng.integers(len(LINEAGES))]
    members = LINEAGES[lineage]
    if family == "single":
        # One lineage alone (a sorted or isolated fraction), with a little of everything else.
        rest = 0.0 if level is None and rng.random() < 0.5 else (level if level is not None else rng.uniform(0, 0.03))
        total = sum(BASE_MIX[t] for t in members)
        mix = {t: (BASE_MIX[t] / total if t in members else BASE_MIX[t] * rest) for t in TYPES}
        dead_rate = rng.uniform(0.0, 0.1)
        doublet_rate = rng.uniform(0.0, 0.04)
    elif family in ("enriched", "depleted", "expanded"):
        # A lineage raised or lowered against the others; "expanded" is a leukaemia-like clone.
        if family == "enriched":
            factor = level if level is not None else 10 ** rng.uniform(0.3, 1.2)
        elif family == "depleted":
            factor = level if level is not None else 10 ** rng.uniform(-3, -0.5)
        else:
            total = sum(BASE_MIX[t] for t in members)
            share = level if level is not None else rng.uniform(0.5, 0.95)
            factor = share / (1 - share) * (1 - total) / total
        for t in members:
            mix[t] = BASE_MIX[t] * factor
    elif family == "clean":
        # A clean preparation: no granulocytes and debris, few dead cells.
        for t in CLEAN_OUT:
            mix[t] = 0.0 if level is None else BASE_MIX[t] * level
        dead_rate = rng.uniform(0.0, 0.03)
    elif family == "granulocytes":
        mix["granulocyte"] = level if level is not None else rng.uniform(0.0, 0.35)
    elif family == "doublets":
        doublet_rate = level if level is not None else rng.uniform(0.05, 0.3)
    elif family == "dead":
        dead_rate = level if level is not None else rng.uniform(0.15, 0.5)
        mix["debris"] = rng.uniform(0.0, 0.3)
    elif family != "base":
        raise ValueError(f"unknown composition family {family}")
    concentration = 60.0 if family == "base" else 200.0
    return Composition(family, _jitter(rng, mix, concentration), dead_rate, doublet_rate)


# Families of the training compositions and how often each is drawn.
FAMILIES = {"base": 0.3, "single": 0.12, "enriched": 0.12, "depleted": 0.1, "expanded": 0.08,
            "clean": 0.12, "granulocytes": 0.06, "doublets": 0.05, "dead": 0.05}


def draw_composition(rng):
    names = list(FAMILIES)
    p = np.array([FAMILIES[f] for f in names])
    return composition_of(rng, names[rng.choice(len(names), p=p / p.sum())])


# Families of the wider training draws (`training_composition`) and how often each is drawn.
TRAINING_FAMILIES = {"whole_blood": 0.16, "gradient": 0.2, "single": 0.08, "enriched": 0.1, "depleted": 0.1,
                     "expanded": 0.1, "lymphopenic": 0.08, "monocyte_rich": 0.08, "mixed": 0.1}
LEUKAEMIA_LINEAGES = ["b", "t", "cd4t", "cd8t"]


def _contamination(rng, family):
    """(dead rate, debris share of events, doublet rate) of a training sample of `family`."""
    if family == "gradient" or (family == "single" and rng.random() < 0.5):
        # Density-gradient or sorted cells: nothing dead, no debris, few doublets.
        return 0.0, 0.0, rng.uniform(0.0, 0.03)
    dead = 0.0 if rng.random() < 0.15 else rng.uniform(0.0, 0.4) ** 1.3 / 0.4 ** 0.3
    debris = 0.0 if rng.random() < 0.25 else rng.uniform(0.0, 0.5) ** 1.5 / 0.5 ** 0.5
    doublets = rng.uniform(0.0, 0.04) if rng.random() < 0.6 else rng.uniform(0.04, 0.25)
    return dead, debris, doublets


def training_composition(rng):
    """A composition drawn afresh from the whole range that labs bring: whole blood with
    granulocytes, density-gradient PBMC, single, enriched, depleted and leukaemia-like expanded
    lineages, lymphopenia, monocyte-rich samples, with dead cells (0-40 %), debris (0-50 %) and
    doublets (0-25 %) drawn independently."""
    names = list(TRAINING_FAMILIES)
    p = np.array([TRAINING_FAMILIES[f] for f in names])
    family = names[rng.choice(len(names), p=p / p.sum())]
    mix = {t: v for t, v in BASE_MIX.items() if t not in ("granulocyte", "debris")}
    lineage = list(LINEAGES)[rng.integers(len(LINEAGES))]
    members = LINEAGES[lineage]
    if family == "whole_blood":
        # Red cells lysed, white cells kept: granulocytes 30-75 % of the leukocytes.
        g = rng.uniform(0.3, 0.75)
        total = sum(mix.values())
        mix = {t: v / total * (1 - g) for t, v in mix.items()}
        mix["granulocyte"] = g
    elif family == "gradient":
        mix["granulocyte"] = 0.0 if rng.random() < 0.6 else rng.uniform(0.0, 0.04)
    elif family == "single":
        rest = 0.0 if rng.random() < 0.4 else rng.uniform(0.0, 0.05)
        total = sum(BASE_MIX[t] for t in members)
        mix = {t: (BASE_MIX[t] / total if t in members else BASE_MIX[t] * rest) for t in mix}
        if lineage == "granulocyte":
            mix["granulocyte"] = 1.0
    elif family in ("enriched", "depleted", "expanded"):
        if family == "expanded":
            lineage = LEUKAEMIA_LINEAGES[rng.integers(len(LEUKAEMIA_LINEAGES))]
            members = LINEAGES[lineage]
        total = sum(BASE_MIX.get(t, 0.0) for t in members if t in mix) or 0.02
        if family == "enriched":
            factor = 10 ** rng.uniform(0.3, 1.5)
        elif family == "depleted":
            factor = 0.0 if rng.random() < 0.3 else 10 ** rng.uniform(-3, -0.4)
        else:
            share = rng.uniform(0.5, 0.97)
            factor = share / (1 - share) * (1 - total) / total
        for t in members:
            mix[t] = BASE_MIX[t] * factor
        if rng.random() < 0.3:
            mix["granulocyte"] = rng.uniform(0.0, 0.4)
    elif family == "lymphopenic":
        f = rng.uniform(0.02, 0.3)
        for t in LYMPHOID:
            mix[t] *= f
        if rng.random() < 0.4:
            mix["granulocyte"] = rng.uniform(0.0, 0.6)
    elif family == "monocyte_rich":
        f = 10 ** rng.uniform(0.3, 1.0)
        for t in MONOCYTES:
            mix[t] *= f
    elif family == "mixed":
        # Ordinary blood with each lineage moved independently.
        for group in (T_CELLS, ["bcell"], ["nk_dim", "nk_bright"], MONOCYTES, ["mdc", "pdc"]):
            f = 10 ** rng.uniform(-1, 1)
            for t in group:
                mix[t] *= f
        mix["granulocyte"] = 0.0 if rng.random() < 0.5 else rng.uniform(0.0, 0.5)
    dead, debris, doublets = _contamination(rng, family)
    share = _jitter(rng, mix, rng.uniform(30.0, 300.0))
    if share.sum() <= 0:
        share = _shares(BASE_MIX)
    share = share / share.sum() * (1 - debris)
    share[T["debris"]] = debris
    if share.sum() <= 0:
        share[T["cd4t"]] = 1.0
    return Composition(family, share, dead, doublets)


class Instrument:
    """Everything that differs between cytometers and staining runs."""

    def __init__(self, rng, markers):
        self.fsc_scale = 10 ** rng.uniform(-0.3, 0.65)
        self.ssc_scale = 10 ** rng.uniform(-0.3, 0.65)
        self.scatter_range = 262144.0 if max(self.fsc_scale, self.ssc_scale) < 2.5 else 1048576.0
        self.height_ratio = rng.uniform(0.72, 0.9)
        self.width_unit = rng.choice([1024.0, 65536.0, 262144.0])
        self.gain = {m: 10 ** rng.normal(0, 0.3) for m in markers}
        self.shift = {m: rng.normal(0, 0.12) for m in markers}
        self.background = {m: 10 ** rng.uniform(0.9, 2.3) for m in markers}
        self.autofluorescence = 10 ** rng.uniform(1.2, 2.2)
        self.spread = {m: rng.uniform(0.0, 0.6) for m in markers}
        self.cv_scale = rng.uniform(0.8, 1.3)
        self.fluor_range = 262144.0 if rng.random() < 0.8 else 1048576.0
        self.offset = {m: 0.0 for m in markers}

    def add_offsets(self, rng):
        """Per-channel baseline offsets, as a detector's electronic zero differs between runs."""
        self.offset = {m: rng.normal(0, 1.0) * self.background[m] for m in self.offset}


def _type_mask(kind, names):
    return np.isin(kind, [T[n] for n in names])


def marker_signal(rng, inst, kind, marker, var=None):
    """Specific signal of one marker (before autofluorescence and noise) for cells of `kind`."""
    n = kind.shape[0]
    signal = np.zeros(n)
    table = BIOLOGY[marker] if var is None else var.biology[marker]
    for type_name, (share, level, sd) in table.items():
        cells = np.flatnonzero(kind == T[type_name])
        if cells.size == 0:
            continue
        pos = cells[rng.random(cells.size) < share]
        lv = level + inst.shift[marker] + rng.normal(0, sd * inst.cv_scale, pos.size)
        signal[pos] = 10 ** lv
    return signal


SCATTER_GROUPS = {"lymphoid": LYMPHOID, "myeloid": MONOCYTES + ["mdc", "pdc", "basophil"],
                  "granulocyte": ["granulocyte"]}


class Variation:
    """Wider draws of biology and instrument for training: each population's scatter position and
    spread (within about 30 %), marker brightness per population and per marker (a whole marker
    dim at times, as a weak conjugate makes it), negative-population width and offset, spillover
    left after compensation (both signs), detector gains."""

    def __init__(self, rng, inst, markers):
        self.scatter = {}
        group_f = {g: (rng.uniform(0.75, 1.3), rng.uniform(0.75, 1.3)) for g in SCATTER_GROUPS}
        for g, members in SCATTER_GROUPS.items():
            for t in members:
                fm, fs, sm, ss = SCATTER[t]
                ff = group_f[g][0] * rng.uniform(0.92, 1.08)
                sf = group_f[g][1] * rng.uniform(0.92, 1.08)
                self.scatter[t] = (fm * ff, fs * ff * rng.uniform(0.7, 1.3), sm * sf, ss * sf * rng.uniform(0.7, 1.3))
        self.debris_scatter = (4.05 + rng.normal(0, 0.12), 0.3 * rng.uniform(0.7, 1.3),
                               3.85 + rng.normal(0, 0.12), 0.35 * rng.uniform(0.7, 1.3))
        self.biology = {}
        for m in sorted(BIOLOGY):
            dim = -rng.uniform(0.25, 0.7) if rng.random() < 0.12 else 0.0
            sd_f = rng.uniform(0.7, 1.5)
            self.biology[m] = {t: (float(np.clip(share * rng.uniform(0.8, 1.2), 0, 1)) if share < 1 else share,
                                   level + dim + rng.normal(0, 0.12), sd * sd_f)
                               for t, (share, level, sd) in BIOLOGY[m].items()}
        for m in markers:
            inst.gain[m] *= 10 ** rng.normal(0, 0.2)
            inst.background[m] = 10 ** rng.uniform(0.6, 2.8)
            inst.spread[m] = rng.uniform(0.0, 1.0)
        inst.autofluorescence = 10 ** rng.uniform(1.0, 2.4)
        if rng.random() < 0.7:
            scale = rng.uniform(0.0, 2.5)
            inst.offset = {m: rng.normal(0, 1.0) * scale * inst.background[m] for m in inst.offset}
        fl = sorted(m for m in markers if m in BIOLOGY or m == "VIABILITY")
        self.spillover = {}
        for a in fl:
            for b in fl:
                if a != b and rng.random() < 0.15:
                    self.spillover[(a, b)] = rng.normal(0, 0.04)

    def spill(self, signal, channels):
        """Signal left in one channel from another's after compensation (negative when over-compensated)."""
        out = dict(signal)
        for (a, b), c in self.spillover.items():
            if a in signal and b in out and b in channels:
                out[b] = out[b] + c * signal[a]
        return out


# Lineage markers an artefact event can read bright on (sticky or aggregated cells, spillover spikes).
ARTEFACT_MARKERS = ["CD3", "CD4", "CD8", "CD14", "CD16", "CD19", "CD20", "CD56"]


def add_artefacts(rng, cells, signal):
    """Makes a share of a sample's events bright on two or three lineage markers they do not carry
    (none in 70 % of samples, else 2-15 % of the events); such events belong to no population."""
    present = [m for m in ARTEFACT_MARKERS if m in signal]
    if len(present) < 2 or rng.random() < 0.7:
        return
    n = cells.kind.size
    hit = (rng.random(n) < rng.uniform(0.02, 0.15)) & (cells.kind != T["debris"])
    index = np.flatnonzero(hit)
    count = rng.integers(2, min(3, len(present)) + 1, size=index.size)
    # Each event's markers: the first `count` of a random order of the present ones.
    rank = np.argsort(rng.random((index.size, len(present))), axis=1).argsort(axis=1)
    tops = {m: np.percentile(signal[m], 99.5) for m in present}
    for j, m in enumerate(present):
        where = index[rank[:, j] < count]
        signal[m][where] = np.maximum(signal[m][where], tops[m] * rng.uniform(0.8, 1.5, where.size))
    cells.artefact = hit


def simulate_sample(rng, channels, n, mix_override=None, dump_members=None, composition=None, offsets=False,
                    varied=False, brightness=None, artefacts=False):
    """Raw intensities (n x len(channels)) and the ground truth of a sample.

    composition: a Composition to draw the cells from (else the base mix, jittered);
    offsets: whether the detectors get per-channel baseline offsets;
    varied: whether the biology and the instrument are drawn from the wider ranges of `Variation`
    (population positions and spreads, brightness, negative widths, spillover), so that a model
    does not learn one fixed geometry. Without it the draws are those of the plain simulator;
    brightness: {marker: factor} scales a marker's specific signal (a weak conjugate), without
    changing any random draw;
    artefacts: whether some samples get events bright on lineages they do not carry (`add_artefacts`)."""
    cells = draw_cells(rng, n, mix_override, composition)
    fluor = [c for c in channels if c not in SCATTER_CHANNELS]
    if "DUMP" in fluor:
        dump_members = dump_members or DUMP_CHOICES[rng.integers(len(DUMP_CHOICES))]
    inst = Instrument(rng, fluor + list(dump_members or []))
    if offsets:
        inst.add_offsets(rng)
    var = Variation(rng, inst, fluor + list(dump_members or [])) if varied else None
    kind = cells.kind
    second = np.where(cells.doublet, cells.partner, kind)
    debris = kind == T["debris"]
    # A doublet is two cells passing together: its areas (scatter, every stain, the viability dye and
    # the autofluorescence) are the sums of the two cells', its heights about the larger cell's. What
    # the second cell adds beyond its type is drawn from a generator of its own (seeded from the
    # sample's, which it does not advance), so every other event keeps the plain simulator's draws.
    pair_rng = np.random.default_rng(rng.bit_generator.state["state"]["state"])
    d = cells.doublet
    second_dead = d & (pair_rng.random(n) < cells.dead_rate)

    # Scatter of each (first) cell and its doublet partner.
    scatter_table = SCATTER if var is None else var.scatter
    debris_scatter = (4.05, 0.3, 3.85, 0.35) if var is None else var.debris_scatter

    def scatter_of(k):
        fsc = np.zeros(n)
        ssc = np.zeros(n)
        for type_name, (fm, fs, sm, ss) in scatter_table.items():
            sel = k == T[type_name]
            fsc[sel] = rng.normal(fm, fs, sel.sum())
            ssc[sel] = rng.normal(sm, ss, sel.sum())
        sel = k == T["debris"]
        dfm, dfs, dsm, dss = debris_scatter
        fsc[sel] = 10 ** rng.normal(dfm, dfs, sel.sum())
        ssc[sel] = 10 ** rng.normal(dsm, dss, sel.sum())
        return np.abs(fsc) + 200, np.abs(ssc) + 100

    fsc_a, ssc_a = scatter_of(kind)
    fsc_b, ssc_b = scatter_of(second)
    fsc_a[cells.dead] *= rng.uniform(0.6, 0.8, cells.dead.sum())
    ssc_a[cells.dead] *= rng.uniform(1.0, 1.35, cells.dead.sum())
    fsc_b[second_dead] *= pair_rng.uniform(0.6, 0.8, second_dead.sum())
    ssc_b[second_dead] *= pair_rng.uniform(1.0, 1.35, second_dead.sum())
    fsc_h = fsc_a * inst.height_ratio * rng.normal(1, 0.03, n)
    ssc_h = ssc_a * inst.height_ratio * rng.normal(1, 0.04, n)
    fsc_h[d] = np.maximum(fsc_h[d], fsc_b[d] * inst.height_ratio) * rng.normal(1.12, 0.05, d.sum())
    ssc_h[d] = np.maximum(ssc_h[d], ssc_b[d] * inst.height_ratio) * rng.normal(1.12, 0.05, d.sum())
    fsc_a[d] += fsc_b[d]
    ssc_a[d] += ssc_b[d]
    scatter = {
        "FSC-A": fsc_a * inst.fsc_scale, "FSC-H": fsc_h * inst.fsc_scale,
        "SSC-A": ssc_a * inst.ssc_scale, "SSC-H": ssc_h * inst.ssc_scale,
    }
    scatter["FSC-W"] = fsc_a / np.maximum(fsc_h, 1) * inst.width_unit * 0.5
    scatter["SSC-W"] = ssc_a / np.maximum(ssc_h, 1) * inst.width_unit * 0.5

    # Specific marker signals, doublets adding their partner's.
    needed = set(m for m in fluor if m in BIOLOGY)
    if "DUMP" in fluor:
        needed |= set(m for m in dump_members if m in BIOLOGY)
    signal = {}
    for m in sorted(needed):  # a fixed order of random draws, whatever the string hashes
        s = marker_signal(rng, inst, kind, m, var)
        s[cells.dead] *= 0.5
        partner = marker_signal(rng, inst, second, m, var)
        partner[second_dead] *= 0.5
        s[d] += partner[d]
        if brightness and m in brightness:
            s *= brightness[m]
        s[debris] += np.where(rng.random(debris.sum()) < 0.15, 10 ** rng.normal(2.6, 0.4, debris.sum()), 0)
        signal[m] = s
    if artefacts:
        add_artefacts(rng, cells, signal)
    viability = np.where(cells.dead, 10 ** rng.normal(3.9, 0.25, n), 10 ** rng.normal(1.9, 0.25, n))
    viability[debris] = np.where(rng.random(debris.sum()) < 0.5, 10 ** rng.normal(3.6, 0.4, debris.sum()),
                                 10 ** rng.normal(2.0, 0.3, debris.sum()))
    viability[d] += np.where(second_dead, 10 ** pair_rng.normal(3.9, 0.25, n), 10 ** pair_rng.normal(1.9, 0.25, n))[d]
    signal["VIABILITY"] = viability
    if "DUMP" in fluor:
        signal["DUMP"] = sum(signal[m] if m in signal else 0 for m in dump_members)

    auto = inst.autofluorescence * np.where(_type_mask(kind, MONOCYTES + ["granulocyte"]), 3.0, 1.0)
    auto = auto * np.where(cells.dead, 2.0, 1.0) * 10 ** rng.normal(0, 0.15, n)
    second_auto = inst.autofluorescence * np.where(_type_mask(second, MONOCYTES + ["granulocyte"]), 3.0, 1.0)
    second_auto = second_auto * np.where(second_dead, 2.0, 1.0) * 10 ** pair_rng.normal(0, 0.15, n)
    auto[d] += second_auto[d]
    total_positive = sum(signal[m] for m in fluor if m in signal)
    if var is not None:
        signal = var.spill(signal, fluor)

    columns = []
    for c in channels:
        if c in scatter:
            v = np.minimum(scatter[c], inst.scatter_range - 1)
        elif c == "TIME":
            v = np.sort(rng.uniform(0, 10000, n))
        else:
            s = signal.get(c, np.zeros(n))
            gain = inst.gain.get(c, 1.0)
            spread = inst.spread[c] * np.sqrt(np.maximum(total_positive - s, 0) * gain)
            v = (s + auto) * gain + rng.normal(0, 1, n) * np.sqrt(inst.background[c] ** 2 + spread ** 2)
            v = v + inst.offset.get(c, 0.0)
            v = np.minimum(v, inst.fluor_range - 1)
        columns.append(v)
    events = np.stack(columns, axis=1).astype(np.float32)
    return events, cells


# ---- labels of the model's gates ---------------------------------------------------------------

FLATMC_CLASSES = ["monocyte", "dc", "bcell", "nk", "nkt", "tcell", "othercells", "unassigned"]
TBRANCH_CLASSES = ["cd4t", "cd8t", "tother", "nont", "unassigned"]


def gate_labels(cells):
    """Per event: binary labels of the six binary heads and the classes of the two softmax heads."""
    k = cells.kind
    debris = k == T["debris"]
    clean = ~debris & ~cells.doublet & ~cells.artefact
    alive = ~cells.dead
    lymph = _type_mask(k, LYMPHOID) & clean
    labels = {
        "lymphocytes": lymph,
        "live": alive & ~debris,
        "bcell": (k == T["bcell"]) & clean & alive,
        "nk": _type_mask(k, ["nk_dim", "nk_bright"]) & clean & alive,
        "nkt": (k == T["nkt"]) & clean & alive,
        "intact": ~debris,
    }
    good = clean & alive
    flat = np.full(k.shape, FLATMC_CLASSES.index("othercells"))
    flat[_type_mask(k, MONOCYTES)] = 0
    flat[_type_mask(k, ["mdc", "pdc"])] = 1
    flat[k == T["bcell"]] = 2
    flat[_type_mask(k, ["nk_dim", "nk_bright"])] = 3
    flat[k == T["nkt"]] = 4
    flat[_type_mask(k, ["cd4t", "cd8t", "dnt"])] = 5
    flat[~good] = 7
    tb = np.full(k.shape, TBRANCH_CLASSES.index("nont"))
    tb[k == T["cd4t"]] = 0
    tb[k == T["cd8t"]] = 1
    tb[_type_mask(k, ["dnt", "nkt"])] = 2
    tb[~good] = 4
    labels["flatmc"] = flat
    labels["tbranch"] = tb
    return labels


def population_truth(cells):
    """Ground truth of the output populations, in the cascade's terms."""
    lab = gate_labels(cells)
    return {
        "Lymphocytes": lab["lymphocytes"],
        "Live": lab["lymphocytes"] & ~cells.dead,
        "CD4-T": lab["tbranch"] == 0,
        "CD8-T": lab["tbranch"] == 1,
        "B-cell": lab["bcell"],
        "NK": lab["nk"],
        "NK-T": lab["nkt"],
        "Monocyte": lab["flatmc"] == 0,
    }


# ---- panels -------------------------------------------------------------------------------------

INCLUSION = {"CD3": 0.9, "CD4": 0.8, "CD8": 0.8, "CD19": 0.5, "CD20": 0.55, "CD14": 0.65, "CD16": 0.65,
             "CD56": 0.65, "CD45": 0.6, "HLA-DR": 0.55, "VIABILITY": 0.7, "CD11c": 0.3, "CD123": 0.2,
             "CD11b": 0.2, "CD45RA": 0.35, "CCR7": 0.3, "CD27": 0.3, "CD28": 0.2, "CD127": 0.2,
             "CD25": 0.2, "CD45RO": 0.25, "DUMP": 0.12}


def random_panel(rng):
    channels = ["FSC-A", "SSC-A"]
    for c, p in (("FSC-H", 0.7), ("SSC-H", 0.5), ("FSC-W", 0.3), ("SSC-W", 0.2)):
        if rng.random() < p:
            channels.append(c)
    fluor = [m for m in FLUORESCENCE if rng.random() < INCLUSION.get(m, 0.06)]
    while len(fluor) < 3:
        m = FLUORESCENCE[rng.integers(len(FLUORESCENCE))]
        if m not in fluor:
            fluor.append(m)
    rng.shuffle(fluor)
    return channels + fluor


# The panel of the held-out test sample and of the benchmark: scatter and twelve markers.
STANDARD_PANEL = ["FSC-A", "FSC-H", "SSC-A", "CD45", "CD3", "CD4", "CD8", "CD19", "CD20", "CD14",
                  "CD16", "CD56", "HLA-DR", "CD11c", "VIABILITY"]
