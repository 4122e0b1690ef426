#!/usr/bin/python3
"""Times the FCS read, the event-matrix copy and the compensation of 1,000,000 events x 24
parameters beside numpy doing the same in the same run, in alternating rounds.

    /usr/bin/python3 bench/compare_numpy.py [rounds]

Pinned to one core (taskset -c 13 /usr/bin/python3 bench/compare_numpy.py), both sides run there.

Targets: the float32 read on one thread within 1.5 times its huge-page floor (fcs_read_bench's
vs_floor) and peak memory within 1.1 times the event matrix; the copy within 2 times numpy's; the
compensation on one thread within 1.0 times numpy's X @ inv(S) (OpenBLAS on one thread when
installed). numpy's read (np.fromfile, then widening to float64) is shown beside ours.
"""

import os
import sys
import tempfile

import peers

peers.use_openblas(1)

import numpy as np  # noqa: E402

EVENTS, PARAMETERS = 1_000_000, 24


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    rng = np.random.default_rng(42)
    x = np.floor(rng.random((EVENTS, PARAMETERS)) * 262144) + 0.25
    spill = np.eye(PARAMETERS) + 0.002 * ((np.arange(PARAMETERS)[:, None] + 3 * np.arange(PARAMETERS)[None, :]) % 13)
    inverse = np.linalg.inv(spill)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "events.bin")
        with open(path, "wb") as f:
            f.write(b"\0" * 4096)
            x.astype("<f4").tofile(f)
        read = lambda: np.fromfile(path, dtype="<f4", count=EVENTS * PARAMETERS, offset=4096).astype(np.float64)
        mine = {k: [] for k in ("read", "floor", "peak", "copy1", "copy", "comp1", "comp")}
        theirs = {k: [] for k in ("read", "copy", "comp")}
        for _ in range(rounds):
            fcs = peers.ours("fcs_read_bench", "BM_ReadFile/float32/threads:1|BM_PeakMemory/float32")
            read_bench = fcs["BM_ReadFile/float32/threads:1/real_time"]
            mine["read"].append(peers.milliseconds(read_bench))
            mine["floor"].append(peers.milliseconds(read_bench) / read_bench["vs_floor"])
            mine["peak"].append(fcs["BM_PeakMemory/float32/iterations:3"]["peak_vs_matrix"])
            comp = peers.ours("compensation_bench", "BM_CopyEvents|BM_Compensate/channels:24")
            mine["copy1"].append(peers.milliseconds(comp["BM_CopyEvents/threads:1/real_time"]))
            mine["copy"].append(peers.milliseconds(comp["BM_CopyEvents/threads:0/real_time"]))
            mine["comp1"].append(peers.milliseconds(comp["BM_Compensate/channels:24/threads:1/real_time"]))
            mine["comp"].append(peers.milliseconds(comp["BM_Compensate/channels:24/threads:0/real_time"]))
            theirs["read"].append(peers.best_ms(read)[0])
            theirs["copy"].append(peers.best_ms(lambda: x.copy())[0])
            theirs["comp"].append(peers.best_ms(lambda: x @ inverse)[0])
    print(f"{rounds} alternating rounds; ranges over the rounds")
    peers.report("1,000,000 x 24", [
        ("read float32, one thread, vs its floor", mine["read"], mine["floor"], "<= 1.5", ""),
        ("read float32, one thread, vs numpy fromfile", mine["read"], theirs["read"], "", ""),
        ("copy, one thread, vs numpy copy", mine["copy1"], theirs["copy"], "<= 2", ""),
        ("copy, every core, vs numpy copy", mine["copy"], theirs["copy"], "<= 2", ""),
        ("compensate 24 x 24, one thread, vs X @ inv(S)", mine["comp1"], theirs["comp"], "<= 1", ""),
        ("compensate 24 x 24, every core, vs X @ inv(S)", mine["comp"], theirs["comp"], "", ""),
    ])
    print(f"  peak memory of a read / event matrix: {peers.span(mine['peak'], 3)}  target <= 1.1")


if __name__ == "__main__":
    main()
