// Conversions between UTF-16 host text and UTF-8 wire text.
//
// Lone surrogates travel both ways as the three bytes their value gives
// (ED A0 80 to ED BF BF), so text with them comes back unit for unit.
// Ill-formed UTF-8 is never repaired: decoding stops in front of it.
//
// A conversion advances both cursors and leaves them at the first source
// element not converted and just past the last target element written. A
// character is converted whole or not at all. No NUL is added.
#ifndef TSLV_CODECS_UTF_H_
#define TSLV_CODECS_UTF_H_

#include <cstddef>
#include <cstdint>

namespace tslv {

enum class ConversionResult : int {
  kOk = 0,               // the whole source was converted
  kSourceExhausted = 1,  // a UTF-8 sequence runs past the source end
  kTargetExhausted = 2,  // the next character does not fit in the target
  kSourceIllegal = 3,    // an ill-formed UTF-8 sequence
};

// Returns kOk or kTargetExhausted only.
ConversionResult ConvertUtf16ToUtf8(const char16_t** source_start, const char16_t* source_end,
                                    std::uint8_t** target_start, std::uint8_t* target_end);

ConversionResult ConvertUtf8ToUtf16(const std::uint8_t** source_start,
                                    const std::uint8_t* source_end, char16_t** target_start,
                                    char16_t* target_end);

// Text known to be well formed (IsKnownWellFormedUtf8) to UTF-16, with no
// test per character: a character at a time, runs of ASCII many a step.
// Writes at most capacity units, and stops short where ill-formed text would
// need more or would run past its end; returns the units written, which
// for well-formed text are all it gives.
std::size_t DecodeWellFormedUtf8(const std::uint8_t* source, std::size_t length, char16_t* target,
                                 std::size_t capacity);

// True when the length bytes at source form one well-formed UTF-8 sequence
// of that length. Sequences for surrogate values (ED A0..BF xx) pass.
bool IsLegalUtf8(const std::uint8_t* source, std::size_t length);

}  // namespace tslv

#endif  // TSLV_CODECS_UTF_H_
