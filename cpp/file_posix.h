// The POSIX input behind InputFile::open and standard_input(), over a
// descriptor already open; the tests reach it to choose the reading path.
#ifndef TSLV_CPP_FILE_POSIX_H_
#define TSLV_CPP_FILE_POSIX_H_

#include <memory>
#include <string>

#include <tslv/cpp/detail/file.hpp>

namespace tslv::detail {

// The data of `fd` from where it stands, mapped if `may_map` and it is a
// regular file the system maps, else read; `fd` is closed with the input
// where `owned` (also when this throws). `name` is for messages.
std::unique_ptr<InputFile> OpenDescriptor(int fd, bool owned, std::string name,
                                          bool may_map = true);

}  // namespace tslv::detail

#endif  // TSLV_CPP_FILE_POSIX_H_
