"""Evaluation simulator: human peripheral blood samples as a cytometer records them.

Every event is one intact cell, a dead cell, a piece of debris or a doublet of two cells. Cells
carry antigen amounts (log-normal, per cell type and subset), the instrument turns them into
detector signals (fluorochrome brightness, detector gain, autofluorescence, spillover into
neighbouring detectors, photon and electronic noise, baseline offset, the detector's range) and
light scatter (area, height, width). The result holds the channels, the events as written to
the FCS file, one truth label per event and the population percentages of all events.

    sample = simulate("pbmc", seed=3, n_events=50_000)
    sample.channels      # [(PnN, PnS or None), ...]
    sample.events        # float32, n x p, as the instrument writes them
    sample.labels        # int16 per event, an index into sample.label_names
    sample.truth         # {population: percent of all events}
"""

from dataclasses import dataclass, field

import numpy as np

POPULATIONS = ["Lymphocytes", "Live", "CD4-T", "CD8-T", "B-cell", "NK", "NK-T", "Monocyte"]

# ---- cell types ------------------------------------------------------------------------------

CELL_TYPES = ["CD4T", "CD8T", "DNT", "NKT", "B", "NKdim", "NKbright", "cMono", "ncMono", "mDC", "pDC",
              "Baso", "Neutro"]
LYMPHOID = {"CD4T", "CD8T", "DNT", "NKT", "B", "NKdim", "NKbright"}
T_TYPES = {"CD4T", "CD8T", "DNT", "NKT"}
LINEAGES = {"T": T_TYPES, "B": {"B"}, "NK": {"NKdim", "NKbright"}, "Monocyte": {"cMono", "ncMono"},
            "DC": {"mDC", "pDC"}, "Granulocyte": {"Baso", "Neutro"}}

# Scatter of a live cell: median FSC and SSC as fractions of the scatter scale, and log-sd.
SCATTER = {
    "CD4T": (0.215, 0.048, 0.10, 0.22), "CD8T": (0.210, 0.050, 0.10, 0.22),
    "DNT": (0.212, 0.052, 0.10, 0.24), "NKT": (0.225, 0.058, 0.10, 0.24),
    "B": (0.225, 0.046, 0.11, 0.22), "NKdim": (0.235, 0.066, 0.10, 0.24),
    "NKbright": (0.240, 0.060, 0.10, 0.24), "cMono": (0.360, 0.150, 0.11, 0.22),
    "ncMono": (0.330, 0.125, 0.11, 0.22), "mDC": (0.320, 0.095, 0.12, 0.25),
    "pDC": (0.290, 0.070, 0.12, 0.25), "Baso": (0.255, 0.085, 0.11, 0.25),
    "Neutro": (0.385, 0.430, 0.10, 0.18),
}

# Autofluorescence of a cell type (antigen-equivalent units before the detector's own factor).
AUTOFLUOR = {"CD4T": 25, "CD8T": 25, "DNT": 25, "NKT": 28, "B": 27, "NKdim": 30, "NKbright": 30,
             "cMono": 80, "ncMono": 70, "mDC": 60, "pDC": 40, "Baso": 55, "Neutro": 160}

# Antigen expression: marker -> list of (subset fraction, median log10 amount, log10 sd).
# A marker not listed is absent; the fractions of one marker need not sum to one (the rest is
# negative).
def _e(*subsets):
    return list(subsets)


