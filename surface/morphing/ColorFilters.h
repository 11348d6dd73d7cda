#pragma once
// Measures written into the vertex colour codes and filters of the codes
// over a neighbourhood: length distortion against the reference mesh,
// copying the reference colours, removing the concave or convex class,
// majority smoothing of curvature classes, of the twenty overlay classes and
// of the field-sign labels, averaging of packed colours, and the field-sign
// and gradient-direction maps of the red channel. Qt-free.
//
// Every filter decides from the codes as they were before it (it writes a
// new array that replaces the codes at the end); hidden vertices (negative
// codes) are never read as values and never changed.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SurfaceMesh;
struct SurfaceColorTables;
class SurfaceMorphState;

// The longest grown neighbourhood.
inline constexpr int kGrownNeighbourhoodRoom = 9999;
// The two field-sign labels.
inline constexpr std::int32_t kFieldSignPositive = 10016;
inline constexpr std::int32_t kFieldSignNegative = 10018;

// The neighbourhood of v grown from its ring: the ring members that pass
// `test`, then `passes` more passes over the entries the previous pass
// added; at most kGrownNeighbourhoodRoom entries; v itself is not put in at
// the start. `secondTest` (when given) replaces `test` for the later passes.
void GrowColorNeighbourhood(const SurfaceMesh& mesh, int v, int passes, const std::function<bool(int)>& test,
                            std::vector<int>& list, const std::function<bool(int)>& secondTest = {});

// "Length distort.": codes 1010 to 1019 from the mean relative error of each
// vertex's visible edges against the reference lengths. False with a message
// without reference lengths.
bool ColorByLengthDistortion(SurfaceMesh& mesh, const SurfaceMorphState& ref, std::string& message);
// "Copy from ref": the reference codes onto the visible codes (with bgOnly
// only onto 0 and 1); negative reference codes only with `withHidden`.
bool CopyColorsFromReference(SurfaceMesh& mesh, const SurfaceMorphState& ref, bool bgOnly, bool withHidden,
                             std::string& message);
// "Rmv concave" and "Rmv convex": bit 0 of the codes 0, 1 and 10000 and above
// (packed colours excepted) cleared or set.
void RemoveConcave(SurfaceMesh& mesh);
void RemoveConvex(SurfaceMesh& mesh);
// "Smooth curv.": majority of convex and concave over two rings (a tie is convex).
void SmoothCurvatureClasses(SurfaceMesh& mesh);
// "Smooth func2": the fullest of the twenty overlay classes (a tie takes the higher).
void SmoothFunctionClasses(SurfaceMesh& mesh, int nbrIterations);
// Shift + "Smooth func2": the majority field-sign label (a tie gives 10018).
void SmoothFieldSignLabels(SurfaceMesh& mesh, int nbrIterations);
// "Smooth func": the mean packed colour over the grown neighbourhood; with
// bgndBorder the curvature background takes part (code 0 as Color1, other
// codes as Color2).
void SmoothDirectColors(SurfaceMesh& mesh, const SurfaceColorTables& tables, int nbrIterations, bool bgndBorder);
// "Field sign map": 10016 or 10018 from the angle between the red gradients
// of this mesh and of the reference colours. False with a message without a
// reference of the same vertex count.
bool ComputeFieldSignMap(SurfaceMesh& mesh, const SurfaceMorphState& ref, int nbrIterations, std::string& message);
// Shift + "Field sign map": one of twenty direction classes of the red
// gradient in the X-Y plane.
void ComputeGradientDirectionMap(SurfaceMesh& mesh, int nbrIterations);

extern const char* const kNoReferenceForDistortionMessage;
extern const char* const kNoMeshReferencedMessage;
extern const char* const kReferenceVertexCountMessage;
extern const char* const kNoPolarReferenceMessage;
