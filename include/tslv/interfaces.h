// The component's interfaces, in the slot order of its type library
// (interfaces/tslv.idl). Each interface begins the table of the one that
// derives from it, so one ISTSLV3 pointer serves as all three.
#ifndef TSLV_INTERFACES_H_
#define TSLV_INTERFACES_H_

#include <tslv/export.h>
#include <tslv/system.h>

/// A record's header as loadHeader and readHeader report it. After it has
/// been read the value area begins where the main stream stands; stepping
/// back headerLength bytes reaches the header's first byte.
struct TSLVHeaderDataTag {
  USHORT recordType;      ///< the record's type, 0 to 65535 (above 1023 in two words)
  USHORT schema;          ///< its schema field, or 1360 where there is none
  ULONG byteValueLength;  ///< the length of the value area, 0 where there is no length field
  ULONG headerLength;     ///< the header's bytes read: 2, the type word, the schema, the length
};

extern "C" {
TSLV_EXPORT extern const CLSID CLSID_TSLV;
TSLV_EXPORT extern const IID IID_ISTSLV;
TSLV_EXPORT extern const IID IID_ISTSLV2;
TSLV_EXPORT extern const IID IID_ISTSLV3;
TSLV_EXPORT extern const GUID LIBID_QuorvelTSLVLib;
}

/// Reads and writes TSLV records. Loads read at the main stream's position
/// and end with an end flag, VARIANT_TRUE only where the data ended inside
/// what they read (the end of the data, never of a record); saves append to
/// the innermost open record. Every method reports through its HRESULT
/// alone; one that fails an argument test changes nothing. The wire format
/// is described in docs/format.md.
struct ISTSLV : public IUnknown {
  /// The unread count: bytes of the current record's value area not read
  /// yet. loadHeader sets it to the record's length; every load and
  /// readHeader lowers it by the bytes consumed, below zero when a load reads
  /// past the record's end, and it arrives as its 32 bits (-2 as 4294967294).
  /// Needs no stream. @return S_OK; E_POINTER for a null pVal.
  virtual HRESULT STDMETHODCALLTYPE UnreadBytesForCurRec(ULONG* pVal) = 0;

  /// Steps over what is left of the current record (never past the end of
  /// the data; back to its end after loads that read past it) and reads the
  /// next header, setting the unread count to its byteValueLength and the
  /// string-length flag from it. Two-word headers (types above 1023) are
  /// recognised. At the end of the data, or where a header is cut short,
  /// *vbIsEnd is VARIANT_TRUE: all fields 0 at the end, what arrived when cut.
  /// @return S_OK, also at the end; E_UNEXPECTED for a null pointer or no
  /// stream, nothing changed; a failing Read or Seek of the stream as it is.
  virtual HRESULT STDMETHODCALLTYPE loadHeader(TSLVHeaderDataTag* hdr, VARIANT_BOOL* vbIsEnd) = 0;

  /// Opens a record of this type and schema inside the open one, or at the
  /// top level when none is open; saves go to it until endRecord. The schema
  /// 1360 is the default and takes no header field; types above 1023 take a
  /// two-word header. @return S_OK; E_FAIL when the stack of open records
  /// cannot grow, nothing changed.
  virtual HRESULT STDMETHODCALLTYPE startRecord(USHORT recordType_, USHORT schema) = 0;

  /// Closes the innermost open record: writes its header (the narrowest length
  /// field for its size) and its bytes into the enclosing record, or into the
  /// main stream at its position for a record at the top level. With no
  /// record open it does nothing. @return S_OK; E_POINTER for a top-level
  /// record without a main stream; a failing write's code, or E_OUTOFMEMORY
  /// for a short one: the record stays open and what was written stays.
  virtual HRESULT STDMETHODCALLTYPE endRecord() = 0;

