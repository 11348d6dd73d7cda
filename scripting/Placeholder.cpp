// Replaced as this subsystem's code arrives.
namespace gy_scripting_placeholder { int unused = 0; }
