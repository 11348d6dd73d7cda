// Replaced as this subsystem's code arrives.
namespace gy_resources_qt_placeholder { int unused = 0; }
