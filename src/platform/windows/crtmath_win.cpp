// Sine and cosine from the C runtime that ships with Windows (msvcrt.dll).
// MinGW-w64 would otherwise link in its own versions, which compute on the
// x87 unit and reduce large angles inexactly (the sine of 1e300 degrees comes
// out as 0). The import library keeps only the import address slots of these
// two functions, so they are called through those.
extern "C" {

#if defined(__i386__)
extern double (*_imp__sin)(double);
extern double (*_imp__cos)(double);
#define GEXO_CRT_IMPORT(f) _imp__##f
#else
extern double (*__imp_sin)(double);
extern double (*__imp_cos)(double);
#define GEXO_CRT_IMPORT(f) __imp_##f
#endif

double sin(double x) {
    return GEXO_CRT_IMPORT(sin)(x);
}

double cos(double x) {
    return GEXO_CRT_IMPORT(cos)(x);
}
}
