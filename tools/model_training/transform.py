"""The program's own channel transforms, replicated so that the model trains on what it will read.

Scatter channels are divided by their 99.9th percentile; fluorescence channels get an arcsinh
whose cofactor and top are fitted on the sample; technical channels are not read.
"""

import numpy as np

UPPER = 99.9 / 100
LOWER = 2.5 / 100


def _rank(q, n):
    r = int(np.floor(q * (n - 1) + 0.5))
    return min(max(r, 0), n - 1)


def channel_scale(column):
    """(cofactor, top) of an arcsinh channel."""
    n = column.shape[0]
    if n == 0:
        return 1000.0, 262144.0
    v = np.sort(column.astype(np.float64))
    top = v[_rank(UPPER, n)]
    top = 1.0 if not (top >= 1.0) else top
    low = v[_rank(LOWER, n)]
    width = -low if low < 0 else top / 1000.0
    cofactor = min(max(width, 1.0), top)
    return cofactor, top


def percentile_scale(column):
    n = column.shape[0]
    if n == 0:
        return 1.0
    top = np.sort(column.astype(np.float64))[_rank(UPPER, n)]
    return top if top >= 1.0 else 1.0


def transform_sample(events, channels, scatter_names):
    """Model-scale values (float32) of every channel of a sample, column by column."""
    out = np.empty(events.shape, dtype=np.float32)
    for j, name in enumerate(channels):
        col = events[:, j].astype(np.float64)
        if name in scatter_names:
            out[:, j] = (col / percentile_scale(col)).astype(np.float32)
        else:
            c, top = channel_scale(col)
            out[:, j] = (np.arcsinh(col / c) / np.arcsinh(top / c)).astype(np.float32)
    return out
