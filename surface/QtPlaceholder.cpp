// Replaced as this subsystem's code arrives.
namespace gy_surface_qt_placeholder { int unused = 0; }
