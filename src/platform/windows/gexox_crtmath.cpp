// The exponential from the C runtime that ships with Windows (msvcrt.dll),
// as crtmath_win.cpp does for sine and cosine. MinGW-w64's own exp computes
// on the x87 unit and reports range errors through a matherr hook, which
// would import __setusermatherr for nothing; the inverse needs exp only near
// the poles.
extern "C" {

#if defined(__i386__)
extern double (*_imp__exp)(double);
#define GEXOX_CRT_IMPORT(f) _imp__##f
#else
extern double (*__imp_exp)(double);
#define GEXOX_CRT_IMPORT(f) __imp_##f
#endif

double exp(double x) {
    return GEXOX_CRT_IMPORT(exp)(x);
}
}
