// The plain loops every benchmark measures against: straight code over bytes
// in memory, with no checks beyond what the data needs and no calls.
#ifndef TSLV_BENCH_PLAIN_LOOPS_H_
#define TSLV_BENCH_PLAIN_LOOPS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plain {

// One well-formed UTF-8 character at in[i] to UTF-16; moves both on.
inline void Utf8CharacterToUtf16(const std::uint8_t* in, std::size_t& i, char16_t*& out) {
  const std::uint8_t b = in[i];
  char32_t c;
  if (b < 0x80) {
    c = b;
    i += 1;
  } else if (b < 0xE0) {
    c = ((b & 0x1Fu) << 6) | (in[i + 1] & 0x3Fu);
    i += 2;
  } else if (b < 0xF0) {
    c = ((b & 0x0Fu) << 12) | ((in[i + 1] & 0x3Fu) << 6) | (in[i + 2] & 0x3Fu);
    i += 3;
  } else {
    c = ((b & 0x07u) << 18) | ((in[i + 1] & 0x3Fu) << 12) | ((in[i + 2] & 0x3Fu) << 6) |
        (in[i + 3] & 0x3Fu);
    i += 4;
  }
  if (c >= 0x10000) {
    c -= 0x10000;
    *out++ = static_cast<char16_t>(0xD800 + (c >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  } else {
    *out++ = static_cast<char16_t>(c);
  }
}

// One UTF-16 character (a unit, or a well-formed pair) at in[i] to UTF-8.
inline void Utf16CharacterToUtf8(const char16_t* in, std::size_t n, std::size_t& i,
                                 std::uint8_t*& out) {
  char32_t c = in[i++];
  if (c >= 0xD800 && c <= 0xDBFF && i < n) c = 0x10000 + ((c - 0xD800) << 10) + (in[i++] - 0xDC00);
  if (c < 0x80) {
    *out++ = static_cast<std::uint8_t>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<std::uint8_t>(0xC0 | (c >> 6));
    *out++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<std::uint8_t>(0xE0 | (c >> 12));
    *out++ = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<std::uint8_t>(0xF0 | (c >> 18));
    *out++ = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
  }
}

// Well-formed UTF-8 to UTF-16, one character a step. Returns the units written.
inline std::size_t Utf8ToUtf16(const std::uint8_t* in, std::size_t n, char16_t* out) {
  char16_t* const start = out;
  for (std::size_t i = 0; i < n;) Utf8CharacterToUtf16(in, i, out);
  return static_cast<std::size_t>(out - start);
}

// The same, moving 16 bytes a step while they are all ASCII.
inline std::size_t Utf8ToUtf16Wide(const std::uint8_t* in, std::size_t n, char16_t* out) {
  char16_t* const start = out;
  for (std::size_t i = 0; i < n;) {
    if (n - i >= 16) {
      std::uint64_t a, b;
      std::memcpy(&a, in + i, 8);
      std::memcpy(&b, in + i + 8, 8);
      if (((a | b) & 0x8080808080808080u) == 0) {
        for (int k = 0; k < 16; ++k) out[k] = in[i + k];
        out += 16;
        i += 16;
        continue;
      }
    }
    Utf8CharacterToUtf16(in, i, out);
  }
  return static_cast<std::size_t>(out - start);
}

// UTF-16 (well-formed pairs) to UTF-8, one character a step. Returns the
// bytes written.
inline std::size_t Utf16ToUtf8(const char16_t* in, std::size_t n, std::uint8_t* out) {
  std::uint8_t* const start = out;
  for (std::size_t i = 0; i < n;) Utf16CharacterToUtf8(in, n, i, out);
  return static_cast<std::size_t>(out - start);
}

// The same, moving 16 units a step while they are all ASCII.
inline std::size_t Utf16ToUtf8Wide(const char16_t* in, std::size_t n, std::uint8_t* out) {
  std::uint8_t* const start = out;
  for (std::size_t i = 0; i < n;) {
    if (n - i >= 16) {
      std::uint64_t w[4];
      std::memcpy(w, in + i, 32);
      if (((w[0] | w[1] | w[2] | w[3]) & 0xFF80FF80FF80FF80u) == 0) {
        for (int k = 0; k < 16; ++k) out[k] = static_cast<std::uint8_t>(in[i + k]);
        out += 16;
        i += 16;
        continue;
      }
    }
    Utf16CharacterToUtf8(in, n, i, out);
  }
  return static_cast<std::size_t>(out - start);
}

}  // namespace plain

#endif  // TSLV_BENCH_PLAIN_LOOPS_H_
