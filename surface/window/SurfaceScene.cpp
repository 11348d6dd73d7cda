/*
 * Draws one frame of the surface window with fixed-function OpenGL, reading what to show from a
 * SurfaceModel. SetViewpoint loads the camera into the current matrix, and RenderScene, which does
 * not call it, then draws axes, lights, boards, glyphs, tubes, meshes, text, picture and slicing
 * planes in that order. The stages share the OpenGL state machine, so they set what they need and
 * largely put back what they change; a new stage has to do the same. Drawing also writes to the
 * model: the mirror flag, the waveform sample, the animation counters and the recorded camera path
 * move on as frames are drawn.
 */
#include "surface/window/SurfaceScene.h"

#include "app/core/Settings.h"
#include "surface/window/SurfaceViewRules.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Sets the front material only. While GL_COLOR_MATERIAL tracks the diffuse part, OpenGL takes that
// part from glColor and the diffuse value given here has no effect.
void ScnMaterial(const float diffuse[4], const float ambient[4], const float specular[4], float shininess)
{
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, shininess);
}

// Has to agree with ApplySurfaceColor, which tests the same setting to choose between glColor and
// glMaterial. If the two differed, glyph and tube colours would not reach the lighting.
void ScnColorMaterialBySetting()
{
    if (g_bSurfModuleColorTracking) {
        // The tracked parameter is chosen before tracking is enabled, because enabling copies the
        // current colour into whatever is tracked at that moment, by default ambient and diffuse.
        glColorMaterial(GL_FRONT, GL_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
    } else {
        glDisable(GL_COLOR_MATERIAL);
    }
}

// Lighting needs unit normals, and GL_NORMALIZE is switched on only around the scaled text, so the
// length is taken out here. A vector of nearly zero length is passed on as it is, which avoids
// dividing by zero.
void ScnSetUnitNormal(float x, float y, float z)
{
    const float len = std::sqrt(x * x + y * y + z * z);
    if (len > 0.00001f) {
        x /= len;
        y /= len;
        z /= len;
    }
    glNormal3f(x, y, z);
}

// Rotates +z onto the direction (dx, dy, dz) (not normalised).
void ScnRotateZOnto(float dx, float dy, float dz)
{
    const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A zero vector has no direction, so the matrix stays as it is and the shape keeps pointing
    // along +z.
    if (len <= 0.0f)
        return;
    const float bx = dx / len, by = dy / len, bz = dz / len;
    const float dot = bz;  // (0, 0, 1) · b
    // For the exactly opposite direction the cross product below is zero and gives no axis, so a
    // half turn about y is used instead.
    if (dot == -1.0f) {
        glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
        return;
    }
    if (dot == 1.0f)
        return;
    // The axis is perpendicular to both directions. For b = (1, 0, 0) it is (0, 1, 0) and the
    // angle is acos(0) = 90 degrees, which turns +z onto +x.
    float ax = -by, ay = bx;  // (0, 0, 1) × b
    const float alen = std::sqrt(ax * ax + ay * ay);
    if (alen > 0.0f) {
        ax /= alen;
        ay /= alen;
    }
    // Rounding can push the dot product slightly past 1, where acos gives NaN; the clamp prevents
    // that. 57.2958 turns radians into the degrees glRotatef expects.
    const float angle = std::acos(std::clamp(dot, -1.0f, 1.0f)) * 57.2958f;
    glRotatef(angle, ax, ay, 0.0f);
}

// The state of the glyph, grid and fibre stages.
void ScnGlyphState(const SurfaceModel& model)
{
    // Lighting is not touched, so the caller must have it on. The culling switched off here is put
    // back by ScnEndGlyphState; DrawCylinder makes no end caps, so the inside of a tube can come
    // into view.
    glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(model.m_nPolygonMode));
    glShadeModel(static_cast<GLenum>(model.m_nShadeModel));
    ScnColorMaterialBySetting();
    glDisable(GL_CULL_FACE);
}

// Closes a stage begun with ScnGlyphState. Polygon mode and shading need no reset, since that
// stage took them from the model, just as RenderScene does.
void ScnEndGlyphState(const SurfaceModel& model)
{
    glLineWidth(1.0f);
    if (model.m_bCullBackFaces)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    glDisable(GL_COLOR_MATERIAL);
    glFrontFace(GL_CW);
}

