#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0 OR MIT
"""The Python binding's cost: per call against the C call, and threads.

    PYTHONPATH=build/release/python taskset -c 0-3 /usr/bin/python3 bench/bench_python.py [--lib-dir build/release]

1. Per-call overhead of PublicKey.verify and SecretKey.sign (prepared keys,
   given rnd) over the C calls tamok_X_verify_prepared / tamok_X_sign_prepared
   on the same prepared key, message and rnd. The C calls are timed through
   ctypes, and ctypes' own cost is taken out by timing the same call with a
   length the library refuses at once (same arguments, no work). Each figure
   is the minimum over repeats of the mean over a batch, which is what is
   left when other processes stay out of the way.
2. Verification throughput of one PublicKey shared by 1 and by N threads
   (the GIL is released inside verify), and the speed-up; beside it the same
   work in N processes, which share no GIL: what the cores deliver at the
   moment, the ceiling for the threads; and the C call from N threads through
   ctypes, which also lets go of the GIL: what handing the GIL over costs
   any binding.
3. Batches (--batch-sets, default A and B): PublicKey.verify_many of
   --batch-items signatures (distinct messages) on 1 and N native threads,
   which cross the GIL once per batch, against the C loop: the same
   tamok_X_verify_prepared calls one after the other (timed through ctypes,
   ctypes' own cost per call taken out as in 1.), and beside it the batch
   cut into N single-threaded processes: the ceiling the cores allow.

Other work on the machine distorts both: pin to free cores (taskset) and say
how loaded the machine was.
"""
import argparse
import ctypes
import multiprocessing
import os
import threading
import time
from pathlib import Path

import tamok_sign

# Copies of each prepared key, on both sides: where a key lies in memory moves
# a call's time by a few per cent (cache sets), more than the overhead sought,
# so each side counts its fastest copy.
COPIES = 4


def best_ns(fns, batch, repeats):
    """Per function: the minimum over repeats of the mean time of one call, in
    ns. The functions take turns, so that a slow spell of the machine hits
    all of them alike."""
    best = [float("inf")] * len(fns)
    for _ in range(repeats):
        for i, fn in enumerate(fns):
            t0 = time.perf_counter_ns()
            for _ in range(batch):
                fn()
            best[i] = min(best[i], (time.perf_counter_ns() - t0) / batch)
    return best


class CRef:
    """The C calls on keys prepared by the C library itself."""

    def __init__(self, lib_dir, set_name, pk, sk):
        lib = ctypes.CDLL(str(Path(lib_dir) / f"libtamok_sign_{set_name.lower()}.so"))
        p = f"tamok_{set_name.lower()}_"
        u64, vp = ctypes.c_uint64, ctypes.c_void_p
        self.prepare_pk = getattr(lib, p + "prepare_pk")
        self.prepare_sk = getattr(lib, p + "prepare_sk")
        self.prepare_pk.restype = self.prepare_sk.restype = vp
        self.prepare_pk.argtypes = self.prepare_sk.argtypes = [ctypes.c_char_p, u64]
        self.verify_prepared = getattr(lib, p + "verify_prepared")
        self.verify_prepared.argtypes = [vp, ctypes.c_char_p, u64, ctypes.c_char_p, u64]
        self.sign_prepared = getattr(lib, p + "sign_prepared")
        self.sign_prepared.argtypes = [vp, ctypes.c_char_p, u64, ctypes.c_char_p, u64, ctypes.c_char_p,
                                       ctypes.POINTER(u64)]
        self.ppks = [self.prepare_pk(pk, len(pk)) for _ in range(COPIES)]
        self.psks = [self.prepare_sk(sk, len(sk)) for _ in range(COPIES)]
        assert all(self.ppks) and all(self.psks)
        self.ppk, self.psk = self.ppks[0], self.psks[0]


