#!/usr/bin/env python3
"""The numerical routines that report a failure by their result (instead of
ending the program) must not be called with that result ignored.

For each routine a small translation unit calls it as a statement; the compiler
must warn that the result is ignored. A second unit that uses every result must
compile without that warning (so the check itself is sound).

Usage: check_failure_results.py <c++ compiler> <source folder>
"""
import os
import re
import subprocess
import sys
import tempfile

ARGS = """
    FloatMatrix m; FloatVector v; IntVector iv; float f = 0; double d[16] = {}, r[DECOMPOSE_COUNT] = {};
    Matrix4d m4{}; std::uint16_t* p = nullptr; MotionFitModel* model = nullptr; FloatTensor3 t;
    (void)f; (void)d; (void)r; (void)m4; (void)p; (void)model; (void)t; (void)iv;
"""

CALLS = {
    "GaussJordan": "GaussJordan(m, 2, m, 1)",
    "SvdFit": "SvdFit(v, v, v, 3, v, 2, m, m, v, &f, GetBasisRow)",
    "SingularValueDecomposition": "SingularValueDecomposition(m, 3, 2, v, m)",
    "FitStraightLine": "FitStraightLine(v, v, 3, v, 0, &f, &f, &f, &f, &f, &f)",
    "InvertMatrix4": "InvertMatrix4(&m4, &m4)",
    "DecomposeMatrix": "DecomposeMatrix(&m4, r)",
    "DecomposeMatrix (16 doubles)": "DecomposeMatrix(d, r)",
    "RealFFT3D": "RealFFT3D(t, m, 1, 2, 2, 1)",
    "MarquardtMinimizeVTCMotion": "MarquardtMinimizeVTCMotion(p, p, p, 0, v, iv, 6, m, m, &f, &f, *model)",
    "MarquardtMinimizeFMRMotion": "MarquardtMinimizeFMRMotion(p, p, p, 0, v, iv, 6, m, m, &f, &f, *model)",
}

HEADERS = """
#include "math/3dMatrix.h"
#include "math/FFT.h"
#include "math/LeastSquares.h"
#include "math/LevenbergMarquardt.h"
#include <cstdint>
"""


def compile_unit(compiler, source_dir, text):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "unit.cpp")
        with open(path, "w") as f:
            f.write(text)
        run = subprocess.run([compiler, "-std=c++20", "-fsyntax-only", "-Wall", "-I", source_dir, path],
                             capture_output=True, text=True)
        return run.returncode, run.stderr


def main():
    compiler, source_dir = sys.argv[1], sys.argv[2]
    # One unit (the headers are parsed once): a function that uses every
    # result, then one function per routine that ignores it, each call on a
    # line of its own. The compiler must warn on each of those lines and on
    # no line of the first function.
    lines = HEADERS.splitlines()
    lines.append("void UsesEveryResult() {" + ARGS.replace("\n", " "))
    used_first = len(lines) + 1
    for i, call in enumerate(CALLS.values()):
        lines.append("    bool ok%d = %s; (void)ok%d;" % (i, call, i))
    used_last = len(lines)
    lines.append("}")
    call_lines = {}
    for i, (name, call) in enumerate(CALLS.items()):
        lines.append("void Ignores%d() {" % i + ARGS.replace("\n", " "))
        lines.append("    %s;" % call)
        call_lines[name] = len(lines)
        lines.append("}")
    rc, err = compile_unit(compiler, source_dir, "\n".join(lines) + "\n")
    if rc != 0:
        print("the unit does not compile:\n" + err)
        return 1
    warned = {int(m.group(1)) for m in re.finditer(r"unit\.cpp:(\d+):\d+: warning: ignoring return value", err)}
    if any(used_first <= line <= used_last for line in warned):
        print("the calls that use every result draw a warning:\n" + err)
        return 1
    failures = ["%s: its failure result can be ignored without a warning" % name
                for name, line in call_lines.items() if line not in warned]
    for f in failures:
        print(f)
    print("%d passed, %d failed" % (len(CALLS) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