  /// The size of the whole main stream, its low 32 bits, whatever the
  /// position: the data being read, or the records finished since initWrite.
  /// @return Stat's result; E_POINTER for a null pVal; E_UNEXPECTED without a
  /// main stream. *pVal is 0 when Stat fails.
  virtual HRESULT STDMETHODCALLTYPE Size(ULONG* pVal) = 0;

  /// Reads from a copy of the ulLength bytes at bStream, in a memory stream of
  /// exactly that size (in memory that the allocation setting chooses); the
  /// caller may free its buffer at once. The unread count becomes 0; the
  /// string-length flag stays. @return S_OK; E_POINTER for a null bStream;
  /// E_OUTOFMEMORY when the copy cannot be made whole, the partial stream then
  /// being the main stream.
  virtual HRESULT STDMETHODCALLTYPE initRead(BYTE* bStream, ULONG ulLength) = 0;

  /// Releases the main stream: data read by copy or written since initWrite
  /// goes with it, a host's stream or block stays the host's. Nothing else
  /// changes. @return S_OK.
  virtual HRESULT STDMETHODCALLTYPE close() = 0;

  /// Moves the main stream to its start and sets the unread count to 0, so
  /// the next loadHeader reads the first header again. @return S_OK; E_FAIL
  /// without a main stream or when the stream refuses, the count unchanged.
  virtual HRESULT STDMETHODCALLTYPE reset() = 0;

  /// Moves the main stream byteLength bytes from where it stands (back for a
  /// negative count) and sets the unread count to 0, so the next loadHeader
  /// reads the header that begins there. Past the end is allowed; loads then
  /// find the end of the data. @return S_OK; E_FAIL without a main stream or
  /// for a target before the start, the count unchanged.
  virtual HRESULT STDMETHODCALLTYPE seek(LONG byteLength) = 0;

  /// Copies the next blockSize bytes as they stand into buffer. Bytes of
  /// buffer beyond those delivered keep what they held; fewer than asked set
  /// *vbIsEnd. A blockSize of 0 reads nothing and leaves *vbIsEnd untouched.
  /// @return S_OK; E_UNEXPECTED for a null pointer or no stream; any other
  /// code of the stream's Read (a failure, or S_FALSE from a file stream at its
  /// end) as it is, the unread count then not lowered.
  virtual HRESULT STDMETHODCALLTYPE loadBlock(BYTE* buffer, ULONG blockSize,
                                              VARIANT_BOOL* vbIsEnd) = 0;

  /// Reads the next value into the variant as its vt says, through the load
  /// for that type: VT_I2 loadShort, VT_I4 loadLong, VT_R8 loadDouble,
  /// VT_DATE loadDate, VT_BSTR loadBSTR (bstrVal is overwritten, not freed),
  /// VT_I1 loadChar, VT_UI1 loadByte, VT_UI2 loadUShort, VT_UI4 loadULong.
  /// vt never changes. @return that load's result; E_NOTIMPL for VT_R4;
  /// E_UNEXPECTED for any other type, a null pointer or no stream, nothing
  /// read.
  virtual HRESULT STDMETHODCALLTYPE load(VARIANT* vtParam, VARIANT_BOOL* vbIsEnd) = 0;

  /// Reads a day number and then seconds of day (8 bytes) into a DATE.
  /// A value cut short converts what arrived and sets *vbIsEnd.
  /// @return S_OK; E_UNEXPECTED for a null pointer or no stream; a failing
  /// Read's code, *date then 0.0.
  virtual HRESULT STDMETHODCALLTYPE loadDateTime(DATE* date, VARIANT_BOOL* vbIsEnd) = 0;

  /// Reads seconds of day (4 bytes) into a DATE whose fraction is the time of
  /// day. A value cut short converts what arrived and sets *vbIsEnd.
  /// @return S_OK; E_UNEXPECTED for a null pointer or no stream; a failing
  /// Read's code, *date then 0.0.
  virtual HRESULT STDMETHODCALLTYPE loadTime(DATE* date, VARIANT_BOOL* vbIsEnd) = 0;

