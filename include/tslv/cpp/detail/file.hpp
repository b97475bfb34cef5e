// The files under the layer's readers and writers: an input mapped whole
// where the system can map it, else read in pieces (pipes, terminals,
// special files); an output written as it comes. The system calls live in
// the layer's compiled library (tslv::cpp), so this header names none.
// Failures are tslv::Error (<tslv/cpp/error.hpp>) with Fault::failure, the
// system's error as the platform's code, and its own words for it.
#ifndef TSLV_CPP_DETAIL_FILE_HPP_
#define TSLV_CPP_DETAIL_FILE_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace tslv::detail {

class InputFile {
 public:
  // The file at `path`, for reading: "cannot read <path>: <reason>" where
  // it cannot be opened (a missing file, a folder, no permission).
  static std::unique_ptr<InputFile> open(const std::filesystem::path& path);
  // The process's standard input, from where it stands; it stays open.
  static std::unique_ptr<InputFile> standard_input();

  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  virtual ~InputFile();

  // The whole file where it could be mapped (a regular file; an empty one
  // too, with an empty mapping); else false and an empty span.
  virtual bool mapped() const noexcept = 0;
  virtual std::span<const std::uint8_t> mapping() const noexcept = 0;

  // Reads up to `n` bytes (n > 0) into `to` from where reading stands;
  // 0 only at the end of the data. Only for an input that is not mapped.
  virtual std::size_t read(std::uint8_t* to, std::size_t n) = 0;
  // Steps over `n` bytes, by seeking where the input can, else by reading
  // them; the bytes stepped over, fewer only at the end. Only for an input
  // that is not mapped.
  virtual std::uint64_t skip(std::uint64_t n) = 0;

 protected:
  InputFile() = default;
};

class OutputFile {
 public:
  // Creates the file at `path`, or empties it: "cannot write <path>:
  // <reason>" where it cannot.
  static std::unique_ptr<OutputFile> open(const std::filesystem::path& path);

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Closes the file, without a word of any failure, unless close() did.
  virtual ~OutputFile();

  // Writes all `n` bytes, or throws.
  virtual void write(const std::uint8_t* bytes, std::size_t n) = 0;
  // Closes the file, reporting what the system reports; once only, and
  // no write after it.
  virtual void close() = 0;

 protected:
  OutputFile() = default;
};

}  // namespace tslv::detail

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_DETAIL_FILE_HPP_
