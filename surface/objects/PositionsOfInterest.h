#pragma once
// Positions of interest (.poi), Qt-free: marked points (stimulation or
// recording sites) that the surface window shows as coloured spheres. They
// fill the window's point table, which is then flagged so that the renderer
// places every point at (-y, -z, -x).

#include <string>
#include <vector>

class SurfaceModel;

namespace gy {

struct PoiPoint {
    float x = 0, y = 0, z = 0;
    float size = 0;
    int red = 0, green = 0, blue = 0;
};

// Three header pairs (a key and an integer, a key and a word, a key and the
// point count), then per point a name (dropped), x, y, z, size, red, green,
// blue. Refused with a message for more than 3000 points, a count the text
// cannot hold, or a value that does not parse.
bool ParsePoiText(const std::string& text, const std::string& path, std::vector<PoiPoint>& points,
                  std::string& message);

// Reads the file into the point table (colours clamped to 0..255), drops the
// fitted head frame and flags the table as positions of interest. A refused
// file leaves the table as it was.
bool LoadPositionsOfInterest(SurfaceModel& model, const std::string& path, std::string& message);

}  // namespace gy
