// Replaced as this subsystem's code arrives.
namespace gy_document_qt_placeholder { int unused = 0; }
