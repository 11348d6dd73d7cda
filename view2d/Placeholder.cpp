// Replaced as this subsystem's code arrives.
namespace gy_view2d_placeholder { int unused = 0; }
