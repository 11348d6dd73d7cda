// Replaced as this subsystem's code arrives.
namespace gy_resources_placeholder { int unused = 0; }
