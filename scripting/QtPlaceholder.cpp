// Replaced as this subsystem's code arrives.
namespace gy_scripting_qt_placeholder { int unused = 0; }
