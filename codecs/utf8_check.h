// The test of a UTF-8 text's form that the one pass of MeasureUtf8 makes
// where the processor has AVX2: 32 bytes a step, told well formed as
// IsLegalUtf8 takes sequences, one after the other (the sequences for
// surrogate values, ED A0..BF xx, pass). Built only into the file compiled
// for AVX2; internal linkage for the reason utf8_measure.h gives.
#ifndef TSLV_CODECS_UTF8_CHECK_H_
#define TSLV_CODECS_UTF8_CHECK_H_

#include <immintrin.h>

namespace tslv {
namespace {

// Every fault of a byte shows in the pair it makes with the byte before it,
// told apart by three nibbles: the high and low nibble of the byte before,
// the high nibble of the byte. Each table gives, for its nibble, the faults
// that nibble allows; a fault is present where all three allow it. Bits:
constexpr unsigned char kTooShort = 1 << 0;      // a lead byte, then no continuation byte
constexpr unsigned char kTooLong = 1 << 1;       // ASCII, then a continuation byte
constexpr unsigned char kOverlong3 = 1 << 2;     // E0 80..9F
constexpr unsigned char kTooLarge = 1 << 3;      // F4..FF 90..BF
constexpr unsigned char kOverlong2 = 1 << 4;     // C0 or C1, then a continuation byte
constexpr unsigned char kTooLarge1000 = 1 << 5;  // F5..FF 80..8F
constexpr unsigned char kOverlong4 = 1 << 6;     // F0 80..8F
// Two continuation bytes in a row: a fault unless a lead byte two or three
// back asks for them, which is tested apart.
constexpr unsigned char kTwoConts = 1 << 7;

constexpr unsigned char kAnyLow = kTooShort | kTooLong | kTwoConts;

// A table of 16 entries, in each half of a vector, for a look-up by nibble.
inline __m256i Table(const unsigned char (&t)[16]) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}

inline __m256i HighNibbles(__m256i v) {
  return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

class FormChecker {
 public:
  FormChecker()
      : before_high_(Table(kBeforeHigh)),
        before_low_(Table(kBeforeLow)),
        high_(Table(kHigh)),
        unfinished_(_mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                     -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                     static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1),
                                     static_cast<char>(0xC0 - 1))) {}

  // The next 32 bytes.
  void Step(__m256i bytes) {
    if (_mm256_movemask_epi8(bytes) == 0) {
      // All ASCII: the only fault can be a sequence left unfinished before.
      faults_ = _mm256_or_si256(faults_, Unfinished());
    } else {
      // The previous step's second half and this step's first: the bytes
      // 1 to 3 back of each lane's first bytes.
      const __m256i seam = _mm256_permute2x128_si256(previous_, bytes, 0x21);
      const __m256i before1 = _mm256_alignr_epi8(bytes, seam, 15);
      const __m256i pair_faults = _mm256_and_si256(
          _mm256_and_si256(
              _mm256_shuffle_epi8(before_high_, HighNibbles(before1)),
              _mm256_shuffle_epi8(before_low_, _mm256_and_si256(before1, _mm256_set1_epi8(0x0F)))),
          _mm256_shuffle_epi8(high_, HighNibbles(bytes)));
      // Continuation bytes that a lead byte two or three back asks for.
      const __m256i before2 = _mm256_alignr_epi8(bytes, seam, 14);
      const __m256i before3 = _mm256_alignr_epi8(bytes, seam, 13);
      const __m256i asked =
          _mm256_or_si256(_mm256_subs_epu8(before2, _mm256_set1_epi8(static_cast<char>(0xE0 - 1))),
                          _mm256_subs_epu8(before3, _mm256_set1_epi8(static_cast<char>(0xF0 - 1))));
      const __m256i asked_mark = _mm256_and_si256(_mm256_cmpgt_epi8(asked, _mm256_setzero_si256()),
                                                  _mm256_set1_epi8(static_cast<char>(kTwoConts)));
      faults_ = _mm256_or_si256(faults_, _mm256_xor_si256(pair_faults, asked_mark));
    }
    previous_ = bytes;
  }

  // After the last bytes: no sequence may be left unfinished.
  bool Finish() {
    faults_ = _mm256_or_si256(faults_, Unfinished());
    return _mm256_testz_si256(faults_, faults_) != 0;
  }

 private:
  static constexpr unsigned char kBeforeHigh[16] = {
      kTooLong,
      kTooLong,
      kTooLong,
      kTooLong,
      kTooLong,
      kTooLong,
      kTooLong,
      kTooLong,  // 0..7
      kTwoConts,
      kTwoConts,
      kTwoConts,
      kTwoConts,                                           // 8..B
      kTooShort | kOverlong2,                              // C
      kTooShort,                                           // D
      kTooShort | kOverlong3,                              // E
      kTooShort | kTooLarge | kTooLarge1000 | kOverlong4,  // F
  };
  static constexpr unsigned char kBeforeLow[16] = {
      kAnyLow | kOverlong2 | kOverlong3 | kOverlong4,  // 0: C0 E0 F0
      kAnyLow | kOverlong2,                            // 1: C1
      kAnyLow,
      kAnyLow,
      kAnyLow | kTooLarge,  // 4: F4
      kAnyLow | kTooLarge | kTooLarge1000,
      kAnyLow | kTooLarge | kTooLarge1000,
      kAnyLow | kTooLarge | kTooLarge1000,
      kAnyLow | kTooLarge | kTooLarge1000,
      kAnyLow | kTooLarge | kTooLarge1000,
      kAnyLow | kTooLarge | kTooLarge1000,
      kAnyLow | kTooLarge | kTooLarge1000,
      kAnyLow | kTooLarge | kTooLarge1000,
      kAnyLow | kTooLarge | kTooLarge1000,
      kAnyLow | kTooLarge | kTooLarge1000,
      kAnyLow | kTooLarge | kTooLarge1000,
  };
  static constexpr unsigned char kHigh[16] = {
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooLong | kTwoConts | kOverlong2 | kOverlong3 | kTooLarge1000 | kOverlong4,  // 8
      kTooLong | kTwoConts | kOverlong2 | kOverlong3 | kTooLarge,                   // 9
      kTooLong | kTwoConts | kOverlong2 | kTooLarge,                                // A
      kTooLong | kTwoConts | kOverlong2 | kTooLarge,                                // B
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,  // C..F
  };

  // Lead bytes among the last three of the previous step that ask for more
  // bytes than the step held.
  __m256i Unfinished() const { return _mm256_subs_epu8(previous_, unfinished_); }

  __m256i before_high_;
  __m256i before_low_;
  __m256i high_;
  __m256i unfinished_;
  __m256i previous_ = _mm256_setzero_si256();
  __m256i faults_ = _mm256_setzero_si256();
};

}  // namespace
}  // namespace tslv

#endif  // TSLV_CODECS_UTF8_CHECK_H_
