#include "surface/window/SurfaceModel.h"

#include "app/core/Settings.h"
#include "document/DocumentFiles.h"
#include "surface/picking/SurfacePatches.h"
#include "surface/window/SurfaceViewRules.h"

#include <algorithm>

const char* const kSurfaceGLErrors[8] = {
    "No Error",           "Unable to get a DC",     "ChoosePixelFormat failed", "SelectPixelFormat failed",
    "wglCreateContext failed", "wglMakeCurrent failed", "wglDeleteContext failed", "SwapBuffers failed",
};

std::int64_t SurfaceTimeMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(SurfaceClock::now().time_since_epoch()).count();
}

void SurfaceModel::FreeAllMeshes(const std::function<void(std::uint32_t list)>& deleteList)
{
    RemoveAllPatches(*this);
    SurfaceMeshList::FreeAllMeshes(deleteList);
}

SurfaceModel::SurfaceModel()
{
    m_nAxesMode = g_nShowAxesAsDefault;
    m_bPerspective = g_bPerspectiveViewingAsDefault != 0 ? 1 : 0;
    if (!m_bPerspective) {
        m_fDefaultDepth = -700.0f;
        const float t[3] = {-80.0f, 0.05f, -1050.0f};
        const float r[3] = {187.0f, 0.0f, 0.0f};
        for (int i = 0; i < 3; ++i) {
            m_afTranslation[i] = m_afHomeTranslation[i] = t[i];
            m_afRotation[i] = m_afHomeRotation[i] = r[i];
        }
    }
    m_bTrackball = g_bVirtualTrackBallNavigation != 0 ? 1 : 0;
    const float initial[3] = {187.0f, -55.0f, 0.0f};
    m_Trackball = CArcball(0.5f, TrackballOrientation(initial));
    m_Dipoles.resize(kMaxDipoles);
}

void SurfaceModel::SetError(int index)
{
    if (index < 0 || index > 7)
        return;
    if (m_pszLastError == kSurfaceGLErrors[0])
        m_pszLastError = kSurfaceGLErrors[index];
}

void SurfaceModelInputFiles(const SurfaceModel& model, std::vector<HeldInputFile>& files)
{
    const auto add = [&files](unsigned kind, const char* what, const std::string& path) {
        if (!path.empty())
            files.push_back({kind, {what, path}});
    };
    const int meshes = std::min<int>(model.m_nMeshes, static_cast<int>(model.m_pMeshes.size()));
    for (int m = 0; m < meshes; ++m) {
        const SurfaceMesh& mesh = model.m_pMeshes[static_cast<std::size_t>(m)];
        add(kDocMeshFiles, "surface mesh", mesh.SourceFile);
        if (mesh.Maps.NrOfMaps > 0)
            for (const std::string& maps : mesh.Maps.ReadFrom)
                add(kDocSurfaceMaps, "surface map file", maps);
    }
    if (!model.m_afRefX.empty())
        add(kDocMeshFiles, "linked mesh", model.m_strLinkedMeshFile);
    if (model.m_nDipoles > 0)
        add(kDocSurfaceObjects, "point file", model.m_strPointTableFile);
    if (model.m_nFibers > 0)
        add(kDocSurfaceObjects, "fibre file", model.m_strFiberFile);
    if (model.m_nSphereMaps > 0)
        add(kDocSphereMaps, "sphere maps file", model.m_strSphereMapsFile);
    if (!model.SphereMapping.empty())
        add(kDocSphereMapping, "sphere mapping file", model.m_strSphereMappingFile);
}
