// What the tests know of the memory streams the system provides.
#ifndef TSLV_TESTS_SYSTEM_STREAM_H_
#define TSLV_TESTS_SYSTEM_STREAM_H_

#include <tslv/tslv.h>

#include "under_wine.h"

// Wine's memory stream breaks the documented behaviour of Read after a Seek
// past its end: ISequentialStream::Read delivers fewer bytes than asked, none
// at all, once the end of the stream is reached, where Wine's copies bytes
// from beyond the block. The component never moves past the end of the data
// on its own; only a host's seek past the end, and the byte a string count
// of 1 steps over at the end, put the stream there, and the tests that then
// read only hold where the system behaves as documented.
// True where a memory stream delivers nothing past its end, as documented.
inline bool SystemStreamsEndAsDocumented() { return !RunningUnderWine(); }

#define TSLV_SKIP_UNLESS_STREAMS_END_AS_DOCUMENTED()                                 \
  do {                                                                               \
    if (!SystemStreamsEndAsDocumented()) GTEST_SKIP() << "Wine's Read past the end"; \
  } while (false)

#endif  // TSLV_TESTS_SYSTEM_STREAM_H_
