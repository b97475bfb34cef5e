// CSSTSLV: the component object. One instance walks one stream of records,
// reading values at the main stream's position and writing values into the
// body of the innermost open record.
#ifndef TSLV_COMPONENT_CSSTSLV_H_
#define TSLV_COMPONENT_CSSTSLV_H_

#include <cstdint>
#include <vector>

#include <tslv/tslv.h>
#include <tslv/wire/header.h>

#include "component/main_stream.h"
#include "component/record_writer.h"
#include "server/com_coclass.h"
#include "server/com_object_root.h"
#include "server/com_ptr.h"

class CSSTSLV : public CComObjectRootEx<CComMultiThreadModel>,
                public CComCoClass<CSSTSLV, &CLSID_TSLV>,
                public ISupportErrorInfo,
                public ISTSLV3 {
 public:
  using RecordContext = tslv::RecordContext;

  // A header without a schema field stands for this schema.
  static constexpr USHORT kDefaultSchema = tslv::wire::kDefaultSchema;
  static constexpr std::size_t kMaxRecordStackGrowth = tslv::RecordWriter::kMaxRecordStackGrowth;
  static constexpr std::size_t kBodiesKeptAtMost = tslv::RecordWriter::kBodiesKeptAtMost;

  CSSTSLV();
  CSSTSLV(const CSSTSLV&) = delete;
  CSSTSLV& operator=(const CSSTSLV&) = delete;

  // The class's registration function, as its class-table entry holds it.
  static HRESULT UpdateRegistry(BOOL bRegister);

  static const _ATL_INTMAP_ENTRY* _GetEntries();
  HRESULT _InternalQueryInterface(REFIID riid, void** ppvObject) {
    return AtlInternalQueryInterface(this, _GetEntries(), riid, ppvObject);
  }

  // Drops what the object holds: the record contexts with their bodies, then
  // the main stream. The wrappers call it from their own destructors, while
  // calls on the object still reach the wrapper and its guarded count, so
  // that a stream calling back into the object as it goes meets no
  // half-destroyed object.
  void FinalRelease();

  // ISupportErrorInfo
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

  // Writing a header and a record onto a stream: a host's, for top-level
  // records after init.
  virtual HRESULT writeULong(ULONG value, ISequentialStream* target);
  virtual HRESULT writeUShort(USHORT value, ISequentialStream* target);
  virtual HRESULT writeByte(BYTE value, ISequentialStream* target);
  virtual HRESULT writeRecord(RecordContext context, IStream* target);

  // ISTSLV. Methods built on others call them directly (CSSTSLV::loadTwip),
  // never through the interface: the result is the same, without a virtual
  // call on the way.
  HRESULT STDMETHODCALLTYPE UnreadBytesForCurRec(ULONG* pVal) override;
  HRESULT STDMETHODCALLTYPE loadHeader(TSLVHeaderDataTag* hdr, VARIANT_BOOL* vbIsEnd) override;
  HRESULT STDMETHODCALLTYPE startRecord(USHORT recordType_, USHORT schema) override;
  HRESULT STDMETHODCALLTYPE endRecord() override;
  HRESULT STDMETHODCALLTYPE Size(ULONG* pVal) override;
  HRESULT STDMETHODCALLTYPE initRead(BYTE* bStream, ULONG ulLength) override;
  HRESULT STDMETHODCALLTYPE close() override;
  HRESULT STDMETHODCALLTYPE reset() override;
  HRESULT STDMETHODCALLTYPE seek(LONG byteLength) override;
  HRESULT STDMETHODCALLTYPE loadBlock(BYTE* buffer, ULONG blockSize,
                                      VARIANT_BOOL* vbIsEnd) override;
  HRESULT STDMETHODCALLTYPE load(VARIANT* vtParam, VARIANT_BOOL* vbIsEnd) override;
  HRESULT STDMETHODCALLTYPE loadDateTime(DATE* date, VARIANT_BOOL* vbIsEnd) override;
  HRESULT STDMETHODCALLTYPE loadTime(DATE* date, VARIANT_BOOL* vbIsEnd) override;
  HRESULT STDMETHODCALLTYPE loadTwip(LONG* td, VARIANT_BOOL* vbIsEnd) override;
  HRESULT STDMETHODCALLTYPE loadTwipPoint(LONG* tpx, LONG* tpy, VARIANT_BOOL* vbIsEnd) override;
  HRESULT STDMETHODCALLTYPE loadTwipRect(LONG* trTop, LONG* trBottom, LONG* trLeft, LONG* trRight,
                                         VARIANT_BOOL* vbIsEnd) override;
  HRESULT STDMETHODCALLTYPE loadTwipSize(LONG* tscx, LONG* tscy, VARIANT_BOOL* vbIsEnd) override;
  HRESULT STDMETHODCALLTYPE loadEnum(INT* e, VARIANT_BOOL* vbIsEnd) override;
  HRESULT STDMETHODCALLTYPE loadDouble(DOUBLE* aVal, VARIANT_BOOL* vbIsEnd) override;
  HRESULT STDMETHODCALLTYPE loadFloat(FLOAT* aVal, VARIANT_BOOL* vbIsEnd) override;
  HRESULT STDMETHODCALLTYPE loadBSTR(BSTR* aVal, VARIANT_BOOL* vbIsEnd) override;
  HRESULT STDMETHODCALLTYPE loadByte(BYTE* aVal, VARIANT_BOOL* vbIsEnd) override;
  HRESULT STDMETHODCALLTYPE loadLong(LONG* aVal, VARIANT_BOOL* vbIsEnd) override;
  HRESULT STDMETHODCALLTYPE loadULong(ULONG* aVal, VARIANT_BOOL* vbIsEnd) override;
  HRESULT STDMETHODCALLTYPE loadShort(SHORT* aVal, VARIANT_BOOL* vbIsEnd) override;
  HRESULT STDMETHODCALLTYPE loadUShort(USHORT* aVal, VARIANT_BOOL* vbIsEnd) override;
  HRESULT STDMETHODCALLTYPE loadDate(DATE* date, VARIANT_BOOL* isEnd) override;
  HRESULT STDMETHODCALLTYPE loadChar(BYTE* aVal, VARIANT_BOOL* isEnd) override;
  HRESULT STDMETHODCALLTYPE loadSChar(CHAR* aVal, VARIANT_BOOL* isEnd) override;
  HRESULT STDMETHODCALLTYPE load8_16(USHORT* aVal, VARIANT_BOOL* isEnd) override;
  HRESULT STDMETHODCALLTYPE load16_32(ULONG* aVal, VARIANT_BOOL* isEnd) override;
  HRESULT STDMETHODCALLTYPE save16_8(SHORT aVal) override;
  HRESULT STDMETHODCALLTYPE save32_16(LONG aVal) override;
  HRESULT STDMETHODCALLTYPE initWrite() override;
  HRESULT STDMETHODCALLTYPE saveByte(BYTE aVal) override;
  HRESULT STDMETHODCALLTYPE saveBlock(BYTE* aBuf, ULONG ulLength) override;
  HRESULT STDMETHODCALLTYPE saveChar(BYTE aVal) override;
  HRESULT STDMETHODCALLTYPE saveSChar(CHAR aVal) override;
  HRESULT STDMETHODCALLTYPE saveDouble(DOUBLE aVal) override;
  HRESULT STDMETHODCALLTYPE saveShort(SHORT aVal) override;
  HRESULT STDMETHODCALLTYPE saveUShort(USHORT aVal) override;
  HRESULT STDMETHODCALLTYPE saveLong(LONG aVal) override;
  HRESULT STDMETHODCALLTYPE saveULong(ULONG aVal) override;
  HRESULT STDMETHODCALLTYPE saveEnum(INT aVal) override;
  HRESULT STDMETHODCALLTYPE saveBSTR(BSTR aVal) override;
  HRESULT STDMETHODCALLTYPE saveDate(DATE aDate) override;
  HRESULT STDMETHODCALLTYPE saveTime(DATE aDate) override;
  HRESULT STDMETHODCALLTYPE saveDateTime(DATE aDate) override;
  HRESULT STDMETHODCALLTYPE saveTwip(LONG aVal) override;
  HRESULT STDMETHODCALLTYPE saveTwipSize(LONG tscx, LONG tscy) override;
  HRESULT STDMETHODCALLTYPE saveTwipPoint(LONG tpx, LONG tpy) override;
  HRESULT STDMETHODCALLTYPE saveTwipRect(LONG trTop, LONG trBottom, LONG trLeft,
                                         LONG trRight) override;
  HRESULT STDMETHODCALLTYPE init(IStream* pStream) override;
  HRESULT STDMETHODCALLTYPE getWriteBuf(BYTE** pBuf, ULONG* pcActual) override;

  // ISTSLV2
  HRESULT STDMETHODCALLTYPE initRead2(BYTE* bStream, ULONG ulLength) override;
  HRESULT STDMETHODCALLTYPE readHeader(TSLVHeaderDataTag* hdr, VARIANT_BOOL* vbIsEnd) override;

  // ISTSLV3
  HRESULT STDMETHODCALLTYPE loadString(ISequentialStream* pStream, VARIANT_BOOL* vbIsEnd) override;

 protected:
  ~CSSTSLV() = default;

 private:
  friend class CSSTSLVTestPeer;

  // The fixed-width load shared by every integer width and the double.
  template <typename T>
  HRESULT LoadFixed(T* value, VARIANT_BOOL* end);
  // Its way through the stream, apart so that the way through memory stays short.
  template <typename T>
  [[gnu::noinline]] HRESULT LoadFixedFromStream(T* value, VARIANT_BOOL* end);
  // One part of a load of several parts, read by load(flag). Each part's own
  // read clears the end flag it is given, so it is given one of its own: once
  // a part came up short, the caller's flag stays set for the rest of the call.
  template <typename Load>
  static HRESULT LoadPart(Load load, VARIANT_BOOL* end) {
    VARIANT_BOOL part_end = VARIANT_FALSE;
    const HRESULT hr = load(&part_end);
    if (part_end != VARIANT_FALSE) *end = VARIANT_TRUE;
    return hr;
  }
  // Writes bytes to a target in one call, with the same results.
  static HRESULT WriteWhole(ISequentialStream* target, const BYTE* bytes, ULONG n);
  HRESULT StartReading();
  // The top-level record goes into the main stream: a host's with the
  // calls of writeRecord; the component's own takes it held, or, where it
  // cannot, in one Write.
  [[gnu::noinline]] HRESULT EndTopLevelRecord();
  HRESULT WriteToOwnStream(IStream* target);

  // The main stream and the unread count, and the window over the
  // component's own memory; the writer, destroyed first, with the records
  // being built and those the main stream has yet to take.
  tslv::MainStream main_;
  bool string_length_flag_ = false;
  tslv::RecordWriter writer_;
};

#endif  // TSLV_COMPONENT_CSSTSLV_H_
