// Writes a small buffer of nested records holding every number form, shows
// its bytes, and walks it back the way a host reads its own vocabulary.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <tslv/tslv.h>
#include <tslv/wire/format.h>

#include "codecs/utf.h"

namespace {

// The demonstration's own vocabulary of record types.
enum : USHORT {
  kNumbers = 1,    // one of every number form
  kShapes = 2,     // twips, a point, a size and a rectangle
  kFolder = 3,     // holds further records
  kLongValue = 4,  // one 32-bit integer
  kNote = 5,       // a text, a date-time and a number read back as a variant
  kBlob = 2000,    // raw bytes; a type above 1023 takes a two-word header
};

// FAILED looks only at the sign, so S_FALSE and other success codes pass. A failure ends the
// process at once with status 1, so code after a checked call can rely on its results.
void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) {
    std::fprintf(stderr, "%s failed: 0x%08X\n", what, static_cast<unsigned>(hr));
    std::exit(1);
  }
}

// The caller receives one reference and must Release it. The factory's own reference is given back
// here, since main ends by asking whether the module still has objects in use.
ISTSLV3* CreateInstance() {
  IClassFactory* factory = nullptr;
  Check(DllGetClassObject(CLSID_TSLV, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        "DllGetClassObject");
  ISTSLV3* tslv = nullptr;
  Check(factory->CreateInstance(nullptr, IID_ISTSLV3, reinterpret_cast<void**>(&tslv)),
        "CreateInstance");
  factory->Release();
  return tslv;
}

// The host's own text as UTF-8 for printing; BSTRs are UTF-16.
std::string Utf8(BSTR text) {
  static_assert(sizeof(OLECHAR) == sizeof(char16_t));
  const auto* source = reinterpret_cast<const char16_t*>(text);
  const UINT units = SysStringLen(text);
  // Three bytes for each UTF-16 unit are enough: a lone unit makes at most 3 bytes, and a
  // surrogate pair makes 4 from two units. The waving hand in the note reserves 6 and fills 4. A
  // null BSTR has length 0 and gives an empty string.
  std::string out(3 * std::size_t{units}, '\0');
  auto* const first = reinterpret_cast<std::uint8_t*>(out.data());
  std::uint8_t* target = first;
  // The converter moves `target` past the last byte it wrote, so its distance from `first` is the
  // length to keep.
  tslv::ConvertUtf16ToUtf8(&source, source + units, &target, first + out.size());
  out.resize(static_cast<std::size_t>(target - first));
  return out;
}

std::string DateText(DATE date) {
  SYSTEMTIME t{};
  if (!VariantTimeToSystemTime(date, &t)) return "(not a date)";
  char text[48];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute, t.wSecond);
  return text;
}

// Saves the records that ReadRecord loads. ReadRecord knows a value only by its place in the
// record, so each save here must match, in form and order, a load in the case of the same record
// type.
void Write(ISTSLV3* t) {
  Check(t->initWrite(), "initWrite");
  t->startRecord(kNumbers, tslv::wire::kDefaultSchema);
  t->saveByte(0xAB);
  t->saveChar('A');
  t->saveSChar(-5);
  t->saveShort(-300);
  t->saveUShort(65000);
  t->saveLong(-70000);
  t->saveULong(4000000000u);
  t->saveDouble(3.14159);
  // 300 is more than 8 bits hold and 100000 more than 16, so both values try the wide side of
  // their compact forms.
  t->save16_8(300);
  t->save32_16(100000);
  t->saveEnum(7);
  t->endRecord();

  t->startRecord(kShapes, 7);
  t->saveTwip(1440);
  t->saveTwipPoint(720, 360);
  t->saveTwipSize(11906, 16838);
  t->saveTwipRect(100, 200, 300, 400);
  t->endRecord();

  // Opens a folder with three children: a long, a second folder holding another long, and a blob.
  // Records close innermost first, so the last endRecord of this group closes the outer folder.
  t->startRecord(kFolder, tslv::wire::kDefaultSchema);
  t->startRecord(kLongValue, tslv::wire::kDefaultSchema);
  t->saveLong(123456);
  t->endRecord();
  t->startRecord(kFolder, tslv::wire::kDefaultSchema);
  t->startRecord(kLongValue, tslv::wire::kDefaultSchema);
  t->saveLong(-1);
  t->endRecord();
  t->endRecord();
  t->startRecord(kBlob, tslv::wire::kDefaultSchema);
  BYTE blob[] = {0xDE, 0xAD, 0xBE, 0xEF};
  t->saveBlock(blob, sizeof blob);
  t->endRecord();
  Check(t->endRecord(), "endRecord");

  t->startRecord(kNote, tslv::wire::kDefaultSchema);
  // OLECHAR is char16_t or wchar_t by system; both hold UTF-16 units.
  const std::u16string note = u"Grüße, Καλημέρα, こんにちは 👋";
  // Copied unit by unit because char16_t and wchar_t are distinct types: a pointer to one does not
  // convert to the other even where both are 16 bits wide.
  const std::vector<OLECHAR> units(note.begin(), note.end());
  BSTR text = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
  Check(t->saveBSTR(text), "saveBSTR");
  SysFreeString(text);
  // The third field is the day of the week; the day of the month is the fourth, 22.
  SYSTEMTIME when{2026, 12, 0, 22, 16, 30, 5, 0};
  DATE date = 0;
  SystemTimeToVariantTime(&when, &date);
  Check(t->saveDateTime(date), "saveDateTime");
  t->saveLong(42);
  Check(t->endRecord(), "endRecord");
}

