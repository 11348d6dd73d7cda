// Replaced as this subsystem's code arrives.
namespace gy_statistics_placeholder { int unused = 0; }
