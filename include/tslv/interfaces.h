// The component's interfaces, in the slot order of its type library
// (interfaces/tslv.idl). Each interface begins the table of the one that
// derives from it, so one ISTSLV3 pointer serves as all three.
#ifndef TSLV_INTERFACES_H_
#define TSLV_INTERFACES_H_

#include <tslv/system.h>

// A header as the reader reports it.
struct TSLVHeaderDataTag {
  USHORT recordType;
  USHORT schema;
  ULONG byteValueLength;
  ULONG headerLength;
};

extern "C" {
extern const CLSID CLSID_TSLV;
extern const IID IID_ISTSLV;
extern const IID IID_ISTSLV2;
extern const IID IID_ISTSLV3;
extern const GUID LIBID_QuorvelTSLVLib;
}

struct ISTSLV : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE UnreadBytesForCurRec(ULONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE loadHeader(TSLVHeaderDataTag* hdr, VARIANT_BOOL* vbIsEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE startRecord(USHORT recordType_, USHORT schema) = 0;
  virtual HRESULT STDMETHODCALLTYPE endRecord() = 0;
  virtual HRESULT STDMETHODCALLTYPE Size(ULONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE initRead(BYTE* bStream, ULONG ulLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE close() = 0;
  virtual HRESULT STDMETHODCALLTYPE reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE seek(LONG byteLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE loadBlock(BYTE* buffer, ULONG blockSize,
                                              VARIANT_BOOL* vbIsEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE load(VARIANT* vtParam, VARIANT_BOOL* vbIsEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE loadDateTime(DATE* date, VARIANT_BOOL* vbIsEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE loadTime(DATE* date, VARIANT_BOOL* vbIsEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE loadTwip(LONG* td, VARIANT_BOOL* vbIsEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE loadTwipPoint(LONG* tpx, LONG* tpy, VARIANT_BOOL* vbIsEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE loadTwipRect(LONG* trTop, LONG* trBottom, LONG* trLeft,
                                                 LONG* trRight, VARIANT_BOOL* vbIsEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE loadTwipSize(LONG* tscx, LONG* tscy, VARIANT_BOOL* vbIsEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE loadEnum(INT* e, VARIANT_BOOL* vbIsEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE loadDouble(DOUBLE* aVal, VARIANT_BOOL* vbIsEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE loadFloat(FLOAT* aVal, VARIANT_BOOL* vbIsEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE loadBSTR(BSTR* aVal, VARIANT_BOOL* vbIsEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE loadByte(BYTE* aVal, VARIANT_BOOL* vbIsEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE loadLong(LONG* aVal, VARIANT_BOOL* vbIsEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE loadULong(ULONG* aVal, VARIANT_BOOL* vbIsEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE loadShort(SHORT* aVal, VARIANT_BOOL* vbIsEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE loadUShort(USHORT* aVal, VARIANT_BOOL* vbIsEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE loadDate(DATE* date, VARIANT_BOOL* isEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE loadChar(BYTE* aVal, VARIANT_BOOL* isEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE loadSChar(CHAR* aVal, VARIANT_BOOL* isEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE load8_16(USHORT* aVal, VARIANT_BOOL* isEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE load16_32(ULONG* aVal, VARIANT_BOOL* isEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE save16_8(SHORT aVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE save32_16(LONG aVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE initWrite() = 0;
  virtual HRESULT STDMETHODCALLTYPE saveByte(BYTE aVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE saveBlock(BYTE* aBuf, ULONG ulLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE saveChar(BYTE aVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE saveSChar(CHAR aVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE saveDouble(DOUBLE aVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE saveShort(SHORT aVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE saveUShort(USHORT aVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE saveLong(LONG aVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE saveULong(ULONG aVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE saveEnum(INT aVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE saveBSTR(BSTR aVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE saveDate(DATE aDate) = 0;
  virtual HRESULT STDMETHODCALLTYPE saveTime(DATE aDate) = 0;
  virtual HRESULT STDMETHODCALLTYPE saveDateTime(DATE aDate) = 0;
  virtual HRESULT STDMETHODCALLTYPE saveTwip(LONG aVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE saveTwipSize(LONG tscx, LONG tscy) = 0;
  virtual HRESULT STDMETHODCALLTYPE saveTwipPoint(LONG tpx, LONG tpy) = 0;
  virtual HRESULT STDMETHODCALLTYPE saveTwipRect(LONG trTop, LONG trBottom, LONG trLeft,
                                                 LONG trRight) = 0;
  virtual HRESULT STDMETHODCALLTYPE init(IStream* pStream) = 0;
  virtual HRESULT STDMETHODCALLTYPE getWriteBuf(BYTE** pBuf, ULONG* pcActual) = 0;

 protected:
  ~ISTSLV() = default;
};

struct ISTSLV2 : public ISTSLV {
  // bStream carries an HGLOBAL, not the address of the bytes.
  virtual HRESULT STDMETHODCALLTYPE initRead2(BYTE* bStream, ULONG ulLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE readHeader(TSLVHeaderDataTag* hdr, VARIANT_BOOL* vbIsEnd) = 0;

 protected:
  ~ISTSLV2() = default;
};

struct ISTSLV3 : public ISTSLV2 {
  virtual HRESULT STDMETHODCALLTYPE loadString(ISequentialStream* pStream,
                                               VARIANT_BOOL* vbIsEnd) = 0;

 protected:
  ~ISTSLV3() = default;
};

#endif  // TSLV_INTERFACES_H_
