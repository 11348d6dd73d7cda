// Replaced as this subsystem's code arrives.
namespace gy_volume_qt_placeholder { int unused = 0; }
