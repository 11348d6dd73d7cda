// Replaced as this subsystem's code arrives.
namespace gy_preprocessing_qt_placeholder { int unused = 0; }
