// What the module offers a host. On ELF systems the module is built with
// every symbol hidden, and only the declarations marked here are seen from
// outside it; on Windows its .def file names the four exports, and a host
// takes the identifiers from libtslv_uuid.a.
#ifndef TSLV_EXPORT_H_
#define TSLV_EXPORT_H_

#if defined(_WIN32)
#define TSLV_EXPORT
#else
#define TSLV_EXPORT __attribute__((visibility("default")))
#endif

#endif  // TSLV_EXPORT_H_
