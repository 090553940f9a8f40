// The math functions that MinGW-w64 links in statically report domain and
// range errors to this hook, whose toolchain version would make the DLL import
// __setusermatherr from the C runtime. Math errors are never reported by this
// library: the result (NaN or an infinity) is all there is, and errno is
// given back to the caller as it was.
extern "C" void __mingw_raise_matherr(int, const char*, double, double, double) {}