// A polyline of tubes (grid line or fibre).
void ScnDrawTubes(const SurfaceModel& model, FiberRecord& record, float radius)
{
    // The smallest of the claimed count and the three array sizes is used, so a record with short
    // arrays draws fewer segments and is not read past its end.
    const int stored = std::min({record.nPoints, static_cast<int>(record.X.size()), static_cast<int>(record.Y.size()),
                                 static_cast<int>(record.Z.size())});
    int n = stored;
    // The animation grows the line by one point per draw; a negative counter means the whole line.
    // With 4 stored points and a counter of 0, successive draws use 0, 1, 2 and 3 points, then the
    // counter reaches 4, is set to -1, and all 4 points are drawn from then on.
    if (record.animate > stored - 1) {
        record.animate = -1;
    } else if (record.animate >= 0) {
        n = record.animate;
        ++record.animate;
    }
    const float c[4] = {record.red / 255.0f, record.green / 255.0f, record.blue / 255.0f, 1.0f};
    ApplySurfaceColor(c);
    for (int i = 0; i + 1 < n; ++i) {
        float px = record.X[i], py = record.Y[i], pz = record.Z[i];
        float qx = record.X[i + 1], qy = record.Y[i + 1], qz = record.Z[i + 1];
        // Mirroring negates the data's x, which becomes the OpenGL z below. Only the local copies
        // change, so the record keeps its own coordinates.
        if (model.m_bMirrored) {
            px = -px;
            qx = -qx;
        }
        glPushMatrix();
        // Data (x, y, z) is placed at OpenGL (-y, -z, -x): the point (10, 20, 30) lands at (-20,
        // -30, -10). The direction on the next line uses the same mapping and must change along
        // with it.
        glTranslatef(-py, -pz, -px);
        const float dx = -(qy - py), dy = -(qz - pz), dz = -(qx - px);
        glPushMatrix();
        ScnRotateZOnto(dx, dy, dz);
        // The cylinder starts at the segment's first point and is as long as the segment, so it
        // ends at the next one. Two equal points give height 0, which DrawCylinder accepts.
        DrawCylinder(radius, radius, std::sqrt(dx * dx + dy * dy + dz * dz), 20, 1);
        glPopMatrix();
        glPopMatrix();
    }
}

