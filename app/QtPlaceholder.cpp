// Replaced as the shell's code arrives.
namespace gy_app_qt_placeholder { int unused = 0; }