  /// Reads a twip in the 16/32 compact form (0 to 2147483647). Cut short, it
  /// gives 0 and sets *vbIsEnd. @return S_OK; E_UNEXPECTED for a null pointer
  /// or no stream; a failing Read's code, *td then 0.
  virtual HRESULT STDMETHODCALLTYPE loadTwip(LONG* td, VARIANT_BOOL* vbIsEnd) = 0;

  /// Reads a point: x, then y, each a twip. Stops at the first read that does
  /// not give S_OK, the rest staying 0; *vbIsEnd is the last read's.
  /// @return as loadTwip.
  virtual HRESULT STDMETHODCALLTYPE loadTwipPoint(LONG* tpx, LONG* tpy, VARIANT_BOOL* vbIsEnd) = 0;

  /// Reads a rectangle, its edges on the wire in the order left, top, right,
  /// bottom (the parameters take them top, bottom, left, right), each a twip.
  /// Stops at the first read that does not give S_OK, the rest staying 0.
  /// @return as loadTwip; E_POINTER for any null pointer, tested first.
  virtual HRESULT STDMETHODCALLTYPE loadTwipRect(LONG* trTop, LONG* trBottom, LONG* trLeft,
                                                 LONG* trRight, VARIANT_BOOL* vbIsEnd) = 0;

  /// Reads a size: cx, then cy, each a twip. Stops at the first read that
  /// does not give S_OK, the rest staying 0. @return as loadTwip.
  virtual HRESULT STDMETHODCALLTYPE loadTwipSize(LONG* tscx, LONG* tscy, VARIANT_BOOL* vbIsEnd) = 0;

  /// Reads an enumeration value in the 8/16 compact form (0 to 32767); *e
  /// takes it only when the read gives S_OK. @return as load8_16.
  virtual HRESULT STDMETHODCALLTYPE loadEnum(INT* e, VARIANT_BOOL* vbIsEnd) = 0;

  /// Reads an IEEE double, most significant byte first. Cut short, the bytes
  /// that arrived are its high bytes and *vbIsEnd is set. @return the stream's
  /// own success code (S_OK, or S_FALSE from a stream that says so);
  /// E_UNEXPECTED for a null pointer or no stream; a failing Read's code.
  virtual HRESULT STDMETHODCALLTYPE loadDouble(DOUBLE* aVal, VARIANT_BOOL* vbIsEnd) = 0;

  /// There is no float on the wire. @return E_NOTIMPL, always; nothing is
  /// read or touched.
  virtual HRESULT STDMETHODCALLTYPE loadFloat(FLOAT* aVal, VARIANT_BOOL* vbIsEnd) = 0;

  /// Reads the next string into a new BSTR that the caller frees with
  /// SysFreeString: UTF-8 up to its 00 byte, or with a 4-byte count where the
  /// last header read set the string-length flag. No text (a lone 00, or a
  /// count of 0) gives a null BSTR; the empty text an empty one. Text ends
  /// before the first ill-formed UTF-8, the whole string being consumed.
  /// *vbIsEnd is never set. @return S_OK; E_UNEXPECTED for a null pointer or
  /// no stream (*aVal null); E_FAIL where the data ends before a terminated
  /// string's 00 byte (nothing consumed) or inside a count; E_OUTOFMEMORY.
  virtual HRESULT STDMETHODCALLTYPE loadBSTR(BSTR* aVal, VARIANT_BOOL* vbIsEnd) = 0;

  /// Reads one byte. At the end of the data *aVal is 0 and *vbIsEnd is set.
  /// @return S_OK; E_UNEXPECTED for a null pointer or no stream, nothing
  /// touched; a failing Read's code.
  virtual HRESULT STDMETHODCALLTYPE loadByte(BYTE* aVal, VARIANT_BOOL* vbIsEnd) = 0;

