#pragma once
// The Python reference scripts of the surface tests that check meshes with
// VTK (python3-vtk9): a prelude that imports numpy and VTK and defines
//   vtk_poly(p, t)       the poly data of points p (n x 3) and triangles t (m x 3)
//   vtk_bad_edges(poly)  its boundary and non-manifold edges (0: a closed 2-manifold)
// followed by the test's own lines.

#include <string>

namespace gytest {

inline std::string VtkMeshScript(const char* body)
{
    return std::string(R"PY(
import sys
import numpy as np
from vtkmodules.vtkCommonCore import vtkPoints
from vtkmodules.vtkCommonDataModel import vtkCellArray, vtkPolyData
from vtkmodules.vtkFiltersCore import vtkFeatureEdges
from vtkmodules.util.numpy_support import numpy_to_vtk, numpy_to_vtkIdTypeArray, vtk_to_numpy


def vtk_poly(p, t):
    points = vtkPoints()
    points.SetData(numpy_to_vtk(np.ascontiguousarray(p, dtype=np.float64), deep=True))
    t = np.asarray(t, dtype=np.int64)
    cells = vtkCellArray()
    cells.SetCells(len(t), numpy_to_vtkIdTypeArray(np.hstack([np.full((len(t), 1), 3), t]).ravel(), deep=True))
    poly = vtkPolyData()
    poly.SetPoints(points)
    poly.SetPolys(cells)
    return poly


def vtk_bad_edges(poly):
    fe = vtkFeatureEdges()
    fe.SetInputData(poly)
    fe.BoundaryEdgesOn()
    fe.NonManifoldEdgesOn()
    fe.FeatureEdgesOff()
    fe.ManifoldEdgesOff()
    fe.Update()
    return fe.GetOutput().GetNumberOfCells()

)PY") + body;
}

}  // namespace gytest