void PrintHex(const BYTE* bytes, ULONG size) {
  std::printf("%u bytes:\n", static_cast<unsigned>(size));
  for (ULONG i = 0; i < size; ++i) {
    // The line breaks after every sixteenth byte and after the last one: 20 bytes break after i =
    // 15 and i = 19.
    std::printf("%02X%s", bytes[i], (i % 16 == 15 || i + 1 == size) ? "\n" : " ");
  }
}

void Line(int depth, const std::string& text) {
  // The width pads an empty string, so depth 3 puts 6 spaces before the text and depth 0 puts
  // none.
  std::printf("%*s%s\n", depth * 2, "", text.c_str());
}

// Reads one record's values; the header has just been read.
void ReadRecord(ISTSLV3* t, const TSLVHeaderDataTag& hdr, int depth) {
  char text[160];
  std::snprintf(text, sizeof text, "record %u (schema %u, %lu value bytes, %lu header bytes)",
                hdr.recordType, hdr.schema, static_cast<unsigned long>(hdr.byteValueLength),
                static_cast<unsigned long>(hdr.headerLength));
  Line(depth, text);
  VARIANT_BOOL end = VARIANT_FALSE;
  ++depth;
  switch (hdr.recordType) {
    case kNumbers: {
      BYTE b, c;
      CHAR sc;
      SHORT s;
      USHORT us, c8;
      LONG l;
      ULONG ul, c16;
      DOUBLE d;
      INT e;
      t->loadByte(&b, &end);
      t->loadChar(&c, &end);
      t->loadSChar(&sc, &end);
      t->loadShort(&s, &end);
      t->loadUShort(&us, &end);
      t->loadLong(&l, &end);
      t->loadULong(&ul, &end);
      t->loadDouble(&d, &end);
      t->load8_16(&c8, &end);
      t->load16_32(&c16, &end);
      t->loadEnum(&e, &end);
      std::snprintf(text, sizeof text, "byte 0x%02X, char '%c', signed char %d", b, c, sc);
      Line(depth, text);
      std::snprintf(text, sizeof text, "short %d, unsigned short %u", s, us);
      Line(depth, text);
      std::snprintf(text, sizeof text, "long %ld, unsigned long %lu", static_cast<long>(l),
                    static_cast<unsigned long>(ul));
      Line(depth, text);
      std::snprintf(text, sizeof text, "double %g", d);
      Line(depth, text);
      std::snprintf(text, sizeof text, "compact 8/16 %u, compact 16/32 %lu, enum %d", c8,
                    static_cast<unsigned long>(c16), e);
      Line(depth, text);
      break;
    }
    case kShapes: {
      LONG twip, x, y, cx, cy, top, bottom, left, right;
      t->loadTwip(&twip, &end);
      t->loadTwipPoint(&x, &y, &end);
      t->loadTwipSize(&cx, &cy, &end);
      // The results come in the order top, bottom, left, right, which the variables must follow.
      t->loadTwipRect(&top, &bottom, &left, &right, &end);
      std::snprintf(text, sizeof text, "twip %ld, point (%ld, %ld), size %ld x %ld",
                    static_cast<long>(twip), static_cast<long>(x), static_cast<long>(y),
                    static_cast<long>(cx), static_cast<long>(cy));
      Line(depth, text);
      std::snprintf(text, sizeof text, "rectangle top %ld, bottom %ld, left %ld, right %ld",
                    static_cast<long>(top), static_cast<long>(bottom), static_cast<long>(left),
                    static_cast<long>(right));
      Line(depth, text);
      break;
    }
    case kFolder: {
      // Nested records are read in place. The unread count keeps counting
      // the outermost record, so the folder ends when it has gone down by
      // the folder's own length.
      ULONG start = 0, now = 0;
      t->UnreadBytesForCurRec(&start);
      // With 60 bytes unread at the start and a folder of 40 value bytes, children are read until
      // 20 bytes are left. An empty folder reads none, as 0 < 0 is false. The difference is
      // unsigned, so it relies on `now` never exceeding `start`.
      for (now = start; start - now < hdr.byteValueLength; t->UnreadBytesForCurRec(&now)) {
        TSLVHeaderDataTag child{};
        // Headers inside a record come from readHeader, while main's loop takes the outermost ones
        // from loadHeader.
        Check(t->readHeader(&child, &end), "readHeader");
        if (end) break;
        ReadRecord(t, child, depth);
      }
      break;
    }
    case kLongValue: {
      LONG l = 0;
      t->loadLong(&l, &end);
      Line(depth, "long " + std::to_string(l));
      break;
    }
    case kBlob: {
      // One byte more than the block, so that data() points at real storage even when the block is
      // empty.
      std::vector<BYTE> bytes(hdr.byteValueLength + 1);
      t->loadBlock(bytes.data(), hdr.byteValueLength, &end);
      std::string hex = "block";
      char cell[4];
      for (ULONG i = 0; i < hdr.byteValueLength; ++i) {
        std::snprintf(cell, sizeof cell, " %02X", bytes[i]);
        hex += cell;
      }
      Line(depth, hex);
      break;
    }
    case kNote: {
      BSTR text = nullptr;
      DATE date = 0;
      t->loadBSTR(&text, &end);
      t->loadDateTime(&date, &end);
      // The host picks the type of the next value by the variant's tag.
      VARIANT number;
      VariantInit(&number);
      number.vt = VT_I4;
      t->load(&number, &end);
      Line(depth,
           "text \"" + Utf8(text) + "\" (" + std::to_string(SysStringLen(text)) + " UTF-16 units)");
      Line(depth, "date-time " + DateText(date));
      Line(depth, "variant VT_I4 " + std::to_string(number.lVal));
      // The loaded text belongs to the host, which frees it after its last use.
      SysFreeString(text);
      VariantClear(&number);
      break;
    }
    default:
      Line(depth, "(a type this host does not know: skipped)");
  }
}

}  // namespace