EXPRESSION = {
    "CD4T": {"CD45": _e((1, 3.62, 0.12)), "CD3": _e((1, 3.38, 0.13)), "CD4": _e((1, 3.30, 0.11)),
             "CD5": _e((1, 3.30, 0.15)), "CD45RA": _e((0.55, 3.35, 0.18), (0.45, 2.0, 0.3)),
             "CCR7": _e((0.7, 2.75, 0.25)), "CD27": _e((0.85, 3.0, 0.2)), "CD28": _e((0.92, 3.0, 0.2)),
             "CD127": _e((0.85, 2.8, 0.2)), "CD25": _e((0.12, 2.6, 0.3)), "CD44": _e((1, 3.1, 0.2)),
             "CD95": _e((0.45, 2.6, 0.25)), "HLA-DR": _e((0.05, 2.6, 0.3)), "CD57": _e((0.04, 2.9, 0.3)),
             "PD-1": _e((0.15, 2.5, 0.3)), "CD11c": _e((0.02, 2.2, 0.3)), "CD69": _e((0.02, 2.4, 0.3))},
    "CD8T": {"CD45": _e((1, 3.66, 0.12)), "CD3": _e((1, 3.36, 0.13)), "CD8": _e((1, 3.62, 0.12)),
             "CD5": _e((1, 3.2, 0.16)), "CD45RA": _e((0.65, 3.4, 0.2), (0.35, 2.1, 0.3)),
             "CCR7": _e((0.5, 2.7, 0.25)), "CD27": _e((0.7, 3.0, 0.22)), "CD28": _e((0.6, 2.9, 0.22)),
             "CD127": _e((0.6, 2.6, 0.25)), "CD44": _e((1, 3.1, 0.2)), "CD95": _e((0.5, 2.6, 0.25)),
             "HLA-DR": _e((0.1, 2.6, 0.3)), "CD57": _e((0.25, 3.0, 0.3)), "PD-1": _e((0.15, 2.5, 0.3)),
             "CD11b": _e((0.15, 2.6, 0.3)), "CD16": _e((0.03, 2.4, 0.3)), "CD69": _e((0.02, 2.4, 0.3))},
    "DNT": {"CD45": _e((1, 3.6, 0.13)), "CD3": _e((1, 3.55, 0.14)), "CD8": _e((0.2, 2.3, 0.2)),
            "CD5": _e((1, 3.0, 0.2)), "CD45RA": _e((0.6, 3.2, 0.25)), "CD27": _e((0.5, 2.8, 0.3)),
            "CD28": _e((0.5, 2.7, 0.3)), "CD44": _e((1, 3.1, 0.2)), "CD16": _e((0.1, 2.5, 0.3)),
            "CD57": _e((0.1, 2.8, 0.3)), "HLA-DR": _e((0.1, 2.6, 0.3))},
    "NKT": {"CD45": _e((1, 3.65, 0.12)), "CD3": _e((1, 3.25, 0.15)), "CD56": _e((1, 3.05, 0.22)),
            "CD8": _e((0.55, 3.35, 0.2), (0.2, 2.7, 0.2)), "CD4": _e((0.1, 3.0, 0.2)),
            "CD16": _e((0.3, 2.7, 0.3)), "CD57": _e((0.5, 3.0, 0.3)), "CD45RA": _e((0.6, 3.2, 0.25)),
            "CD11b": _e((0.4, 2.7, 0.3)), "CD44": _e((1, 3.2, 0.2)), "HLA-DR": _e((0.15, 2.6, 0.3)),
            "CD5": _e((0.8, 2.9, 0.2))},
    "B": {"CD45": _e((1, 3.52, 0.12)), "CD19": _e((1, 3.22, 0.14)), "CD20": _e((1, 3.62, 0.14)),
          "HLA-DR": _e((1, 3.80, 0.15)), "CD45RA": _e((1, 3.5, 0.15)), "CD27": _e((0.3, 2.9, 0.25)),
          "CD11c": _e((0.06, 2.6, 0.3)), "CD25": _e((0.15, 2.4, 0.3)), "CD5": _e((0.1, 2.5, 0.25)),
          "CD40": _e((1, 2.9, 0.2)), "CD86": _e((0.1, 2.4, 0.3)), "CXCR5": _e((1, 2.8, 0.2)),
          "CD44": _e((1, 2.9, 0.2)), "CD95": _e((0.1, 2.5, 0.3)), "CD123": _e((0.3, 2.0, 0.3)),
          "CD1c": _e((0.3, 2.4, 0.3)), "CCR7": _e((0.9, 2.6, 0.25))},
    "NKdim": {"CD45": _e((1, 3.64, 0.12)), "CD56": _e((1, 2.85, 0.18)), "CD16": _e((1, 3.62, 0.2)),
              "CD8": _e((0.35, 2.6, 0.25)), "CD11b": _e((1, 3.0, 0.2)), "CD57": _e((0.5, 3.0, 0.3)),
              "CD45RA": _e((1, 3.3, 0.2)), "CD44": _e((1, 3.2, 0.2)), "HLA-DR": _e((0.08, 2.5, 0.3)),
              "CD11c": _e((0.4, 2.5, 0.3)), "CD2": _e((0.7, 3.0, 0.2))},
    "NKbright": {"CD45": _e((1, 3.66, 0.12)), "CD56": _e((1, 3.72, 0.16)), "CD16": _e((0.25, 2.3, 0.25)),
                 "CD127": _e((0.6, 2.5, 0.25)), "CD11b": _e((0.5, 2.6, 0.3)), "CD44": _e((1, 3.3, 0.2)),
                 "CD45RA": _e((1, 3.0, 0.2)), "HLA-DR": _e((0.15, 2.5, 0.3)), "CD11c": _e((0.4, 2.5, 0.3)),
                 "CCR7": _e((0.3, 2.5, 0.3)), "CD25": _e((0.3, 2.4, 0.3))},
    "cMono": {"CD45": _e((1, 3.42, 0.12)), "CD14": _e((1, 4.05, 0.16)), "CD16": _e((0.08, 2.4, 0.25)),
              "CD4": _e((1, 2.45, 0.18)), "HLA-DR": _e((1, 3.45, 0.2)), "CD11c": _e((1, 3.5, 0.16)),
              "CD11b": _e((1, 3.65, 0.15)), "CD123": _e((1, 2.3, 0.2)), "CD44": _e((1, 3.5, 0.15)),
              "CD86": _e((1, 2.9, 0.2)), "CD40": _e((0.5, 2.4, 0.3)), "CD45RO": _e((1, 2.7, 0.2)),
              "CD95": _e((1, 2.7, 0.2)), "PD-L1": _e((0.3, 2.3, 0.3)), "CD1c": _e((0.1, 2.2, 0.3))},
    "ncMono": {"CD45": _e((1, 3.55, 0.12)), "CD14": _e((1, 2.75, 0.22)), "CD16": _e((1, 3.85, 0.16)),
               "CD4": _e((1, 2.2, 0.2)), "HLA-DR": _e((1, 3.75, 0.18)), "CD11c": _e((1, 3.65, 0.15)),
               "CD11b": _e((1, 3.2, 0.2)), "CD44": _e((1, 3.4, 0.15)), "CD86": _e((1, 2.8, 0.2)),
               "CD45RO": _e((1, 2.6, 0.2)), "CD95": _e((1, 2.6, 0.2)), "CD123": _e((0.5, 2.0, 0.2))},
    "mDC": {"CD45": _e((1, 3.40, 0.13)), "CD11c": _e((1, 3.6, 0.18)), "HLA-DR": _e((1, 3.95, 0.16)),
            "CD1c": _e((0.85, 3.2, 0.2)), "CD141": _e((0.12, 3.3, 0.2), (0.88, 2.3, 0.2)),
            "CLEC9A": _e((0.1, 3.0, 0.2)), "CD123": _e((1, 2.3, 0.25)), "CD4": _e((1, 2.1, 0.25)),
            "CD86": _e((1, 3.0, 0.2)), "CD11b": _e((0.5, 2.7, 0.3)), "CD40": _e((0.6, 2.6, 0.25)),
            "FCER1": _e((0.7, 2.8, 0.25)), "CD14": _e((0.1, 2.3, 0.25))},
    "pDC": {"CD45": _e((1, 3.30, 0.13)), "CD123": _e((1, 3.65, 0.16)), "HLA-DR": _e((1, 3.5, 0.18)),
            "CD4": _e((1, 2.7, 0.2)), "CD45RA": _e((1, 3.3, 0.2)), "CD11c": _e((0.1, 2.3, 0.3)),
            "CD86": _e((0.5, 2.5, 0.3)), "CD44": _e((1, 3.1, 0.2)), "CCR7": _e((0.3, 2.4, 0.3))},
    "Baso": {"CD45": _e((1, 3.05, 0.13)), "CD123": _e((1, 3.5, 0.16)), "FCER1": _e((1, 3.65, 0.18)),
             "CD11b": _e((1, 2.8, 0.2)), "CD11c": _e((1, 2.6, 0.2)), "CD25": _e((0.8, 2.3, 0.25)),
             "CD44": _e((1, 3.2, 0.2)), "CD45RA": _e((0.3, 2.5, 0.3)), "CD69": _e((0.1, 2.5, 0.3)),
             "CD16": _e((0.1, 2.3, 0.3))},
    "Neutro": {"CD45": _e((1, 3.12, 0.13)), "CD16": _e((1, 4.10, 0.18)), "CD14": _e((1, 2.45, 0.2)),
               "CD11b": _e((1, 3.9, 0.18)), "CD11c": _e((1, 2.95, 0.2)), "CD44": _e((1, 3.6, 0.15)),
               "CD45RO": _e((1, 2.6, 0.2)), "CD95": _e((0.5, 2.3, 0.25)), "CD4": _e((0.5, 1.9, 0.2)),
               "PD-L1": _e((0.1, 2.2, 0.3))},
}