  /// Reads a signed 32-bit integer, most significant byte first. Cut short,
  /// the bytes that arrived are its high bytes (one byte b gives b << 24) and
  /// *vbIsEnd is set. @return S_OK; E_UNEXPECTED for a null pointer or no
  /// stream, nothing touched; a failing Read's code, the count unchanged.
  virtual HRESULT STDMETHODCALLTYPE loadLong(LONG* aVal, VARIANT_BOOL* vbIsEnd) = 0;

  /// Reads an unsigned 32-bit integer, as loadLong does. @return as loadLong,
  /// except that a failing Read gives E_FAIL.
  virtual HRESULT STDMETHODCALLTYPE loadULong(ULONG* aVal, VARIANT_BOOL* vbIsEnd) = 0;

  /// Reads a signed 16-bit integer, most significant byte first; cut short as
  /// loadLong. @return as loadLong.
  virtual HRESULT STDMETHODCALLTYPE loadShort(SHORT* aVal, VARIANT_BOOL* vbIsEnd) = 0;

  /// Reads an unsigned 16-bit integer, most significant byte first; cut short
  /// as loadLong. @return as loadLong.
  virtual HRESULT STDMETHODCALLTYPE loadUShort(USHORT* aVal, VARIANT_BOOL* vbIsEnd) = 0;

  /// Reads a day number (4 bytes; the Julian day number less one, Julian
  /// calendar before 15 October 1582) into a DATE at midnight. Cut short, the
  /// bytes that arrived convert as loadLong gives them and *isEnd is set.
  /// @return S_OK; E_UNEXPECTED for a null pointer or no stream; a failing
  /// Read's code, *date then 0.0.
  virtual HRESULT STDMETHODCALLTYPE loadDate(DATE* date, VARIANT_BOOL* isEnd) = 0;

  /// Reads one byte, as loadByte does. @return as loadByte.
  virtual HRESULT STDMETHODCALLTYPE loadChar(BYTE* aVal, VARIANT_BOOL* isEnd) = 0;

  /// Reads one byte as a signed value, as loadByte does. @return as loadByte.
  virtual HRESULT STDMETHODCALLTYPE loadSChar(CHAR* aVal, VARIANT_BOOL* isEnd) = 0;

  /// Reads the 8/16 compact form: one byte for 0 to 127, two with bit 7 of
  /// the first set for up to 32767 (the long form is accepted for small
  /// values). Cut short, *aVal is 0 and *isEnd is set. @return S_OK;
  /// E_UNEXPECTED for a null pointer or no stream; a failing Read's code.
  virtual HRESULT STDMETHODCALLTYPE load8_16(USHORT* aVal, VARIANT_BOOL* isEnd) = 0;

  /// Reads the 16/32 compact form: two bytes for 0 to 32767, four with bit 7
  /// of the first set for up to 2147483647. Cut short, *aVal is 0 and *isEnd
  /// is set. @return as load8_16.
  virtual HRESULT STDMETHODCALLTYPE load16_32(ULONG* aVal, VARIANT_BOOL* isEnd) = 0;

  /// Saves the 8/16 compact form: one byte for 0 to 127, two for 128 to
  /// 32767; a negative value becomes 0. @return S_OK; E_UNEXPECTED without a
  /// body stream; a failing Write's code; E_OUTOFMEMORY for a short write,
  /// the bytes accepted staying.
  virtual HRESULT STDMETHODCALLTYPE save16_8(SHORT aVal) = 0;

  /// Saves the 16/32 compact form: two bytes for 0 to 32767, four for more;
  /// a negative value becomes 0. @return as save16_8.
  virtual HRESULT STDMETHODCALLTYPE save32_16(LONG aVal) = 0;

  /// Begins a new buffer of records: an empty memory stream becomes the main
  /// stream, no record is open and records left open before are dropped.
  /// The unread count and the string-length flag stay. @return S_OK; the
  /// stream's creation failure, the object then having no main stream.
  virtual HRESULT STDMETHODCALLTYPE initWrite() = 0;