// tslv-demo [FILE]: with a file, the buffer is written there too.
int main(int argc, char** argv) {
  ISTSLV3* writer = CreateInstance();
  Write(writer);
  BYTE* buffer = nullptr;
  ULONG size = 0;
  Check(writer->getWriteBuf(&buffer, &size), "getWriteBuf");
  // The buffer is the caller's own from getWriteBuf on, so it outlives the writer and is freed
  // separately with CoTaskMemFree.
  writer->Release();
  PrintHex(buffer, size);
  if (argc > 1) {
    std::FILE* file = std::fopen(argv[1], "wb");
    // fclose is part of the test because buffered bytes may reach the file only then, so a full
    // disk can first show there.
    if (file == nullptr || std::fwrite(buffer, 1, size, file) != size || std::fclose(file) != 0) {
      std::fprintf(stderr, "cannot write %s\n", argv[1]);
      return 1;
    }
  }

  std::printf("\nWalked back:\n");
  ISTSLV3* reader = CreateInstance();
  Check(reader->initRead(buffer, size), "initRead");
  // The walk goes on after this, but nothing below may touch `buffer` again.
  CoTaskMemFree(buffer);
  for (;;) {
    TSLVHeaderDataTag hdr{};
    VARIANT_BOOL end = VARIANT_FALSE;
    // The end of the data is no failure: the call succeeds and sets `end`, which is the loop's
    // only normal way out.
    Check(reader->loadHeader(&hdr, &end), "loadHeader");
    if (end) break;
    ReadRecord(reader, hdr, 0);
  }
  std::printf("end of the data\n");
  reader->Release();
  // Both objects and their factories are released by now, so a reference still held in the module
  // shows as exit status 1.
  return DllCanUnloadNow() == S_OK ? 0 : 1;
}
