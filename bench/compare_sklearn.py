#!/usr/bin/python3
"""Times scikit-learn's KMeans, GaussianMixture and DBSCAN on the points of clustering_bench, in the
same run as clustering_bench itself, one core each, and compares time and quality.

    /usr/bin/python3 bench/compare_sklearn.py [path/to/clustering_bench]

Needs Debian's python3-sklearn; the points are rebuilt bit for bit from the same SplitMix64 rule
(tools/reference/datasets.py).
"""

import json
import os
import warnings
import subprocess
import sys
import time

os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np  # noqa: E402
from sklearn.cluster import DBSCAN, KMeans  # noqa: E402
from sklearn.mixture import GaussianMixture  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "reference"))
import datasets  # noqa: E402

warnings.filterwarnings("ignore")  # scikit-learn warns when a fixed iteration count ends unconverged


def blobs10(touching):
    centres = [[float((7 * b + 3 * m) % 10) for m in range(10)] for b in range(8)]
    return np.array(datasets.blobs(101, centres, [2500] * 8, [2.0 if touching else 1.0] * 8))


def plane():
    centres = [[0.2, 0.2], [0.7, 0.25], [0.5, 0.6], [0.15, 0.8], [0.8, 0.8]]
    points = datasets.blobs(102, centres, [5000, 4000, 4000, 3000, 2000], [0.2, 0.15, 0.25, 0.1, 0.12])
    return np.array(points + datasets.uniform(103, 2000, 2, 0.0, 1.0))


def checksum(labels):
    total = 0
    for label in labels:
        total = (total * 31 + int(label) + 2) % 1000000007
    return total


def best_time(fit, repeats=5):
    best = None
    for _ in range(repeats):
        start = time.perf_counter()
        result = fit()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best * 1000.0, result


def inertia(x, labels, centres):
    return float(((x - centres[labels]) ** 2).sum())


def ours(binary):
    out = subprocess.run(
        ["taskset", "-c", "0", binary, "--benchmark_format=json", "--benchmark_filter=threads:1"],
        check=True, capture_output=True, text=True,
    ).stdout
    return {b["name"]: b for b in json.loads(out)["benchmarks"]}


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "bench", "clustering_bench")
    mine = ours(binary)
    rows = []
    for touching in (0, 1):
        x = blobs10(touching)
        kind = "touching" if touching else "separated"
        t, km = best_time(lambda: KMeans(8, init="k-means++", n_init=1, algorithm="lloyd", random_state=0).fit(x))
        bench = mine[f"BM_KMeans/touching:{touching}/threads:1"]
        rows.append((f"k-means k=8, 20000x10 {kind}", bench["real_time"], t,
                     f"inertia {bench['inertia']:.0f} vs {km.inertia_:.0f}, {km.n_iter_} sklearn iterations"))
        for iterations, tol in [(100, 1e-3), (10, 0.0)]:
            t, gm = best_time(lambda: GaussianMixture(8, covariance_type="full", max_iter=iterations, tol=tol,
                                                      random_state=0).fit(x), 3)
            bench = mine[f"BM_GmmFit/touching:{touching}/iterations:{iterations}/threads:1"]
            label = "defaults" if iterations == 100 else "10 iterations"
            rows.append((f"GaussianMixture full k=8, {kind}, {label}", bench["real_time"], t,
                         f"inertia {bench['inertia']:.0f} vs {inertia(x, gm.predict(x), gm.means_):.0f}, "
                         f"{gm.n_iter_} sklearn iterations"))
    x2 = plane()
    t, db = best_time(lambda: DBSCAN(eps=0.02, min_samples=10).fit(x2))
    bench = mine["BM_Dbscan/threads:1"]
    same = checksum(db.labels_) == int(bench["labels"])
    rows.append(("DBSCAN eps=0.02 min_samples=10, 20000x2", bench["real_time"], t,
                 f"labels {'identical' if same else 'DIFFERENT'}, {db.labels_.max() + 1} clusters, "
                 f"{(db.labels_ == -1).sum()} noise"))

    print(f"{'one core':52} {'ours ms':>8} {'sklearn ms':>10} {'ratio':>6}")
    for name, ms, theirs, note in rows:
        print(f"{name:52} {ms:8.1f} {theirs:10.1f} {theirs / ms:5.1f}x  {note}")


if __name__ == "__main__":
    main()