  /// Saves one byte into the open record. @return S_OK; E_UNEXPECTED without
  /// a body stream; a failing Write's code; E_OUTOFMEMORY for a short write.
  virtual HRESULT STDMETHODCALLTYPE saveByte(BYTE aVal) = 0;

  /// Saves ulLength bytes as they stand; 0 bytes save nothing. @return the
  /// Write's result when it took none or all of them (S_OK or another code);
  /// E_OUTOFMEMORY when it took some, which stay; E_POINTER for a null aBuf;
  /// E_UNEXPECTED without a body stream.
  virtual HRESULT STDMETHODCALLTYPE saveBlock(BYTE* aBuf, ULONG ulLength) = 0;

  /// Saves one byte, as saveByte does. @return as saveByte.
  virtual HRESULT STDMETHODCALLTYPE saveChar(BYTE aVal) = 0;

  /// Saves one signed byte, as saveByte does. @return as saveByte.
  virtual HRESULT STDMETHODCALLTYPE saveSChar(CHAR aVal) = 0;

  /// Saves an IEEE double, 8 bytes, most significant first. @return as
  /// saveByte.
  virtual HRESULT STDMETHODCALLTYPE saveDouble(DOUBLE aVal) = 0;

  /// Saves a signed 16-bit integer, most significant byte first. @return as
  /// saveByte.
  virtual HRESULT STDMETHODCALLTYPE saveShort(SHORT aVal) = 0;

  /// Saves an unsigned 16-bit integer, most significant byte first.
  /// @return as saveByte.
  virtual HRESULT STDMETHODCALLTYPE saveUShort(USHORT aVal) = 0;

  /// Saves a signed 32-bit integer, most significant byte first. @return as
  /// saveByte.
  virtual HRESULT STDMETHODCALLTYPE saveLong(LONG aVal) = 0;

  /// Saves an unsigned 32-bit integer, most significant byte first.
  /// @return as saveByte.
  virtual HRESULT STDMETHODCALLTYPE saveULong(ULONG aVal) = 0;

  /// Saves an enumeration value: its low 16 bits, taken as signed, in the 8/16
  /// compact form (so 65541 saves 5, and 40000 saves 0). @return as
  /// save16_8.
  virtual HRESULT STDMETHODCALLTYPE saveEnum(INT aVal) = 0;

  /// Saves the text as UTF-8 with a 00 byte after it; every unit goes, an
  /// embedded NUL as a 00 byte and a lone surrogate as its three bytes. An
  /// empty or null BSTR saves nothing at all. @return S_OK; E_UNEXPECTED
  /// without a body stream; E_OUTOFMEMORY for a short write or no memory; a
  /// failing Write's code.
  virtual HRESULT STDMETHODCALLTYPE saveBSTR(BSTR aVal) = 0;

  /// Saves the DATE's day as a day number, 4 bytes; its time does not go.
  /// @return S_OK; E_INVALIDARG for a DATE the system cannot convert, nothing
  /// written; otherwise as saveLong.
  virtual HRESULT STDMETHODCALLTYPE saveDate(DATE aDate) = 0;

  /// Saves the DATE's time of day as seconds since midnight, 4 bytes; its day
  /// does not go, nor its part below a second. @return as saveDate.
  virtual HRESULT STDMETHODCALLTYPE saveTime(DATE aDate) = 0;

  /// Saves the day number and then the seconds of day, 8 bytes. @return as
  /// saveDate.
  virtual HRESULT STDMETHODCALLTYPE saveDateTime(DATE aDate) = 0;

  /// Saves a twip in the 16/32 compact form. @return as save32_16.
  virtual HRESULT STDMETHODCALLTYPE saveTwip(LONG aVal) = 0;

