// Any bytes are safe to read: every load, in any order, over random data
// succeeds (a string the data cuts short fails with E_FAIL), and nothing is
// read or freed out of place, which the sanitizer builds watch.
#include <algorithm>
#include <random>

#include "component_fixture.h"

namespace {

class RandomInputTest : public ComponentTest {
 protected:
  // One load, or a move, of a kind picked by `which`.
  void LoadOne(unsigned which) {
    VARIANT_BOOL end = VARIANT_FALSE;
    switch (which % 12) {
      case 0: {
        TSLVHeaderDataTag hdr{};
        ASSERT_TRUE(SUCCEEDED(tslv_->loadHeader(&hdr, &end)));
        break;
      }
      case 1: {
        TSLVHeaderDataTag hdr{};
        ASSERT_TRUE(SUCCEEDED(tslv_->readHeader(&hdr, &end)));
        break;
      }
      case 2: {
        LONG value;
        ASSERT_EQ(S_OK, tslv_->loadLong(&value, &end));
        break;
      }
      case 3: {
        DOUBLE value;
        ASSERT_TRUE(SUCCEEDED(tslv_->loadDouble(&value, &end)));
        break;
      }
      case 4: {
        LONG top, bottom, left, right;
        ASSERT_EQ(S_OK, tslv_->loadTwipRect(&top, &bottom, &left, &right, &end));
        break;
      }
      case 5: {
        INT value;
        ASSERT_EQ(S_OK, tslv_->loadEnum(&value, &end));
        break;
      }
      case 6: {
        BSTR text = nullptr;
        HRESULT hr = tslv_->loadBSTR(&text, &end);
        ASSERT_TRUE(hr == S_OK || hr == E_FAIL) << hr;
        SysFreeString(text);
        break;
      }
      case 7: {
        DATE date;
        ASSERT_EQ(S_OK, tslv_->loadDateTime(&date, &end));
        break;
      }
      case 8: {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = nullptr;  // a failed load leaves it as it was
        HRESULT hr = tslv_->load(&v, &end);
        ASSERT_TRUE(hr == S_OK || hr == E_FAIL) << hr;
        VariantClear(&v);
        break;
      }
      case 9: {
        BYTE block[40];
        ASSERT_EQ(S_OK, tslv_->loadBlock(block, which % 40 + 1, &end));
        break;
      }
      case 10: {
        DATE time;
        ASSERT_EQ(S_OK, tslv_->loadTime(&time, &end));
        break;
      }
      default: {
        // Back a little, or on, past the end too.
        tslv_->seek(static_cast<LONG>(which % 7) - 3);
        break;
      }
    }
  }
};

TEST_F(RandomInputTest, EveryLoadIsSafeOnAnyBytes) {
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::vector<BYTE> bytes(random() % 96);
    for (BYTE& b : bytes) b = static_cast<BYTE>(random());
    // Short strings of text and zeros now and then, so that strings end.
    if (!bytes.empty() && random() % 2) bytes[random() % bytes.size()] = 0;
    Open(bytes);
    if (random() % 2) {
      // Strings in the length-prefixed form from here on.
      std::vector<BYTE> flagged = {0x10, 0x01};
      flagged.insert(flagged.end(), bytes.begin(), bytes.end());
      Open(flagged);
      TSLVHeaderDataTag hdr{};
      ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
    }
    for (int step = 0; step < 24; ++step) {
      LoadOne(static_cast<unsigned>(random()));
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
