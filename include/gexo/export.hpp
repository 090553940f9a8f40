// GX_API marks what libgexocpp exports (the rest of the library is hidden).
#ifndef GEXO_EXPORT_HPP
#define GEXO_EXPORT_HPP

#if defined(__GNUC__) && !defined(_WIN32)
#define GX_API __attribute__((visibility("default")))
#else
#define GX_API
#endif

#endif // GEXO_EXPORT_HPP