  /// Saves a size: cx, then cy, each a twip. @return E_FAIL when the first
  /// fails, the second not written; otherwise the second's result.
  virtual HRESULT STDMETHODCALLTYPE saveTwipSize(LONG tscx, LONG tscy) = 0;

  /// Saves a point: x, then y, each a twip. @return as saveTwipSize.
  virtual HRESULT STDMETHODCALLTYPE saveTwipPoint(LONG tpx, LONG tpy) = 0;

  /// Saves a rectangle, taken top, bottom, left, right, as left, top, right,
  /// bottom on the wire, each a twip. @return E_FAIL when one of the first
  /// three fails, what they wrote staying; otherwise the last one's result.
  virtual HRESULT STDMETHODCALLTYPE saveTwipRect(LONG trTop, LONG trBottom, LONG trLeft,
                                                 LONG trRight) = 0;

  /// Reads the host's own stream (a memory stream, a file stream from
  /// SHCreateStreamOnFileEx, or the host's own IStream), holding a reference
  /// to it. The stream is moved to its start and the unread count becomes 0;
  /// reads then move it on, and records finished at the top level are
  /// written into it at its position. @return the rewind's result;
  /// E_POINTER for a null pStream.
  virtual HRESULT STDMETHODCALLTYPE init(IStream* pStream) = 0;

  /// Copies the whole main stream (every top-level record finished so far,
  /// none still open) into memory from CoTaskMemAlloc, which the caller frees
  /// with CoTaskMemFree also when a later step fails. The stream's position
  /// stays, so later records follow. @return S_OK; E_POINTER for a null
  /// pointer; E_UNEXPECTED without a main stream; E_OUTOFMEMORY when the copy
  /// cannot be allocated (*pBuf null, *pcActual 0); a failing Stat, Seek or
  /// Read's code, or E_FAIL for a short Read, *pcActual then 0.
  virtual HRESULT STDMETHODCALLTYPE getWriteBuf(BYTE** pBuf, ULONG* pcActual) = 0;

 protected:
  ~ISTSLV() = default;
};

/// Adds reading a global memory block in place and entering nested records.
struct ISTSLV2 : public ISTSLV {
  /// Reads the host's global memory block in place; bStream carries its
  /// HGLOBAL, not the address of the bytes, and ulLength is not used: the
  /// data is the whole block, which stays the host's. The unread count
  /// becomes 0. @return the rewind's result; E_POINTER for a null bStream; the
  /// stream's creation failure.
  virtual HRESULT STDMETHODCALLTYPE initRead2(BYTE* bStream, ULONG ulLength) = 0;

  /// Reads a header where the main stream stands, without stepping over
  /// anything: how a host enters a record nested in the current one. The
  /// header's bytes lower the unread count like a value's, which keeps
  /// counting the enclosing record; the string-length flag is set from it.
  /// Cut short or at the end, *vbIsEnd is set as for loadHeader.
  /// @return S_OK; E_UNEXPECTED for a null pointer or no stream; a failing
  /// Read's code.
  virtual HRESULT STDMETHODCALLTYPE readHeader(TSLVHeaderDataTag* hdr, VARIANT_BOOL* vbIsEnd) = 0;

 protected:
  ~ISTSLV2() = default;
};

/// Adds reading a string into a stream of the host's.
struct ISTSLV3 : public ISTSLV2 {
  /// Reads the next string as loadBSTR does, and writes its text to pStream
  /// as UTF-16 units in the host's byte order and one NUL unit, in one Write;
  /// no text writes nothing. @return as loadBSTR, or the Write's result;
  /// E_UNEXPECTED for a null pointer or no stream.
  virtual HRESULT STDMETHODCALLTYPE loadString(ISequentialStream* pStream,
                                               VARIANT_BOOL* vbIsEnd) = 0;

 protected:
  ~ISTSLV3() = default;
};

#endif  // TSLV_INTERFACES_H_
