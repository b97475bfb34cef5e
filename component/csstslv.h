// CSSTSLV: the component object. One instance walks one stream of records,
// reading values at the main stream's position and writing values into the
// body of the innermost open record.
#ifndef TSLV_COMPONENT_CSSTSLV_H_
#define TSLV_COMPONENT_CSSTSLV_H_

#include <cstdint>
#include <vector>

#include <tslv/tslv.h>

#include "codecs/record_header.h"
#include "component/read_cursor.h"
#include "component/record_context.h"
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
  static constexpr USHORT kDefaultSchema = tslv::kDefaultSchema;
  // The record stack never grows beyond this many entries.
  static constexpr std::size_t kMaxRecordStackGrowth = 67108863;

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

  // Writing a header and a record onto a stream.
  virtual HRESULT writeULong(ULONG value, ISequentialStream* target);
  virtual HRESULT writeUShort(USHORT value, ISequentialStream* target);
  virtual HRESULT writeByte(BYTE value, ISequentialStream* target);
  virtual HRESULT writeRecord(RecordContext context, IStream* target);

  // ISTSLV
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
  // Appends bytes to the current body: E_UNEXPECTED without one, the
  // stream's code on failure, E_OUTOFMEMORY when not all were accepted.
  HRESULT AppendToBody(const BYTE* bytes, ULONG n);
  // Writes bytes to a target in one call, with the same results.
  static HRESULT WriteWhole(ISequentialStream* target, const BYTE* bytes, ULONG n);
  HRESULT StartReading();
  // Drops a context's body and record, and gives it a new empty body.
  static void RenewContext(RecordContext& context);
  bool PushOpenRecord();

  // Destroyed in reverse: the record contexts go before the main stream.
  // The main stream and the unread count.
  tslv::ReadCursor cursor_;
  bool string_length_flag_ = false;
  RecordContext current_;
  std::vector<RecordContext> record_stack_;  // outermost first
};

#endif  // TSLV_COMPONENT_CSSTSLV_H_
