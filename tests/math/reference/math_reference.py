#!/usr/bin/env python3
"""Reference values for the numerical routines, computed with numpy and scipy.

Usage: math_reference.py INPUT OUTPUT

INPUT holds records written by the math tests; each record is
    op name (uint32 length + bytes), argument count (uint32),
    and per argument: ndim (uint32), ndim extents (uint32), float64 data (C order).
OUTPUT receives, per record in the same order, the result count (uint32) and the
results in the same array layout. All integers little-endian.

The transforms are returned in the sign convention of the program's own FFT
routines: with exponent +2 pi i j k / N (isign = 1) and no normalisation.
"""
import struct
import sys

import numpy as np


def read_arrays(buf, pos, count):
    arrays = []
    for _ in range(count):
        (ndim,) = struct.unpack_from("<I", buf, pos)
        pos += 4
        dims = struct.unpack_from("<%dI" % ndim, buf, pos)
        pos += 4 * ndim
        n = int(np.prod(dims)) if ndim else 1
        data = np.frombuffer(buf, dtype="<f8", count=n, offset=pos).reshape(dims)
        pos += 8 * n
        arrays.append(data)
    return arrays, pos


def write_arrays(out, arrays):
    out.append(struct.pack("<I", len(arrays)))
    for a in arrays:
        a = np.ascontiguousarray(np.asarray(a, dtype="<f8"))
        out.append(struct.pack("<I", a.ndim))
        out.append(struct.pack("<%dI" % a.ndim, *a.shape))
        out.append(a.tobytes())


def as_complex(a):
    return a[..., 0] + 1j * a[..., 1]


def as_pairs(z):
    return np.stack([z.real, z.imag], axis=-1)


def _scipy_op(special, stats, op, args):
    if op == "betainc":
        return [special.betainc(args[0], args[1], args[2])]
    if op == "gammaincc":
        return [special.gammaincc(args[0], args[1])]
    if op == "gammaln":
        return [special.gammaln(args[0])]
    if op == "erfc":
        return [special.erfc(args[0])]
    if op == "welch_t":
        return [np.array([stats.ttest_ind(args[0], args[1], equal_var=False).statistic])]
    if op == "ks_2samp":
        return [np.array([stats.ks_2samp(args[0], args[1]).statistic])]
    if op == "pearson":
        r, p = stats.pearsonr(args[0], args[1])
        return [np.array([r, p])]
    if op == "spearman":
        rho, p = stats.spearmanr(args[0], args[1])
        return [np.array([rho, p])]
    if op == "t_p":
        # two-sided p of t values with df degrees of freedom
        return [2.0 * stats.t.sf(np.abs(args[0]), args[1])]
    if op == "f_p":
        return [stats.f.sf(args[0], args[1], args[2])]
    if op == "r_p":
        # two-sided p of correlations r over n points
        r, n = args[0], args[1]
        df = n - 2.0
        t = r * np.sqrt(df / ((1.0 - r) * (1.0 + r)))
        return [2.0 * stats.t.sf(np.abs(t), df)]
    raise ValueError("unknown op " + op)


SCIPY_OPS = {"betainc", "gammaincc", "gammaln", "erfc", "welch_t", "ks_2samp", "pearson", "spearman",
             "t_p", "f_p", "r_p"}


def compute(op, args):
    if op in SCIPY_OPS:
        # scipy is slow to import; only the statistics need it.
        from scipy import special, stats
        return _scipy_op(special, stats, op, args)
    if op == "fft_plus":
        # sum_j h(j) exp(+2 pi i j k / N) over every axis: N * ifftn.
        z = as_complex(args[0])
        return [as_pairs(np.fft.ifftn(z) * z.size)]
    if op == "fft_minus":
        return [as_pairs(np.fft.fftn(as_complex(args[0])))]
    if op == "rfft_plus":
        # Half spectrum of real data (last axis) in the + convention: the
        # complex conjugate of numpy's rfftn.
        return [as_pairs(np.conj(np.fft.rfftn(args[0])))]
    if op == "lstsq":
        x, _, _, sv = np.linalg.lstsq(args[0], args[1], rcond=None)
        return [x, sv]
    raise ValueError("unknown op " + op)


def main():
    with open(sys.argv[1], "rb") as f:
        buf = f.read()
    pos = 0
    out = []
    while pos < len(buf):
        (length,) = struct.unpack_from("<I", buf, pos)
        pos += 4
        op = buf[pos:pos + length].decode("ascii")
        pos += length
        (count,) = struct.unpack_from("<I", buf, pos)
        pos += 4
        args, pos = read_arrays(buf, pos, count)
        write_arrays(out, compute(op, args))
    with open(sys.argv[2], "wb") as f:
        f.write(b"".join(out))


if __name__ == "__main__":
    main()
