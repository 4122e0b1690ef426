"""The model's gates and output populations, as the bundle declares them."""

from simulate import FLATMC_CLASSES, TBRANCH_CLASSES

# gate -> (head, selected classes or None for a binary head, parent, threshold, required markers)
GATES = {
    "lymphocytes": ("lymphocytes", None, None, 0.65, ["FSC-A", "SSC-A"]),
    "live": ("live", None, "lymphocytes", 0.75, ["VIABILITY"]),
    "bcell": ("bcell", None, None, 0.95, ["CD20"]),
    "nk": ("nk", None, None, 0.85, ["CD56"]),
    "nkt": ("nkt", None, None, 0.95, ["CD3", "CD56"]),
    "intact": ("intact", None, None, 0.5, ["FSC-A", "SSC-A"]),
    "monocyte": ("flatmc", [0], "intact", 0.5, ["CD14", "CD16"]),
    "cd3": ("tbranch", [0, 1, 2], None, 0.7, ["CD3"]),
    "cd4": ("tbranch", [0], "cd3", 0.2, ["CD4"]),
    "cd8": ("tbranch", [1], "cd3", 0.6, ["CD8"]),
}
HEAD_CLASSES = {"flatmc": FLATMC_CLASSES, "tbranch": TBRANCH_CLASSES}

# population -> (chain, label)
CASCADE = {
    "Lymphocytes": (["lymphocytes"], "Lymphocytes"),
    "Live": (["lymphocytes", "live"], "Live lymphocytes"),
    "CD4-T": (["cd3", "cd4"], "CD4+ T cell"),
    "CD8-T": (["cd3", "cd8"], "CD8+ T cell"),
    "B-cell": (["bcell"], "B cell"),
    "NK": (["nk"], "NK cell"),
    "NK-T": (["nkt"], "NK T cell"),
    "Monocyte": (["intact", "monocyte"], "Monocyte"),
}

# Markers without which a head is not trained on a panel (it is never asked there).
HEAD_REQUIRES = {"lymphocytes": ["FSC-A", "SSC-A"], "live": ["VIABILITY"], "bcell": ["CD20"],
                 "nk": ["CD56"], "nkt": ["CD3", "CD56"], "intact": ["FSC-A", "SSC-A"],
                 "flatmc": ["CD14", "CD16"], "tbranch": ["CD3"]}


def gate_probabilities(outputs):
    """outputs: head name -> numpy array (cells x outputs) of raw head outputs."""
    import numpy as np
    probs = {}
    for gate, (head, classes, _, _, _) in GATES.items():
        out = outputs[head].astype(np.float64)
        if classes is None:
            probs[gate] = 1.0 / (1.0 + np.exp(-out[:, 0]))
        else:
            e = np.exp(out - out.max(axis=1, keepdims=True))
            probs[gate] = e[:, classes].sum(axis=1) / e.sum(axis=1)
    return probs


def memberships(outputs):
    probs = gate_probabilities(outputs)
    result = {}
    for population, (chain, _) in CASCADE.items():
        member = None
        for gate in chain:
            passed = probs[gate] >= GATES[gate][3]
            member = passed if member is None else member & passed
        result[population] = member
    return result
