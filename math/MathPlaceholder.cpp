// Replaced as the numerical routines arrive.
namespace gy_math_placeholder { int unused = 0; }