// The gizmo of the lower-left corner.
void ScnDrawGizmo(const SurfaceModel& model)
{
    // The viewport is saved because the gizmo draws in a smaller one, a seventh of the width and a
    // sixth of the height; it is restored at the end so that later stages fill the window again.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(0, 0, model.m_nViewWidth / 7, model.m_nViewHeight / 6);
    glPushMatrix();
    // These four calls undo SetViewpoint in reverse order, leaving the matrix as it was before the
    // camera. The gizmo is then put at a fixed distance and only the rotation is applied again, so
    // it turns with the scene but does not move with it. This relies on m_afRotation matching the
    // loaded camera, which is why the trackball branch of SetViewpoint writes its angles back.
    glRotatef(-model.m_afRotation[2], 0, 0, 1);
    glRotatef(-model.m_afRotation[1], 0, 1, 0);
    glRotatef(-model.m_afRotation[0], 1, 0, 0);
    glTranslatef(-model.m_afTranslation[0], -model.m_afTranslation[1], -model.m_afTranslation[2]);
    glTranslatef(0.0f, 0.0f, -500.0f);
    glRotatef(model.m_afRotation[0], 1, 0, 0);
    glRotatef(model.m_afRotation[1], 0, 1, 0);
    glRotatef(model.m_afRotation[2], 0, 0, 1);
    glBegin(GL_LINES);
    // x
    glColor3f(1.0f, 0.5f, 0.5f);
    glVertex3f(0, 0, 0), glVertex3f(60, 0, 0);
    glVertex3f(60, 0, 0), glVertex3f(54, 6, 0);
    glVertex3f(60, 0, 0), glVertex3f(54, -6, 0);
    glVertex3f(66, -6, 0), glVertex3f(78, 6, 0);
    glVertex3f(66, 6, 0), glVertex3f(78, -6, 0);
    // y
    glColor3f(0.5f, 1.0f, 0.5f);
    glVertex3f(0, 0, 0), glVertex3f(0, 60, 0);
    glVertex3f(0, 60, 0), glVertex3f(6, 54, 0);
    glVertex3f(0, 60, 0), glVertex3f(-6, 54, 0);
    glVertex3f(0, 72, 0), glVertex3f(0, 66, 0);
    glVertex3f(0, 72, 0), glVertex3f(-6, 78, 0);
    glVertex3f(0, 72, 0), glVertex3f(6, 78, 0);
    // z
    glColor3f(0.5f, 0.5f, 1.0f);
    glVertex3f(0, 0, 0), glVertex3f(0, 0, 60);
    glVertex3f(0, 0, 60), glVertex3f(6, 0, 54);
    glVertex3f(0, 0, 60), glVertex3f(-6, 0, 54);
    glVertex3f(-6, 0, 78), glVertex3f(6, 0, 78);
    glVertex3f(6, 0, 78), glVertex3f(-6, 0, 66);
    glVertex3f(-6, 0, 66), glVertex3f(6, 0, 66);
    glEnd();
    glPopMatrix();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

// One ticked axis k from start to end.
void ScnDrawAxis(int k, float start, int ticks, const float first[3], const float second[3])
{
    // Runs between the glBegin and glEnd of DrawAxes, so only calls allowed there, such as colour
    // and vertex, may be added, and vertices must come in pairs.
    auto point = [k](float along, float across, int acrossAxis) {
        float p[3] = {0, 0, 0};
        p[k] = along;
        p[acrossAxis] += across;
        glVertex3fv(p);
    };
    // Tick marks need a direction perpendicular to the axis: x for the y axis, and y for the other
    // two.
    const int across = k == 1 ? 0 : 1;
    glColor3fv(first);
    point(start, 0, across);
    point(0, 0, across);
    glColor3fv(second);
    point(0, 0, across);
    // Ticks are 10 units apart and the line runs one step past the last one. From -100 with 21
    // ticks, the last tick is at 100 and the line ends at 110.
    point(start + 10.0f * static_cast<float>(ticks), 0, across);
    for (int t = 0; t < ticks; ++t) {
        glColor3fv(t < ticks / 2 ? first : second);
        const float at = start + 10.0f * static_cast<float>(t);
        point(at, -2.0f, across);
        point(at, 2.0f, across);
    }
}

// One waveform as a line strip across the board: sample k at x = ((k + 1)/n
// - 0.5)·s, y = -d_k·s/scale.
void ScnWaveformStrip(const std::vector<float>& row, int n, float s, float scale)
{
    // A row shorter than n ends early instead of being stretched, as x still divides by n. With n
    // = 4 and s = 20 the samples lie at -5, 0, 5 and 10. A scale of 0 gives a flat line instead of
    // a division by zero.
    const int count = std::min(n, static_cast<int>(row.size()));
    glBegin(GL_LINE_STRIP);
    for (int k = 0; k < count; ++k)
        glVertex2f((static_cast<float>(k + 1) / static_cast<float>(n) - 0.5f) * s,
                   scale != 0.0f ? -row[static_cast<std::size_t>(k)] * s / scale : 0.0f);
    glEnd();
}

// The EEG/MEG boards: a square at every sensor with the zero line, the
// trigger line and the channel's waveforms of both data sets, and its label.
void ScnDrawEegBoards(const SurfaceModel& model)
{
    const float diffuse[4] = {1, 1, 1, 1}, ambient[4] = {0.1f, 0.1f, 0.1f, 1}, specular[4] = {0.8f, 0.8f, 0.8f, 1};
    ScnMaterial(diffuse, ambient, specular, 50.0f);
    // Tracking is switched on here whatever the colour setting says, because the boards are
    // coloured with glColor.
    glColorMaterial(GL_FRONT, GL_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHTING);
    const float s = model.m_fBoardSize;
    const int n = model.m_nEEGPoints;
    // Channels without a stored sensor position are left out.
    const int channels = std::min(model.m_nEEGChannels, static_cast<int>(model.m_afSensorPositions.size()));
    for (int i = 0; i < channels; ++i) {
        const std::size_t row = static_cast<std::size_t>(i);
        const std::array<float, 9>& p = model.m_afSensorPositions[row];
        glPushMatrix();
        glTranslatef(-p[1], -p[2], p[0]);
        glRotatef(0.0f, 1.0f, 0.0f, 0.0f);
        // Boards at positive p[0] are turned half round about y. With the normal along -z, boards
        // on either side then face away from the centre.
        glRotatef(p[0] > 0.0f ? 180.0f : 0.0f, 0.0f, 1.0f, 0.0f);
        glRotatef(0.0f, 0.0f, 0.0f, 1.0f);
        if (model.m_bShowBoards) {
            glColor3f(0.9f, 0.9f, 1.0f);
            // The board faces the side its waveforms are drawn on.
            glNormal3f(0.0f, 0.0f, -1.0f);
            glBegin(GL_QUADS);
            // The square lies at z = 1, behind the lines at 0.1 and the waveforms at 0 as seen
            // from the side it faces, so it does not cover them.
            glVertex3f(-s / 2, -s / 2, 1.0f);
            glVertex3f(s / 2, -s / 2, 1.0f);
            glVertex3f(s / 2, s / 2, 1.0f);
            glVertex3f(-s / 2, s / 2, 1.0f);
            glEnd();
        }
        // Lines and labels are drawn in their plain glColor; lighting comes back at the end of the
        // loop body for the next board.
        glDisable(GL_LIGHTING);
        if (model.m_bShowElectrodeWaveforms && n > 0) {
            glLineWidth(1.5f);
            glColor3f(0.0f, 0.0f, 0.0f);
            glBegin(GL_LINES);
            glVertex3f(-s / 2, 0.0f, 0.1f);
            glVertex3f(s / 2, 0.0f, 0.1f);
            if (model.m_nEEGPrestimulusPoints > 0) {
                // The trigger line is placed on the waveform's time scale: 50 prestimulus points
                // of 200 on a board of size 40 give (0.25 - 0.5) * 40 = -10.
                const float x0 = (static_cast<float>(model.m_nEEGPrestimulusPoints) / static_cast<float>(n) - 0.5f) * s;
                glVertex3f(x0, -s / 2, 0.1f);
                glVertex3f(x0, s / 2, 0.1f);
            }
            glEnd();
            glLineWidth(3.5f);
            glColor3f(0.0f, 0.3f, 0.7f);
            if (row < model.m_afEEGData.size())
                ScnWaveformStrip(model.m_afEEGData[row], n, s, model.m_fEEGScale);
            // The second data set uses the same scale as the first, so the two curves can be
            // compared directly.
            if (model.m_nEEGState == 2 && row < model.m_afEEGData2.size()) {
                glColor3f(0.7f, 0.3f, 0.0f);
                ScnWaveformStrip(model.m_afEEGData2[row], n, s, model.m_fEEGScale);
            }
        }
        if (model.m_bShowChannelLabels) {
            glColor3f(1.0f, 1.0f, 0.0f);
            // The raster position takes over the current colour when it is set, so the yellow must
            // be chosen before this call.
            glRasterPos2f(-s / 2, -s / 4);
            char label[24];
            std::snprintf(label, sizeof label, "ch: %i", i + 1);
            DrawGLText(model.m_nBitmapFontBase, label);
        }
        glEnable(GL_LIGHTING);
        glPopMatrix();
    }
    glLineWidth(1.0f);
    glDisable(GL_LINE_SMOOTH);
    glEnable(GL_LIGHTING);
    const float pointDiffuse[4] = {1, 0.5f, 0.5f, 1}, pointAmbient[4] = {0.1f, 0.05f, 0.05f, 1};
    ScnMaterial(pointDiffuse, pointAmbient, specular, 50.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_SMOOTH);
}

}  // namespace