# ---- fluorochromes and the instrument --------------------------------------------------------

# name -> (laser nm, emission nm, relative brightness)
FLUORS = {
    "BUV395": (355, 395, 0.9), "BUV737": (355, 737, 0.8),
    "BV421": (405, 421, 2.2), "BV480": (405, 480, 1.0), "BV510": (405, 510, 0.9),
    "BV570": (405, 570, 0.6), "BV605": (405, 605, 1.8), "BV650": (405, 650, 1.4),
    "BV711": (405, 711, 1.5), "BV786": (405, 786, 1.2),
    "FITC": (488, 520, 0.55), "PerCP-Cy5.5": (488, 695, 0.7),
    "PE": (561, 578, 2.5), "PE-CF594": (561, 610, 1.6), "PE-Cy5": (561, 670, 1.9),
    "PE-Cy7": (561, 780, 1.4),
    "APC": (640, 660, 1.9), "AF700": (640, 720, 0.5), "APC-H7": (640, 780, 0.8),
}
# How strongly a fluorochrome excited at one laser is excited at another (cross-laser spill).
CROSS = {("PE-Cy5", 640): 0.35, ("PE-Cy7", 640): 0.06, ("PerCP-Cy5.5", 561): 0.35,
         ("PerCP-Cy5.5", 405): 0.06, ("PE", 488): 0.25, ("PE-CF594", 488): 0.2, ("PE-Cy5", 488): 0.2,
         ("PE-Cy7", 488): 0.15, ("FITC", 405): 0.03, ("BV650", 640): 0.06, ("BV711", 640): 0.08,
         ("BV786", 640): 0.05, ("APC", 561): 0.05, ("AF700", 561): 0.04, ("BUV737", 640): 0.04,
         ("BV421", 355): 0.12, ("BV510", 355): 0.08, ("BV605", 561): 0.03, ("PE-Cy7", 355): 0.02}
AUTOFLUOR_LASER = {355: 1.6, 405: 1.4, 488: 1.0, 561: 0.5, 640: 0.15}

# Viability dyes: stain text -> detector it is read in.
VIABILITY_DYES = {"Live/Dead Aqua": "BV510", "Zombie NIR": "APC-H7", "7-AAD": "PerCP-Cy5.5",
                  "Zombie Aqua": "BV510", "DAPI": "BV421", "Fixable Viability eFluor780": "APC-H7"}

CORE_MARKERS = ["CD45", "CD3", "CD4", "CD8", "CD19", "CD20", "CD14", "CD16", "CD56", "HLA-DR", "CD11c"]
EXTRA_MARKERS = ["CD123", "CD45RA", "CCR7", "CD27", "CD28", "CD127", "CD25", "CD57", "CD11b", "CD1c",
                 "CD5", "PD-1", "CD95", "CD44", "CD141", "FCER1", "CD86", "CD40", "CXCR5", "CD69",
                 "CD45RO", "PD-L1"]
# Label forms that real panels write besides the canonical name.
LABEL_FORMS = {"HLA-DR": ["HLA-DR", "HLA-DR", "HLADR"], "CD8": ["CD8", "CD8", "CD8a"],
               "CD123": ["CD123", "CD123"], "FCER1": ["FceRI", "FCER1A"], "CD11c": ["CD11c", "CD11c"],
               "PD-1": ["PD-1", "PD-1"], "CD3": ["CD3", "CD3", "CD3e"]}


# ---- families --------------------------------------------------------------------------------

def _blood(lymph, mono, gran, dc=0.008, t=0.70, b=0.12, nk=0.18, cd4=0.62, cd8=0.30, dnt=0.04,
           nkt=0.04, nk_bright=0.1, ncm=0.12, baso=0.012):
    """Composition (fractions of intact cells) from lineage shares."""
    comp = {}
    comp["CD4T"] = lymph * t * cd4
    comp["CD8T"] = lymph * t * cd8
    comp["DNT"] = lymph * t * dnt
    comp["NKT"] = lymph * t * nkt
    comp["B"] = lymph * b
    comp["NKdim"] = lymph * nk * (1 - nk_bright)
    comp["NKbright"] = lymph * nk * nk_bright
    comp["cMono"] = mono * (1 - ncm)
    comp["ncMono"] = mono * ncm
    comp["mDC"] = dc * 0.6
    comp["pDC"] = dc * 0.4
    comp["Baso"] = gran * baso
    comp["Neutro"] = gran * (1 - baso)
    total = sum(comp.values())
    return {k: v / total for k, v in comp.items()}


