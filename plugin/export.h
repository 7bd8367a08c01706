// QTP_EXPORT marks the module's five exported functions: C linkage, the
// platform's default C calling convention, and visible outside the library.
// Everything else is hidden (the build sets hidden visibility by default).
// On Windows the module-definition file names the exports and their ordinals,
// so no dllexport is needed there.
#ifndef QTP_EXPORT_H
#define QTP_EXPORT_H

#if defined(_WIN32)
#define QTP_EXPORT extern "C"
#else
#define QTP_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#endif
