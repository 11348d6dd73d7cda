#!/usr/bin/env python3
"""The numerical routines that report a failure by their result (instead of
ending the program) must not be called with that result ignored.

For each routine a small translation unit calls it as a statement; the compiler
must warn that the result is ignored. A second unit that uses every result must
compile without that warning (so the check itself is sound).

Usage: check_failure_results.py <c++ compiler> <source folder>
"""
import os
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


def compile_unit(compiler, source_dir, body):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "unit.cpp")
        with open(path, "w") as f:
            f.write(HEADERS + "void Unit() {" + ARGS + body + "}\n")
        run = subprocess.run([compiler, "-std=c++20", "-fsyntax-only", "-Wall", "-I", source_dir, path],
                             capture_output=True, text=True)
        return run.returncode, run.stderr


def main():
    compiler, source_dir = sys.argv[1], sys.argv[2]
    failures = []
    rc, err = compile_unit(compiler, source_dir, "".join("bool ok%d = %s; (void)ok%d;\n" % (i, c, i)
                                                        for i, c in enumerate(CALLS.values())))
    if rc != 0 or "ignoring return value" in err:
        print("the unit that uses every result does not compile cleanly:\n" + err)
        return 1
    for name, call in CALLS.items():
        rc, err = compile_unit(compiler, source_dir, call + ";\n")
        if rc != 0:
            failures.append("%s: the call does not compile:\n%s" % (name, err))
        elif "ignoring return value" not in err:
            failures.append("%s: its failure result can be ignored without a warning" % name)
    for f in failures:
        print(f)
    print("%d passed, %d failed" % (len(CALLS) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