@dataclass
class Family:
    name: str
    kind: str                      # "ordinary", "pbmc" or "special"
    composition: dict
    dead: tuple = (0.0, 0.0)       # fraction of intact cells that are dead (range over seeds)
    debris: tuple = (0.0, 0.0)     # fraction of all events
    doublets: tuple = (0.01, 0.02)  # fraction of all events
    drop: tuple = ()               # markers left out of the panel
    options: dict = field(default_factory=dict)
    expect: str = "answer"         # "answer", "abstain" or "swap" (say so or abstain)
    note: str = ""


WB = _blood(0.32, 0.075, 0.59)
PBMC = _blood(0.80, 0.18, 0.0, dc=0.015)

FAMILIES = {f.name: f for f in [
    Family("whole_blood", "ordinary", WB, dead=(0.02, 0.06), debris=(0.04, 0.12), doublets=(0.02, 0.05),
           note="lysed whole blood with granulocytes, some dead cells and debris"),
    Family("pbmc", "pbmc", PBMC, note="density-gradient PBMC"),
    Family("pbmc_no_cd56", "pbmc", PBMC, drop=("CD56",), note="PBMC, panel without CD56"),
    Family("pbmc_no_cd19", "pbmc", PBMC, drop=("CD19",), note="PBMC, panel without CD19"),
    Family("pbmc_cd4_dim", "pbmc", PBMC, options={"scale_marker": {"CD4": 0.3}},
           note="PBMC, CD4 stain at 0.3x brightness"),
    Family("t_enriched", "special", _blood(0.97, 0.02, 0.0, t=0.876, b=0.05, nk=0.074, dc=0.005),
           note="T cells 85 % of cells"),
    Family("cd4_enriched", "special", _blood(0.97, 0.02, 0.0, t=0.99, b=0.005, nk=0.005, cd4=0.94, cd8=0.04,
                                             dnt=0.01, nkt=0.01, dc=0.005), note="CD4 T cells 90 %"),
    Family("b_depleted", "special", _blood(0.78, 0.2, 0.0, t=0.8, b=0.002, nk=0.198, dc=0.015),
           note="PBMC without B cells"),
    Family("mono_depleted", "special", _blood(0.985, 0.004, 0.0, dc=0.008), note="PBMC without monocytes"),
    Family("single_t", "special", _blood(1.0, 0.0, 0.0, t=1.0, b=0.0, nk=0.0, dc=0.0),
           note="isolated T cells only"),
    Family("single_b", "special", _blood(1.0, 0.0, 0.0, t=0.0, b=1.0, nk=0.0, dc=0.0),
           note="isolated B cells only"),
    Family("single_nk", "special", _blood(1.0, 0.0, 0.0, t=0.0, b=0.0, nk=1.0, dc=0.0),
           note="isolated NK cells only"),
    Family("single_mono", "special", _blood(0.0, 1.0, 0.0, dc=0.0), note="isolated monocytes only"),
    Family("leukaemia_b", "special", _blood(0.9, 0.09, 0.0, t=0.07, b=0.9, nk=0.03, dc=0.005),
           options={"b_clone": True}, note="B-cell leukaemia-like, 80 % B cells"),
    Family("leukaemia_t", "special", _blood(0.95, 0.045, 0.0, t=0.90, b=0.04, nk=0.06, cd4=0.9, cd8=0.07,
                                            dnt=0.02, nkt=0.01, dc=0.005),
           options={"t_clone": True}, note="T-cell leukaemia-like, 85 % T cells"),
    Family("lymphopenia_granulo", "special", _blood(0.053, 0.30, 0.64, dc=0.007), dead=(0.086, 0.086),
           debris=(0.04, 0.06), doublets=(0.01, 0.02),
           note="5 % lymphocytes, 60 % granulocytes, 8 % dead"),
    Family("lymphopenia_mono", "special", _blood(0.05, 0.74, 0.19, dc=0.02), doublets=(0.02, 0.03),
           note="clean, 5 % lymphocytes and 73 % monocytes"),
    Family("mono_rich", "special", _blood(0.5, 0.48, 0.0, dc=0.02), note="PBMC with 48 % monocytes"),
    Family("dead_heavy", "special", PBMC, dead=(0.25, 0.42), debris=(0.03, 0.08),
           note="dead cells 25-40 %"),
    Family("debris_heavy", "special", PBMC, dead=(0.02, 0.05), debris=(0.3, 0.5), note="debris 30-50 %"),
    Family("doublet_heavy", "special", PBMC, doublets=(0.15, 0.25), note="doublets 15-25 %"),
    # Doublet levels of their own: PBMC with a few dead cells and some debris, as a sample run too
    # concentrated leaves them.
    *[Family(f"doublets_{level}", "special", PBMC, dead=(0.02, 0.06), debris=(0.02, 0.06),
             doublets=(level / 100, level / 100), note=f"{level} % doublets") for level in (15, 18, 20)],
    # Negatives spread about five times wider than usual, as spillover spreading leaves them on a
    # crowded panel: the noise of every detector's spilled light five times larger.
    Family("wide_negatives", "special", WB, dead=(0.02, 0.06), debris=(0.04, 0.12), doublets=(0.02, 0.05),
           options={"spread": 5.0}, note="whole blood, negatives spread 5x wider"),
    Family("cd4_cd8_swapped", "special", PBMC, options={"swap_labels": ("CD4", "CD8")}, expect="swap",
           note="CD4 and CD8 stain texts exchanged"),
    Family("noise", "special", {}, expect="abstain", options={"noise": True}, note="detector noise, no cells"),
    Family("debris_only", "special", {}, debris=(1.0, 1.0), doublets=(0.0, 0.0), expect="abstain",
           note="debris and no cells"),
]}

