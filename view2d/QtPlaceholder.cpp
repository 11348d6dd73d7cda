// Replaced as this subsystem's code arrives.
namespace gy_view2d_qt_placeholder { int unused = 0; }
