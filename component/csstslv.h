// CSSTSLV: the component object. One instance walks one stream of records,
// reading values at the main stream's position and writing values into the
// body of the innermost open record.
#ifndef TSLV_COMPONENT_CSSTSLV_H_
#define TSLV_COMPONENT_CSSTSLV_H_

#include <cstdint>
#include <vector>

#include <tslv/tslv.h>
#include <tslv/wire/header.h>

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
  static constexpr USHORT kDefaultSchema = tslv::wire::kDefaultSchema;
  // The record stack never grows beyond this many entries.
  static constexpr std::size_t kMaxRecordStackGrowth = 67108863;
  // The most storage the bodies keep once a top-level record has ended:
  // kept, it spares the records to come growing it again; beyond this, a
  // record's copy in the main stream would hold the memory twice.
  static constexpr std::size_t kBodiesKeptAtMost = std::size_t{64} << 20;
  // Top-level records written to the component's own stream wait in the
  // bodies, to be copied in together, until they reach this many bytes.
  static constexpr std::size_t kDeferredAtMost = 4096;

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
  // Appends bytes to the current body; E_OUTOFMEMORY, with nothing
  // appended, when it cannot grow.
  HRESULT AppendToBody(const BYTE* bytes, std::size_t n) {
    return bodies_.Append(bytes, n) ? S_OK : E_OUTOFMEMORY;
  }
  // Appends the n bytes that encode(where) lays out at where, inline.
  template <typename Encode>
  HRESULT AppendEncoded(std::size_t n, Encode encode) {
    BYTE* where = bodies_.Extend(n);
    if (where == nullptr) return E_OUTOFMEMORY;
    encode(where);
    bodies_.Commit(n);
    return S_OK;
  }
  // Writes bytes to a target in one call, with the same results.
  static HRESULT WriteWhole(ISequentialStream* target, const BYTE* bytes, ULONG n);
  HRESULT StartReading();
  // The current record context.
  tslv::RecordLevel& current() { return levels_[depth_]; }
  // Pushes the open current record onto the record stack, leaving the next
  // level current; false when the stack cannot grow.
  bool PushOpenRecord() {
    if (depth_ + 1 == levels_.size() && !GrowRecordStack()) return false;
    ++depth_;
    return true;
  }
  bool GrowRecordStack();
  // The ways of startRecord and endRecord beyond their common cases, apart
  // so that those stay short. The top-level record goes into the main
  // stream: a host's with the calls of writeRecord; the component's own
  // takes it through the cursor, or, where that cannot, in one Write.
  [[gnu::noinline]] HRESULT StartRecordTheWholeWay(USHORT recordType_, USHORT schema);
  [[gnu::noinline]] HRESULT EndRecordMovingBody();
  [[gnu::noinline]] HRESULT EndTopLevelRecord();
  [[gnu::noinline]] HRESULT EndTopLevelRecordTheWholeWay();
  HRESULT WriteToOwnStream(IStream* target);

  // Destroyed in reverse: the record contexts go before the main stream.
  // The main stream and the unread count, and the window over the
  // component's own memory.
  tslv::ReadCursor cursor_;
  bool string_length_flag_ = false;
  // The record stack, levels_[0, depth_), the enclosing open records,
  // outermost first, and the current record context, levels_[depth_], where
  // saves go; the levels above are room the stack has grown to. The bodies
  // all lie in bodies_, each from its level's begin on; the current one
  // runs to the end.
  std::vector<tslv::RecordLevel> levels_;
  std::size_t depth_ = 0;
  tslv::RecordBody bodies_;
};

#endif  // TSLV_COMPONENT_CSSTSLV_H_