# The grid's default families, each at its seeds.
GRID = [(name, seeds) for name, seeds in [
    ("whole_blood", 4), ("pbmc", 4), ("pbmc_no_cd56", 3), ("pbmc_no_cd19", 3), ("pbmc_cd4_dim", 3),
    ("t_enriched", 3), ("cd4_enriched", 3), ("b_depleted", 3), ("mono_depleted", 3), ("single_t", 3),
    ("single_b", 3), ("single_nk", 3), ("single_mono", 3), ("leukaemia_b", 3), ("leukaemia_t", 3),
    ("lymphopenia_granulo", 3), ("lymphopenia_mono", 3), ("mono_rich", 3), ("dead_heavy", 3),
    ("debris_heavy", 3), ("doublet_heavy", 3), ("cd4_cd8_swapped", 3), ("noise", 3), ("debris_only", 3),
    ("doublets_15", 3), ("doublets_18", 3), ("doublets_20", 3), ("wide_negatives", 3)]]


# ---- the sample ------------------------------------------------------------------------------

@dataclass
class Sample:
    family: str
    seed: int
    kind: str
    expect: str
    channels: list           # [(PnN, PnS or None)]
    events: np.ndarray       # float32 n x p, as written
    labels: np.ndarray       # int16 per event, index into label_names
    label_names: list
    truth: dict              # population -> percent of all events
    members: dict            # population -> bool per event
    cell_type: np.ndarray    # object-free codes: index into CELL_TYPES, -1 debris, -2 doublet, -3 noise
    dead: np.ndarray         # bool per event
    spillover: object        # (names, matrix) written as $SPILLOVER, or None
    data_range: int
    note: str = ""

    def compensated_events(self):
        """The events as the program reads them after applying the file's own spillover."""
        if self.spillover is None:
            return self.events
        names, matrix = self.spillover
        idx = [next(i for i, (n, _) in enumerate(self.channels) if n == name) for name in names]
        out = self.events.astype(np.float64)
        out[:, idx] = out[:, idx] @ np.linalg.inv(matrix)
        return out.astype(np.float32)

    def subset(self, keep):
        """The same sample with only the events where keep is true (truth recomputed over them)."""
        members = {p: m[keep] for p, m in self.members.items()}
        n = int(keep.sum())
        truth = {p: (100.0 * m.sum() / n if n else 0.0) for p, m in members.items()}
        return Sample(self.family, self.seed, self.kind, self.expect, self.channels, self.events[keep],
                      self.labels[keep], self.label_names, truth, members, self.cell_type[keep],
                      self.dead[keep], self.spillover, self.data_range, self.note)


def _lognormal_amount(rng, n, subsets):
    """Antigen amounts (linear) of n cells from a marker's subset list."""
    out = np.zeros(n)
    u = rng.random(n)
    start = 0.0
    for frac, mu, sd in subsets:
        sel = (u >= start) & (u < start + frac)
        out[sel] = 10.0 ** rng.normal(mu, sd, sel.sum())
        start += frac
    return out


def _spill_matrix(rng, fluors):
    k = len(fluors)
    s = np.eye(k)
    for i, fi in enumerate(fluors):
        li, ei, _ = FLUORS[fi]
        for j, fj in enumerate(fluors):
            if i == j:
                continue
            lj, ej, _ = FLUORS[fj]
            if li == lj:
                v = 0.30 * np.exp(-abs(ei - ej) / 28.0) if ej > ei else 0.08 * np.exp(-abs(ei - ej) / 20.0)
            else:
                v = CROSS.get((fi, lj), 0.0) * np.exp(-abs(ei - ej) / 22.0)
            if v > 0.002:
                s[i, j] = min(v * rng.uniform(0.7, 1.3), 0.6)
    return s


def _panel(rng, family, n_extra, max_markers):
    """Markers and their fluorochromes, the viability dye and the channel names."""
    markers = [m for m in CORE_MARKERS if m not in family.drop]
    extras = list(rng.permutation(EXTRA_MARKERS))[:n_extra]
    dye = list(VIABILITY_DYES)[rng.integers(len(VIABILITY_DYES))]
    dye_fluor = VIABILITY_DYES[dye]
    free = [f for f in FLUORS if f != dye_fluor]
    order = list(rng.permutation(free))
    markers = markers + [m for m in extras if m not in markers]
    markers = markers[:min(len(order), max_markers)]
    # Bright fluorochromes to dim antigens now and then, as panel designers do.
    assign = dict(zip(markers, order))
    return markers, assign, dye, dye_fluor