void LoadGlMatrix(const double m[16])
{
    // Replaces the current matrix instead of multiplying it. OpenGL reads the 16 values column by
    // column, so a translation sits in m[12] to m[14].
    glLoadMatrixd(m);
}

// Call after ScnColorMaterialBySetting: a glColor reaches the lit surface only while colour
// tracking is enabled. Only the diffuse part changes; ambient and specular stay as last set.
void ApplySurfaceColor(const float c[4])
{
    if (g_bSurfModuleColorTracking)
        glColor4fv(c);
    else
        glMaterialfv(GL_FRONT, GL_DIFFUSE, c);
}

void DrawGLText(std::uint32_t base, const std::string& text)
{
    // glGenLists never returns 0 for a successful request, so a base of 0 stands for a font that
    // was not made, and nothing is drawn.
    if (base == 0 || text.empty())
        return;
    // Each byte of the text calls the list base + byte, so 'A' (65) runs list base + 65. The
    // font's lists therefore have to be numbered by character code.
    glListBase(base);
    glCallLists(static_cast<GLsizei>(text.size()), GL_UNSIGNED_BYTE, text.data());
}

void SetViewpoint(SurfaceModel& model)
{
    if (model.m_bTrackball) {
        glPushMatrix();
        glLoadIdentity();
        glTranslatef(model.m_afTranslation[0], 0, 0);
        glTranslatef(0, model.m_afTranslation[1], 0);
        glTranslatef(0, 0, model.m_afTranslation[2]);
        const CMatrix44 r = model.m_Trackball.RotationElements();
        glMultMatrixf(r.m);
        float angles[3];
        // The angles are written back because the lights and the gizmo read m_afRotation, not the
        // trackball. When no angles can be derived, the previous ones stay.
        if (RotationFromTrackball(model.m_Trackball, angles))
            std::copy(angles, angles + 3, model.m_afRotation);
        return;
    }
    glLoadIdentity();
    if (model.m_bRecordPath) {
        // A path frame takes six floats, translation first and then rotation; frame 2 fills
        // elements 12 to 17. The array grows as needed, and recording switches itself off once the
        // frame index reaches the capacity.
        const std::size_t at = static_cast<std::size_t>(model.m_nFrameIndex) * 6;
        if (model.m_pPath.size() < at + 6)
            model.m_pPath.resize(at + 6);
        std::copy(model.m_afTranslation, model.m_afTranslation + 3, model.m_pPath.begin() + static_cast<long>(at));
        std::copy(model.m_afRotation, model.m_afRotation + 3, model.m_pPath.begin() + static_cast<long>(at) + 3);
        ++model.m_nFrameIndex;
        model.m_nPathFrames = model.m_nFrameIndex;
        if (model.m_nFrameIndex >= model.m_nPathCapacity)
            model.m_bRecordPath = 0;
    }
    if (model.m_bPlayPath) {
        const std::size_t at = static_cast<std::size_t>(model.m_nFrameIndex) * 6;
        // Playback does not advance m_nFrameIndex; that is left to other code. An index outside
        // the recorded path keeps the current view.
        if (model.m_nFrameIndex >= 0 && model.m_pPath.size() >= at + 6) {
            std::copy(model.m_pPath.begin() + static_cast<long>(at), model.m_pPath.begin() + static_cast<long>(at) + 3,
                      model.m_afTranslation);
            std::copy(model.m_pPath.begin() + static_cast<long>(at) + 3,
                      model.m_pPath.begin() + static_cast<long>(at) + 6, model.m_afRotation);
        }
    }
    glTranslatef(model.m_afTranslation[0], 0, 0);
    glTranslatef(0, model.m_afTranslation[1], 0);
    glTranslatef(0, 0, model.m_afTranslation[2]);
    // With this order a vertex is turned about z first, then y, then x, and moved last.
    // ScnDrawGizmo undoes exactly this sequence, so both must be changed together.
    glRotatef(model.m_afRotation[0], 1, 0, 0);
    glRotatef(model.m_afRotation[1], 0, 1, 0);
    glRotatef(model.m_afRotation[2], 0, 0, 1);
}

