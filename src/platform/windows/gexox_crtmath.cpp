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

// expm1, which msvcrt.dll lacks, from its exp and log: MinGW-w64's own
// reports range errors through the matherr hook as exp does. Kahan's
// formula: with u = exp(x) rounded, (u - 1) * x / log(u) cancels the error
// of u, so the result keeps its relative accuracy near 0 (a few ulps).
#if defined(__i386__)
extern double (*_imp__log)(double);
#else
extern double (*__imp_log)(double);
#endif

double expm1(double x) {
    if (!(x > -0.5 && x < 0.5)) return GEXOX_CRT_IMPORT(exp)(x) - 1.0; // NaN too
    const double u = GEXOX_CRT_IMPORT(exp)(x);
    if (u == 1.0) return x;
    const double um1 = u - 1.0;
    return um1 * x / GEXOX_CRT_IMPORT(log)(u);
}
}