def simulate(family, seed, n_events=50_000, panel=None, **options):
    """One sample of a family. panel: optional list of markers to use (in place of the drawn
    panel; "VIABILITY" for the dye). options override the family's: dead, debris, doublets (fractions),
    data_range (262144 or 1048576), spill ("keyword", "applied" or "none"), style (0-2),
    scale_marker ({marker: factor}), swap_labels ((a, b)), drop (markers), n_extra, spread (a factor on
    the noise of the light spilled into every detector: spillover spreading)."""
    fam = FAMILIES[family]
    opts = dict(fam.options)
    opts.update(options)
    rng = np.random.default_rng([seed, sum(map(ord, family)) * 7919 + 11])

    drop = tuple(opts.get("drop", fam.drop))
    fam_view = Family(fam.name, fam.kind, fam.composition, drop=drop)
    n_extra = int(opts.get("n_extra", rng.integers(2, 9)))
    style = int(opts.get("style", rng.integers(0, 3)))
    data_range = int(opts.get("data_range", 262144 if rng.random() < 0.65 else 1048576))
    spill_mode = opts.get("spill", ["keyword", "keyword", "applied", "none"][rng.integers(0, 4)])
    with_ssch = rng.random() < 0.6
    with_fscw = rng.random() < 0.4
    # At most 24 channels: scatter, the markers, the dye and time.
    max_markers = 24 - (3 + with_ssch + with_fscw) - 2
    markers, assign, dye, dye_fluor = _panel(rng, fam_view, n_extra, max_markers)
    if panel is not None:
        wanted = [m for m in panel if m != "VIABILITY"]
        pool = [f for f in FLUORS if f != dye_fluor]
        markers = wanted[:len(pool)]
        assign = dict(zip(markers, rng.permutation(pool)))

    # ---- event kinds ----
    f_debris = float(opts["debris"]) if "debris" in opts else rng.uniform(*fam.debris)
    f_doublet = float(opts["doublets"]) if "doublets" in opts else rng.uniform(*fam.doublets)
    f_dead = float(opts["dead"]) if "dead" in opts else rng.uniform(*fam.dead)
    noise_only = bool(opts.get("noise", False))
    n = int(n_events)
    if noise_only:
        n_debris, n_doublet, n_cells = 0, 0, 0
    else:
        n_debris = int(round(f_debris * n))
        n_doublet = int(round(f_doublet * n)) if fam.composition else 0
        n_cells = n - n_debris - n_doublet
        if not fam.composition:
            n_debris, n_cells = n, 0

    types = [t for t in CELL_TYPES if fam.composition.get(t, 0) > 0]
    if types:
        base = np.array([fam.composition[t] for t in types])
        weights = rng.dirichlet(base * 400.0 + 0.5) if len(types) > 1 else np.ones(1)
    else:
        weights = np.zeros(0)

    def draw_cells(count):
        if count == 0 or not types:
            return np.zeros(0, np.int16)
        codes = rng.choice(len(types), size=count, p=weights)
        return np.array([CELL_TYPES.index(types[c]) for c in codes], np.int16)

    cell_codes = draw_cells(n_cells)
    # Dead cells: granulocytes and monocytes die more readily.
    death_weight = np.ones(len(cell_codes))
    for t, w in (("Neutro", 2.0), ("cMono", 1.4), ("ncMono", 1.4), ("Baso", 1.5)):
        death_weight[cell_codes == CELL_TYPES.index(t)] = w
    dead = np.zeros(len(cell_codes), bool)
    n_dead = int(round(f_dead * len(cell_codes)))
    if n_dead > 0:
        p = death_weight / death_weight.sum()
        dead[rng.choice(len(cell_codes), size=n_dead, replace=False, p=p)] = True

    pair_a = draw_cells(n_doublet)
    pair_b = draw_cells(n_doublet)
    dead_a = rng.random(n_doublet) < f_dead
    dead_b = rng.random(n_doublet) < f_dead

    # ---- per-cell biology: antigen amounts, autofluorescence, scatter ----
    all_markers = markers + ["VIABILITY"]
    scale_marker = opts.get("scale_marker", {})
    clone = {}
    if opts.get("b_clone"):
        clone["B"] = {"CD20": rng.uniform(-0.5, 0.1), "CD19": rng.uniform(-0.2, 0.1),
                      "CD5": 3.0, "CD45": -0.1}
    if opts.get("t_clone"):
        clone["CD4T"] = {"CD3": rng.uniform(-0.4, 0.0), "CD7": -1.0, "CD45RA": -1.0,
                         "CD26": -1.0}

    def cells(codes, is_dead):
        m = len(codes)
        amount = np.zeros((m, len(all_markers)))
        auto = np.zeros(m)
        fsc = np.zeros(m)
        ssc = np.zeros(m)
        size = rng.normal(0.0, 1.0, m)
        for ci, t in enumerate(CELL_TYPES):
            sel = codes == ci
            k = int(sel.sum())
            if k == 0:
                continue
            expr = EXPRESSION[t]
            z = size[sel]
            for j, mk in enumerate(markers):
                subsets = expr.get(mk)
                if t in clone and mk in clone[t]:
                    shift = clone[t][mk]
                    if subsets is None and shift > 0:
                        subsets = [(1.0, shift, 0.2)]
                    elif subsets is not None:
                        subsets = [(1.0, subsets[0][1] + shift, subsets[0][2] * 0.6)] if shift > -0.9 else None
                if subsets:
                    amount[sel, j] = _lognormal_amount(rng, k, subsets) * np.exp(0.12 * z)
                amount[sel, j] *= scale_marker.get(mk, 1.0)
            auto[sel] = AUTOFLUOR[t] * np.exp(rng.normal(0, 0.25, k) + 0.2 * z)
            f_med, s_med, f_sd, s_sd = SCATTER[t]
            fsc[sel] = f_med * np.exp(f_sd * z + rng.normal(0, 0.03, k))
            ssc[sel] = s_med * np.exp(s_sd * (0.45 * z + 0.89 * rng.normal(0, 1, k)))
        # Viability dye: live cells take up little, dead cells a lot.
        via = all_markers.index("VIABILITY")
        amount[:, via] = 10.0 ** rng.normal(1.2, 0.25, m)
        d = is_dead
        nd = int(d.sum())
        if nd:
            amount[d, via] = 10.0 ** rng.normal(3.7, 0.22, nd)
            amount[d, :via] *= np.exp(rng.normal(-0.45, 0.3, (nd, via)))
            amount[d, :via] += 10.0 ** rng.normal(1.5, 0.3, (nd, via))  # sticky dead cells
            auto[d] *= 1.6
            fsc[d] *= np.exp(rng.normal(np.log(0.62), 0.12, nd))
            ssc[d] *= np.exp(rng.normal(np.log(1.3), 0.15, nd))
        return amount, auto, fsc, ssc

    parts = []
    if n_cells:
        parts.append(cells(cell_codes, dead))
    # Debris: small, dim, partly dye-bright.
    if n_debris:
        m = n_debris
        amount = 10.0 ** rng.normal(0.9, 0.45, (m, len(all_markers)))
        via = all_markers.index("VIABILITY")
        bright = rng.random(m) < 0.35
        amount[bright, via] = 10.0 ** rng.normal(3.0, 0.5, int(bright.sum()))
        auto = 12.0 * np.exp(rng.normal(0, 0.5, m))
        fsc = 0.035 * np.exp(rng.normal(0, 0.6, m))
        ssc = 0.02 * np.exp(rng.normal(0, 0.8, m))
        parts.append((amount, auto, fsc, ssc))
    if n_doublet:
        a = cells(pair_a, dead_a)
        b = cells(pair_b, dead_b)
        # Two cells passing together: every area is the sum of the two cells', every height about
        # the larger cell's.
        parts.append(tuple(x + y for x, y in zip(a, b)) + (np.maximum(a[2], b[2]), np.maximum(a[3], b[3])))

    # ---- instrument ----
    fluor_of = [assign[mk] for mk in markers] + [dye_fluor]
    spill = _spill_matrix(rng, fluor_of)
    gain = np.exp(rng.normal(0.0, 0.35, len(fluor_of))) * (data_range / 262144.0)
    bright = np.array([FLUORS[f][2] for f in fluor_of]) * gain
    auto_factor = np.array([AUTOFLUOR_LASER[FLUORS[f][0]] for f in fluor_of]) * gain
    electronic = rng.uniform(8.0, 30.0, len(fluor_of)) * (data_range / 262144.0)
    photon = rng.uniform(1.5, 6.0, len(fluor_of)) * (data_range / 262144.0)
    baseline = rng.uniform(-15.0, 35.0, len(fluor_of)) * (data_range / 262144.0)
    scatter_scale = data_range * rng.uniform(0.75, 1.3)
    ssc_gain = rng.uniform(0.7, 1.5)
    h_ratio = rng.uniform(0.78, 0.9)
    s_ratio = rng.uniform(0.82, 0.95)

    amounts, autos, fscs, sscs, heights, side_heights = [], [], [], [], [], []
    for i, part in enumerate(parts):
        amount, auto, fsc, ssc = part[:4]
        amounts.append(amount)
        autos.append(auto)
        fscs.append(fsc)
        sscs.append(ssc)
        is_doublet = len(part) == 6
        if is_doublet:
            heights.append(part[4] * h_ratio * np.exp(rng.normal(0.08, 0.08, len(fsc))))
            side_heights.append(part[5] / np.maximum(ssc, 1e-12))
        else:
            heights.append(fsc * h_ratio * np.exp(rng.normal(0, 0.035, len(fsc))))
            side_heights.append(np.ones(len(ssc)))
    if noise_only:
        m = n
        amounts = [10.0 ** rng.uniform(0.0, 4.5, (m, len(all_markers)))]
        autos = [np.zeros(m)]
        fscs = [rng.uniform(0.0, 1.0, m)]
        sscs = [rng.uniform(0.0, 1.0, m)]
        heights = [rng.uniform(0.0, 1.0, m)]
        side_heights = [np.ones(m)]

    amount = np.concatenate(amounts)
    auto = np.concatenate(autos)
    fsc = np.concatenate(fscs)
    ssc = np.concatenate(sscs)
    fsch = np.concatenate(heights)
    ssch_of_area = np.concatenate(side_heights)  # SSC-H / SSC-A before the detector's own ratio

    fl_true = amount * bright[None, :] + auto[:, None] * auto_factor[None, :]
    detector = fl_true @ spill
    sd = np.sqrt(electronic[None, :] ** 2 + photon[None, :] * np.maximum(detector, 0.0))
    spread = float(opts.get("spread", 1.0))
    if spread != 1.0:
        # Spillover spreading: the photon noise of the light spilled from other fluorochromes, which
        # compensation leaves behind, `spread` times larger.
        spilled = np.maximum(detector - fl_true, 0.0)
        sd = np.sqrt((spread * electronic[None, :]) ** 2 +
                     photon[None, :] * (np.maximum(fl_true, 0.0) + spread ** 2 * spilled))
    detector = detector + rng.normal(0.0, 1.0, detector.shape) * sd + baseline[None, :]
    top = float(data_range)
    detector = np.clip(detector, -0.0005 * top, top)
    if spill_mode == "applied":
        # Written after compensation on the instrument, without a spillover keyword.
        detector = np.clip(detector @ np.linalg.inv(spill), -0.01 * top, top)

    fsc_a = np.clip(fsc * scatter_scale * np.exp(rng.normal(0, 0.015, len(fsc))) + rng.normal(0, 200, len(fsc)),
                    0, top)
    fsc_h = np.clip(fsch * scatter_scale + rng.normal(0, 200, len(fsc)), 1.0, top)
    ssc_a = np.clip(ssc * scatter_scale * ssc_gain * np.exp(rng.normal(0, 0.02, len(ssc))) +
                    rng.normal(0, 150, len(ssc)), 0, top)
    ssc_h = np.clip(ssc_a * ssch_of_area * s_ratio * np.exp(rng.normal(0, 0.03, len(ssc))), 0, top)
    fsc_w = np.clip(fsc_a / fsc_h * 65536.0 * (data_range / 262144.0), 0, top)

    # ---- truth ----
    total = len(fsc)
    ctype = np.full(total, -3, np.int16)
    dead_all = np.zeros(total, bool)
    pos = 0
    if n_cells:
        ctype[:n_cells] = cell_codes
        dead_all[:n_cells] = dead
        pos = n_cells
    if n_debris:
        ctype[pos:pos + n_debris] = -1
        pos += n_debris
    if n_doublet:
        ctype[pos:pos + n_doublet] = -2
        pos += n_doublet

    def is_type(names):
        idx = [CELL_TYPES.index(t) for t in names]
        return np.isin(ctype, idx)

    live = ~dead_all
    members = {
        "Lymphocytes": is_type(LYMPHOID),
        "Live": is_type(LYMPHOID) & live,
        "CD4-T": is_type({"CD4T"}) & live,
        "CD8-T": is_type({"CD8T"}) & live,
        "B-cell": is_type({"B"}) & live,
        "NK": is_type({"NKdim", "NKbright"}) & live,
        "NK-T": is_type({"NKT"}) & live,
        "Monocyte": is_type({"cMono", "ncMono"}) & live,
    }
    label_names = [f"{t}{s}" for t in CELL_TYPES for s in ("", " dead")] + ["debris", "doublet", "noise"]
    labels = np.empty(total, np.int16)
    cells_sel = ctype >= 0
    labels[cells_sel] = ctype[cells_sel] * 2 + dead_all[cells_sel]
    labels[ctype == -1] = len(label_names) - 3
    labels[ctype == -2] = len(label_names) - 2
    labels[ctype == -3] = len(label_names) - 1

    # ---- channels, in instrument order ----
    time = np.sort(rng.uniform(0, 3000.0 + n / 20.0, total))
    order = rng.permutation(total)  # acquisition order: the kinds of events mixed
    cols = [("FSC-A", None, fsc_a), ("FSC-H", None, fsc_h)]
    if with_fscw:
        cols.append(("FSC-W", None, fsc_w))
    cols.append(("SSC-A", None, ssc_a))
    if with_ssch:
        cols.append(("SSC-H", None, ssc_h))
    swap = opts.get("swap_labels")
    by_fluor = sorted(range(len(fluor_of)), key=lambda j: (FLUORS[fluor_of[j]][0], FLUORS[fluor_of[j]][1]))
    fl_index = 0
    fl_names = []
    for j in by_fluor:
        fl_index += 1
        f = fluor_of[j]
        mk = all_markers[j]
        if mk == "VIABILITY":
            label = dye
        else:
            shown = mk
            if swap and mk in swap:
                shown = swap[1] if mk == swap[0] else swap[0]
            forms = LABEL_FORMS.get(shown, [shown])
            shown = forms[rng.integers(len(forms))]
            label = shown if style == 0 else f"{shown} {f}"
        pnn = f"FL{fl_index}-A" if style == 1 else f"{f}-A"
        fl_names.append(pnn)
        cols.append((pnn, label, detector[:, j]))
    cols.append(("Time", None, np.zeros(total)))
    channels = [(c[0], c[1]) for c in cols]
    events = np.stack([c[2] for c in cols], axis=1)[order].astype(np.float32)
    events[:, -1] = time.astype(np.float32)

    spill_kw = None
    if spill_mode == "keyword":
        names = [fl_names[by_fluor.index(j)] for j in range(len(fluor_of))]
        spill_kw = (names, spill)

    members = {p: m[order] for p, m in members.items()}
    truth = {p: 100.0 * float(m.sum()) / total for p, m in members.items()}
    return Sample(family, seed, fam.kind, fam.expect, channels, events, labels[order], label_names, truth,
                  members, ctype[order], dead_all[order], spill_kw, data_range, fam.note)