void SetupLights(SurfaceModel& model)
{
    const float ambient[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    const float specular[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    auto diffuseOf = [&model](const float d[3], float out[4]) {
        // In red/green stereo the eye being drawn decides the diffuse colour, pure red or pure
        // green, and the light's own colour is ignored. Ambient and specular stay grey.
        if (model.m_bRedGreenStereo) {
            out[0] = model.m_bStereoRedEye ? 1.0f : 0.0f;
            out[1] = model.m_bStereoRedEye ? 0.0f : 1.0f;
            out[2] = 0.0f;
        } else {
            out[0] = d[0];
            out[1] = d[1];
            out[2] = d[2];
        }
        out[3] = 1.0f;
    };
    auto setLight = [&](GLenum light, const float dir[3], const float d[3]) {
        float position[4];
        LightPosition(dir, model.m_bLightsFollowCamera != 0, model.m_afRotation, position);
        float diffuse[4];
        diffuseOf(d, diffuse);
        glEnable(light);
        glLightfv(light, GL_AMBIENT, ambient);
        // OpenGL transforms the position by the modelview matrix current at this call, so the
        // viewpoint has to be loaded before SetupLights runs.
        glLightfv(light, GL_POSITION, position);
        glLightfv(light, GL_DIFFUSE, diffuse);
        glLightfv(light, GL_SPECULAR, specular);
    };
    if (model.m_bLight1On)
        setLight(GL_LIGHT0, model.m_afLight1Direction, model.m_afLight1Diffuse);
    else
        glDisable(GL_LIGHT0);
    if (model.m_bLight2On) {
        // The second light moves to GL_LIGHT0 when the first is off. The branch above has just
        // disabled GL_LIGHT0, and setLight enables it again with the second light's values.
        if (model.m_bLight1On) {
            setLight(GL_LIGHT1, model.m_afLight2Direction, model.m_afLight2Diffuse);
        } else {
            glDisable(GL_LIGHT1);
            setLight(GL_LIGHT0, model.m_afLight2Direction, model.m_afLight2Diffuse);
        }
    } else {
        glDisable(GL_LIGHT1);
    }
}

void DrawAxes(SurfaceModel& model, float start, float end, int ticks)
{
    // Mode 1 draws axes and gizmo, 2 only the axes, 3 only the gizmo; other values draw nothing.
    const int mode = model.m_nAxesMode;
    if (mode == 1 || mode == 2) {
        if (start > end)
            start = end;
        if (ticks < 0)
            ticks = end - start > 1.0f ? static_cast<int>(end - start) : 0;
        // Each axis has one colour from start to the origin and another beyond it. Mirroring swaps
        // the two only for the third axis, because the OpenGL z axis carries the data's x in
        // ScnDrawTubes.
        float colors[3][2][3] = {{{0, 1, 0}, {0, 0.5f, 0}}, {{0, 0, 1}, {0, 0, 0.5f}}, {{1, 0, 0}, {0.5f, 0, 0}}};
        if (model.m_bMirrored)
            std::swap(colors[2][0], colors[2][1]);
        glBegin(GL_LINES);
        for (int k = 0; k < 3; ++k)
            ScnDrawAxis(k, start, ticks, colors[k][0], colors[k][1]);
        glEnd();
    }
    if (mode == 1 || mode == 3)
        ScnDrawGizmo(model);
}

void DrawPointGlyph(const SurfaceModel& model, float scale)
{
    const PointGlyph& g = model.m_PointGlyph;
    const std::size_t nv = static_cast<std::size_t>(std::max(0, g.nVertices));
    // All six arrays must cover every vertex, since a corner index is checked only against nv; a
    // glyph with a short array is not drawn at all.
    if (g.X.size() < nv || g.Y.size() < nv || g.Z.size() < nv || g.NX.size() < nv || g.NY.size() < nv ||
        g.NZ.size() < nv)
        return;
    const int nt = std::min(g.nTriangles, static_cast<int>(g.Triangles.size() / 3));
    glBegin(GL_TRIANGLES);
    for (int t = 0; t < nt; ++t)
        for (int c = 0; c < 3; ++c) {
            const std::int32_t v = g.Triangles[static_cast<std::size_t>(3 * t + c)];
            if (v < 0 || static_cast<std::size_t>(v) >= nv)
                continue;
            glNormal3f(g.NX[v], g.NY[v], g.NZ[v]);
            // The size is applied to the coordinates and not through glScalef, so the normals keep
            // their length and the lighting stays even.
            glVertex3f(g.X[v] * scale, g.Y[v] * scale, g.Z[v] * scale);
        }
    glEnd();
}

void DrawCylinder(double baseRadius, double topRadius, double height, int slices, int stacks)
{
    if (slices < 1 || stacks < 1)
        return;
    // The slope tilts the normals of a cone: base 2, top 0 and height 2 give 1, so they lean 45
    // degrees towards the top. Equal radii give 0.
    const double slope = height != 0.0 ? (baseRadius - topRadius) / height : 0.0;
    for (int s = 0; s < stacks; ++s) {
        const double z0 = s * height / stacks, z1 = (s + 1) * height / stacks;
        const double r0 = baseRadius + (topRadius - baseRadius) * s / stacks;
        const double r1 = baseRadius + (topRadius - baseRadius) * (s + 1) / stacks;
        glBegin(GL_QUAD_STRIP);
        for (int j = 0; j <= slices; ++j) {
            // The last step reuses angle 0 instead of a full turn, so the seam closes on exactly
            // the same coordinates without a rounding gap.
            const double a = 2.0 * 3.14159265358979323846 * (j == slices ? 0 : j) / slices;
            const double sa = std::sin(a), ca = std::cos(a);
            ScnSetUnitNormal(static_cast<float>(sa), static_cast<float>(ca), static_cast<float>(slope));
            glVertex3d(r0 * sa, r0 * ca, z0);
            glVertex3d(r1 * sa, r1 * ca, z1);
        }
        glEnd();
    }
}

int RenderScene(SurfaceModel& model)
{
    // 1. Per-frame values.
    const int partialStep = PartialDrawingStep(g_strOpenGLPartialDrawing);
    (void)partialStep;
    // Worked out anew in every frame from the settings, and before the axes, points and tubes that
    // read it.
    model.m_bMirrored = MeshMirrorFlag(g_nMeshMirrorPolicy, g_bLeftIsLeft);
    glFrontFace(GL_CW);
    glDisable(GL_TEXTURE_2D);

    // 2. Axes.
    if (model.m_nAxesMode != 0) {
        // Axes and gizmo are coloured with glColor alone, which lighting would override.
        glDisable(GL_LIGHTING);
        // A length of 100 gives 100 / 5 + 1 = 21 ticks, enough to reach from -100 to 100 in steps
        // of 10.
        DrawAxes(model, -model.m_fAxesLength, model.m_fAxesLength, static_cast<int>(model.m_fAxesLength) / 5 + 1);
        glEnable(GL_LIGHTING);
    }
    // 3. Lights; 4. polygon mode, shading, culling.
    SetupLights(model);
    glEnable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(model.m_nPolygonMode));
    glShadeModel(static_cast<GLenum>(model.m_nShadeModel));
    if (model.m_bCullBackFaces) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }

    // 5. The EEG/MEG boards.
    if (model.m_nEEGChannels > 0)
        ScnDrawEegBoards(model);
    // 6. Points and dipoles.
    if (model.m_bDrawPoints && model.m_nDipoles > 0) {
        ScnGlyphState(model);
        if (model.m_nWaveformPoints > 0) {
            // One sample step per drawn frame, shared by all the dipoles, so the playing speed
            // follows the redraw rate. After the last sample it starts again at 0.
            ++model.m_nWaveformSample;
            if (model.m_nWaveformSample >= model.m_nWaveformPoints)
                model.m_nWaveformSample = 0;
        }
        const int n = std::min(model.m_nDipoles, static_cast<int>(model.m_Dipoles.size()));
        for (int i = 0; i < n; ++i) {
            const DipoleRecord& d = model.m_Dipoles[static_cast<std::size_t>(i)];
            int rgb[3] = {d.red, d.green, d.blue};
            // The first three records keep their fixed colours even while waveforms play.
            if (model.m_nWaveformPoints > 0 && i >= 3 && static_cast<std::size_t>(i) < model.m_afDipoleWaveforms.size()) {
                const std::vector<float>& row = model.m_afDipoleWaveforms[static_cast<std::size_t>(i)];
                const std::size_t s = static_cast<std::size_t>(model.m_nWaveformSample);
                // The sample is read as a percentage and its sign is dropped below: a red of 200
                // with the value -50 gives 100. A row too short for the current sample gives
                // black.
                const float v = std::clamp(0.01f * (s < row.size() ? row[s] : 0.0f), -1.0f, 1.0f);
                for (int& c : rgb)
                    c = static_cast<int>(std::fabs(static_cast<float>(c) * v));
            }
            const float color[4] = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f};
            ApplySurfaceColor(color);
            glPushMatrix();
            float z = d.z, oz = d.oz;
            if (model.m_bMirrored) {
                z = -z;
                oz = -oz;
            }
            if (model.m_bPointsArePOIs)
                glTranslatef(-d.y, -z, -d.x);
            else
                glTranslatef(d.x, d.y, z);
            glLineWidth(1.0f);
            DrawPointGlyph(model, d.size);
            // A point without an orientation gets no stick. The length of the orientation vector
            // does not matter: a size of 6 always gives a stick of radius 2 and length 18.
            if (!(d.ox == 0.0f && d.oy == 0.0f && oz == 0.0f)) {
                glPushMatrix();
                ScnRotateZOnto(d.ox, d.oy, oz);
                DrawCylinder(d.size / 3.0, d.size / 3.0, 3.0 * d.size, 20, 10);
                glPopMatrix();
            }
            glPopMatrix();
        }
        ScnEndGlyphState(model);
    }
    // 7. Talairach grid.
    if (model.m_bShowTalairachGrid && !model.m_pGridLines.empty()) {
        ScnGlyphState(model);
        // The records are taken by non-const reference because ScnDrawTubes advances their
        // animation counters. Hidden lines are not drawn, so their animation waits until they are
        // shown.
        for (GridLineRecord& line : model.m_pGridLines)
            if (line.visible)
                ScnDrawTubes(model, line, line.thickness);
        ScnEndGlyphState(model);
    }
    // 8. Fibres.
    if (model.m_bShowFibers) {
        ScnGlyphState(model);
        const int n = std::min(model.m_nFibers, static_cast<int>(model.m_pFibers.size()));
        for (int i = 0; i < n; ++i)
            if (model.m_pFibers[static_cast<std::size_t>(i)].visible)
                ScnDrawTubes(model, model.m_pFibers[static_cast<std::size_t>(i)],
                             model.m_pFibers[static_cast<std::size_t>(i)].thickness);
        ScnEndGlyphState(model);
    }
    // 9. Meshes.
    DrawSurfaceMeshes(model);

    // 10. The product name, or 11. the document's 3D labels.
    glDisable(GL_COLOR_MATERIAL);
    const float nameDiffuse[4] = {0.9f, 0.9f, 0.6f, 1.0f}, nameAmbient[4] = {0.2f, 0.2f, 0.1f, 1.0f},
                nameSpecular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (model.m_nMeshes == 0 && model.m_nEEGChannels == 0) {
        ScnMaterial(nameDiffuse, nameAmbient, nameSpecular, 128.0f);
        glPushMatrix();
        glTranslatef(-240.0f, -10.0f, -10.0f);
        glRotatef(180.0f, 1.0f, 0.0f, 0.0f);
        // The scaling below also changes the normals, so OpenGL has to bring them back to unit
        // length for correct lighting of the letters.
        glEnable(GL_NORMALIZE);
        glScalef(120.0f, 90.0f, 90.0f);
        glEnable(GL_LIGHTING);
        DrawGLText(model.m_nOutlineFontBase, "Gyrolux");
        glDisable(GL_NORMALIZE);
        glPopMatrix();
    } else if (model.m_bHasDocument) {
        ScnMaterial(nameDiffuse, nameAmbient, nameSpecular, 128.0f);
        glLineWidth(3.0f);
        // The centre of the last mesh (none while only boards are shown).
        const int last = std::min(model.m_nMeshes, static_cast<int>(model.m_pMeshes.size())) - 1;
        static const float kScnNoCenter[3] = {0.0f, 0.0f, 0.0f};
        // Labels are stored in absolute coordinates and shifted by this centre. Its elements go
        // with z, y and x in that order, matching the vertices below.
        const float* c = last >= 0 ? model.m_pMeshes[static_cast<std::size_t>(last)].MeshCenter : kScnNoCenter;
        for (const Surface3DLabel& l : model.m_a3DLabels) {
            glBegin(GL_LINES);
            glVertex3f(l.seedZ - c[0], l.seedY - c[1], l.seedX - c[2]);
            glVertex3f(l.zpos - c[0], l.ypos - c[1], l.xpos - c[2]);
            glEnd();
            glPushMatrix();
            glTranslatef(l.zpos - c[0], l.ypos - c[1], l.xpos - c[2]);
            glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
            glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
            glEnable(GL_NORMALIZE);
            glScalef(16.0f, 12.0f, 12.0f);
            DrawGLText(model.m_nOutlineFontBase, l.text);
            glDisable(GL_NORMALIZE);
            glPopMatrix();
        }
        glLineWidth(1.0f);
    }

    // 12. Background picture and slicing planes.
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
    // White diffuse and black ambient keep the material from tinting the textures drawn next.
    glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT, GL_AMBIENT, black);
    glMaterialfv(GL_FRONT, GL_SPECULAR, white);
    // glTexImage2D reads width * height * 3 bytes, so a smaller buffer is refused. A 640 x 480
    // picture needs 921600. The factors are widened first so that the product does not overflow an
    // int.
    if (model.m_pStimulusTexture && model.m_pStimulusTexture->width > 0 && model.m_pStimulusTexture->height > 0 &&
        model.m_pStimulusTexture->rgb.size() >= static_cast<std::size_t>(model.m_pStimulusTexture->width) *
                                                    static_cast<std::size_t>(model.m_pStimulusTexture->height) * 3) {
        const SurfacePicture& p = *model.m_pStimulusTexture;
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The rows are packed without padding. With the default alignment of 4, a picture 5 pixels
        // wide would be read in rows of 16 bytes instead of 15 and come out skewed.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Decal shows the picture's own colours, while modulate multiplies them by the lighting;
        // any other stored mode is treated as modulate.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, p.mode == GL_DECAL ? GL_DECAL : GL_MODULATE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, p.width, p.height, 0, GL_RGB, GL_UNSIGNED_BYTE, p.rgb.data());
        glBegin(GL_QUADS);
        glNormal3f(1, 0, 0);
        // The picture fills a 256 x 256 square in the plane x = -150. Its first row of pixels has
        // texture coordinate 0 and lies at y = 128.
        glTexCoord2f(1, 1), glVertex3f(-150, -128, 128);
        glTexCoord2f(0, 1), glVertex3f(-150, -128, -128);
        glTexCoord2f(0, 0), glVertex3f(-150, 128, -128);
        glTexCoord2f(1, 0), glVertex3f(-150, 128, 128);
        glEnd();
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &texture);
    }
    // The planes are drawn through a callback, skipped when none is set. It runs last, while
    // blending and texturing are still on, so that see-through planes mix with the finished scene.
    if (model.m_drawSlicingPlanes) {
        const int n = std::min(model.m_nMeshes, static_cast<int>(model.m_pMeshes.size()));
        for (int i = 0; i < n; ++i)
            if (model.m_pMeshes[static_cast<std::size_t>(i)].SlicingOn)
                model.m_drawSlicingPlanes(model, model.m_pMeshes[static_cast<std::size_t>(i)]);
    }
    // 13.
    glDisable(GL_BLEND);
    // Returns to the winding and drawing modes the model asks for. Culling stays off and lighting
    // stays on until the next frame sets them again.
    glFrontFace(GL_CW);
    glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(model.m_nPolygonMode));
    glShadeModel(static_cast<GLenum>(model.m_nShadeModel));
    glDisable(GL_TEXTURE_2D);
    return 1;
}