def overhead(args, sk, pk, msg):
    c = CRef(args.lib_dir, args.set, pk.to_bytes(), sk.to_bytes())
    out, out_len = ctypes.create_string_buffer(tamok_sign.sizes(args.set)[2]), ctypes.c_uint64(0)
    ref = ctypes.byref(out_len)
    # The rnd of the fewest attempts among a few, so that signing is short
    # and the same work in every call.
    candidates = [bytes([i]) * 64 for i in range(16)]
    costs = best_ns([lambda r=r: c.sign_prepared(c.psk, msg, len(msg), r, 64, out, ref) for r in candidates], 20, 3)
    rnd = candidates[costs.index(min(costs))]
    sig = sk.sign(msg, rnd=rnd)
    assert c.verify_prepared(c.ppk, sig, len(sig), msg, len(msg)) == 0
    assert c.sign_prepared(c.psk, msg, len(msg), rnd, len(rnd), out, ref) == 0 and out.raw == sig

    n, r = args.batch, args.repeats
    rows = []
    # verify
    pks = [tamok_sign.PublicKey.from_bytes(args.set, pk.to_bytes()) for _ in range(COPIES)]
    sks = [tamok_sign.SecretKey.from_bytes(args.set, sk.to_bytes()) for _ in range(COPIES)]
    t = best_ns([lambda k=k: k.verify(sig, msg) for k in pks]
                + [lambda k=k: c.verify_prepared(k, sig, len(sig), msg, len(msg)) for k in c.ppks]
                + [lambda: c.verify_prepared(c.ppk, sig, len(sig) - 1, msg, len(msg))], n, r)
    c0v = t[-1]
    rows.append(("verify", min(t[:COPIES]), min(t[COPIES:-1]) - c0v))
    # sign, with the same rnd (the same attempts) in both
    n_sign = max(1, n // 4)
    t = best_ns([lambda k=k: k.sign(msg, rnd=rnd) for k in sks]
                + [lambda k=k: c.sign_prepared(k, msg, len(msg), rnd, len(rnd), out, ref) for k in c.psks]
                + [lambda: c.sign_prepared(c.psk, msg, len(msg), rnd, len(rnd) - 1, out, ref)], n_sign, r)
    c0s = t[-1]
    rows.append(("sign (rnd given)", min(t[:COPIES]), min(t[COPIES:-1]) - c0s))
    (urandom,) = best_ns([lambda: os.urandom(64)], n, r)

    print(f"Per call, set {args.set}, {len(msg)}-byte message, prepared keys "
          f"(min over {r} batches and {COPIES} copies of the key):")
    print(f"  {'':18} {'Python µs':>10} {'C µs':>10} {'overhead µs':>12}")
    for name, p, cns in rows:
        print(f"  {name:18} {p / 1e3:10.2f} {cns / 1e3:10.2f} {(p - cns) / 1e3:12.2f}")
    print(f"  sign() without rnd adds one getrandom of 64 bytes: os.urandom(64) takes {urandom / 1e3:.2f} µs")
    print(f"  (ctypes' own cost, taken out above: verify {c0v / 1e3:.2f} µs, sign {c0s / 1e3:.2f} µs)")


def _process_worker(set_name, pk_bytes, sig, msg, ops, barrier):
    pk = tamok_sign.PublicKey.from_bytes(set_name, pk_bytes)
    barrier.wait()
    for _ in range(ops):
        pk.verify(sig, msg)


def throughput(args, sk, pk, msg):
    sig = sk.sign(msg)
    ops = args.ops

    c = CRef(args.lib_dir, args.set, pk.to_bytes(), sk.to_bytes())
    assert c.verify_prepared(c.ppk, sig, len(sig), msg, len(msg)) == 0

    def threads(n, through_ctypes=False):
        barrier = threading.Barrier(n + 1)

        def work():
            barrier.wait()
            if through_ctypes:  # ctypes lets go of the GIL around the C call too
                f, ppk, sig_len, msg_len = c.verify_prepared, c.ppk, len(sig), len(msg)
                for _ in range(ops):
                    f(ppk, sig, sig_len, msg, msg_len)
            else:
                for _ in range(ops):
                    pk.verify(sig, msg)

        ts = [threading.Thread(target=work) for _ in range(n)]
        for t in ts:
            t.start()
        barrier.wait()
        t0 = time.perf_counter()
        for t in ts:
            t.join()
        return n * ops / (time.perf_counter() - t0)

    def processes(n):
        # The same work in n processes, which share no GIL: what the cores
        # allowed can do at the moment, the ceiling for the threads.
        ctx = multiprocessing.get_context("fork")
        barrier = ctx.Barrier(n + 1)
        ps = [ctx.Process(target=_process_worker, args=(args.set, pk.to_bytes(), sig, msg, ops, barrier))
              for _ in range(n)]
        for p in ps:
            p.start()
        barrier.wait()
        t0 = time.perf_counter()
        for p in ps:
            p.join()
        return n * ops / (time.perf_counter() - t0)

    counts = [1] + args.threads
    best = {(kind, n): 0.0 for kind in ("threads", "ctypes", "processes") for n in counts}
    for _ in range(args.tries):  # the configurations take turns
        for n in counts:
            best["threads", n] = max(best["threads", n], threads(n))
            best["ctypes", n] = max(best["ctypes", n], threads(n, through_ctypes=True))
            if n > 1:
                best["processes", n] = max(best["processes", n], processes(n))
    one = best["threads", 1]
    print(f"\nVerification throughput, set {args.set}, one shared PublicKey, {ops} per thread "
          f"(best of {args.tries}); cores allowed: {sorted(os.sched_getaffinity(0))}:")
    print(f"  1 thread : {one:9.0f} verifications/s")
    for n in args.threads:
        t, p = best["threads", n], best["processes", n]
        print(f"  {n} threads: {t:9.0f} verifications/s = {t / one:.2f}x one thread "
              f"({n} processes: {p:.0f}/s = {p / one:.2f}x; threads reach {t / p:.0%} of them)")
    # The same C call from threads through ctypes: what the GIL's hand-over
    # costs any binding that lets go of it around a call this long.
    c1 = best["ctypes", 1]
    print("  through ctypes: " + ", ".join(
        f"{n} thread{'s' if n > 1 else ''} {best['ctypes', n]:.0f}/s = {best['ctypes', n] / c1:.2f}x" for n in counts))


def _batch_worker(set_name, pk_bytes, sigs, msgs, barrier, out):
    pk = tamok_sign.PublicKey.from_bytes(set_name, pk_bytes)
    pk.verify_many(sigs, msgs, threads=1)  # once untimed: the pages copied after fork, the caches warm
    barrier.wait()
    t0 = time.perf_counter()
    pk.verify_many(sigs, msgs, threads=1)
    out.send(time.perf_counter() - t0)  # the process's own time: its start and exit do not count


def batch(args, set_name):
    sk = tamok_sign.SecretKey.from_seed(set_name, bytes(range(64)))
    pk = sk.public_key()
    n = args.batch_items
    msgs = [i.to_bytes(4, "little") + bytes(args.mlen - 4) for i in range(n)]
    sigs = sk.sign_many(msgs)
    assert pk.verify_many(sigs, msgs) == [True] * n
    c = CRef(args.lib_dir, set_name, pk.to_bytes(), sk.to_bytes())
    f, ppk = c.verify_prepared, c.ppk
    sig_len, msg_len = len(sigs[0]), len(msgs[0])

    def c_loop(length):
        for s, m in zip(sigs, msgs):
            f(ppk, s, length, m, msg_len)

    def timed(fn):
        t0 = time.perf_counter()
        fn()
        return time.perf_counter() - t0

    def processes(k):
        # The batch cut into k processes of one thread each, which share
        # nothing: what the cores deliver at the moment, the threads' ceiling.
        ctx = multiprocessing.get_context("fork")
        barrier = ctx.Barrier(k)
        pipes = [ctx.Pipe(duplex=False) for _ in range(k)]
        ps = [ctx.Process(target=_batch_worker,
                          args=(set_name, pk.to_bytes(), sigs[j::k], msgs[j::k], barrier, pipes[j][1]))
              for j in range(k)]
        for p in ps:
            p.start()
        spans = [r.recv() for r, _ in pipes]
        for p in ps:
            p.join()
        return max(spans)

    counts = [1] + args.threads
    best = {k: float("inf") for k in ["c", "c0"] + counts + [("p", t) for t in args.threads]}
    for _ in range(args.tries):  # the configurations take turns
        best["c"] = min(best["c"], timed(lambda: c_loop(sig_len)))
        best["c0"] = min(best["c0"], timed(lambda: c_loop(sig_len - 1)))  # refused at once: ctypes' cost
        for t in counts:
            best[t] = min(best[t], timed(lambda t=t: pk.verify_many(sigs, msgs, threads=t)))
        for t in args.threads:
            best["p", t] = min(best["p", t], processes(t))
    c_loop_s = best["c"] - best["c0"]
    one = best[1]
    print(f"\nBatch verification, set {set_name}: verify_many of {n} signatures ({args.mlen}-byte messages), "
          f"best of {args.tries}; cores allowed: {len(os.sched_getaffinity(0))}:")
    print(f"  C loop      : {n / c_loop_s:9.0f} verifications/s ({c_loop_s / n * 1e6:.2f} µs each; "
          f"ctypes' {best['c0'] / n * 1e6:.2f} µs per call taken out)")
    print(f"  threads=1   : {n / one:9.0f} verifications/s = {c_loop_s / one:.1%} of the C loop")
    for t in args.threads:
        print(f"  threads={t:<4}: {n / best[t]:9.0f} verifications/s = {one / best[t]:.2f}x threads=1 "
              f"({t} processes: {one / best['p', t]:.2f}x; the threads reach {best['p', t] / best[t]:.0%} of them)")


def main():
    root = Path(__file__).resolve().parent.parent
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--set", default="B", choices=tamok_sign.SETS)
    ap.add_argument("--lib-dir", default=os.environ.get("TAMOK_SIGN_LIB_DIR", root / "build" / "release"),
                    help="folder of libtamok_sign_X.so, the C reference")
    ap.add_argument("--mlen", type=int, default=32, help="message bytes")
    ap.add_argument("--batch", type=int, default=2000)
    ap.add_argument("--repeats", type=int, default=15)
    ap.add_argument("--ops", type=int, default=5000, help="verifications per thread")
    ap.add_argument("--tries", type=int, default=5)
    ap.add_argument("--threads", type=int, nargs="*", default=[2, 4])
    ap.add_argument("--batch-sets", nargs="*", default=["A", "B"], choices=tamok_sign.SETS)
    ap.add_argument("--batch-items", type=int, default=10000)
    ap.add_argument("--only-batch", action="store_true", help="the batch figures (3.) alone")
    args = ap.parse_args()

    sk = tamok_sign.SecretKey.from_seed(args.set, bytes(range(64)))
    pk = sk.public_key()
    msg = bytes(i % 256 for i in range(args.mlen))
    print(f"tamok_sign {tamok_sign.__version__} from {tamok_sign.__file__}")
    if not args.only_batch:
        overhead(args, sk, pk, msg)
        throughput(args, sk, pk, msg)
    for set_name in args.batch_sets:
        batch(args, set_name)


if __name__ == "__main__":
    main()