# ---- FCS 3.1 writing ---------------------------------------------------------------------------

def write_fcs(path, sample, file_name):
    """Writes the sample as an FCS 3.1 file of 32-bit floats, with $SPILLOVER when it has one."""
    data = np.ascontiguousarray(sample.events, dtype="<f4").tobytes()
    keywords = [("$BYTEORD", "1,2,3,4"), ("$DATATYPE", "F"), ("$MODE", "L"), ("$NEXTDATA", "0"),
                ("$PAR", str(len(sample.channels))), ("$TOT", str(sample.events.shape[0])),
                ("$FIL", file_name), ("$CYT", "evaluation cytometer"), ("$TIMESTEP", "0.01")]
    for i, (pnn, pns) in enumerate(sample.channels, start=1):
        keywords += [(f"$P{i}B", "32"), (f"$P{i}E", "0,0"), (f"$P{i}N", pnn),
                     (f"$P{i}R", str(sample.data_range))]
        if pns:
            keywords.append((f"$P{i}S", pns))
    if sample.spillover is not None:
        names, matrix = sample.spillover
        values = ",".join(f"{v:.6g}" for v in matrix.reshape(-1))
        keywords.append(("$SPILLOVER", f"{len(names)}," + ",".join(names) + "," + values))

    def text_for(begin, end):
        items = keywords + [("$BEGINANALYSIS", "0"), ("$ENDANALYSIS", "0"), ("$BEGINSTEXT", "0"),
                            ("$ENDSTEXT", "0"), ("$BEGINDATA", str(begin)), ("$ENDDATA", str(end))]
        return ("/" + "".join(f"{k}/{v.replace('/', '//')}/" for k, v in items)).encode("ascii")

    text_start = 58
    begin = text_start + len(text_for(0, 0))
    for _ in range(6):
        text = text_for(begin, begin + len(data) - 1)
        if text_start + len(text) == begin:
            break
        begin = text_start + len(text)
    text = text_for(begin, begin + len(data) - 1)
    assert text_start + len(text) == begin
    end = begin + len(data) - 1
    small = end < 10 ** 8
    header = b"FCS3.1    " + b"".join(str(x).rjust(8).encode() for x in
                                      (text_start, begin - 1, begin if small else 0, end if small else 0, 0, 0))
    with open(path, "wb") as f:
        f.write(header + text + data)
