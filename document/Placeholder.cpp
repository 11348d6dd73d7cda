// Replaced as this subsystem's code arrives.
namespace gy_document_placeholder { int unused = 0; }
