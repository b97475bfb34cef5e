// The system interfaces the component implements or takes, with the
// platform's complete method lists in the platform's slot order.
#ifndef TSLV_PLATFORM_UNKNWN_H_
#define TSLV_PLATFORM_UNKNWN_H_

#include <tslv/platform/types.h>

extern "C" {
// These are declarations only; a user has to link with the library that defines them.
TSLV_EXPORT extern const IID IID_IUnknown;
TSLV_EXPORT extern const IID IID_IClassFactory;
TSLV_EXPORT extern const IID IID_ISupportErrorInfo;
TSLV_EXPORT extern const IID IID_ISequentialStream;
TSLV_EXPORT extern const IID IID_IStream;
TSLV_EXPORT extern const GUID GUID_NULL;
}

// The order of the virtual functions is the binary contract: QueryInterface is slot 0, AddRef 1
// and Release 2, and derived interfaces append theirs after these. Reordering or inserting a
// method breaks callers that were built against the platform's layout.
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  // Protected, so that deleting through an interface pointer does not compile and Release stays
  // the way to let go. It is not virtual, because a virtual destructor would add entries to the
  // method table and shift the slots of derived interfaces.
  ~IUnknown() = default;
};

struct IClassFactory : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                                   void** ppvObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;

 protected:
  ~IClassFactory() = default;
};

struct ISupportErrorInfo : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};

// Its two methods take slots 3 and 4, after the three of IUnknown.
struct ISequentialStream : public IUnknown {
  // Running out of data is a success code, S_FALSE, so a reader must look at the count in pcbRead
  // and not at FAILED alone.
  virtual HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
  virtual HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;

 protected:
  ~ISequentialStream() = default;
};

// Continues the table from slot 5 (Seek) to slot 13 (Clone).
struct IStream : public ISequentialStream {
  // The move is signed and the resulting position unsigned, so a negative move goes back from the
  // origin.
  virtual HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                         ULARGE_INTEGER* plibNewPosition) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb,
                                           ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Revert() = 0;
  virtual HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                                               DWORD dwLockType) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                                                 DWORD dwLockType) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) = 0;

 protected:
  ~IStream() = default;
};

// Identifiers compare by value, as on the platform.
STDAPI_(BOOL) TSLV_EXPORT IsEqualGUID(REFGUID a, REFGUID b);
// IID and CLSID are aliases of GUID, so this one operator serves all three. It lies in the global
// namespace beside GUID, where argument-dependent lookup finds it from inside other namespaces.
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b) != FALSE; }
inline bool operator!=(REFGUID a, REFGUID b) { return !(a == b); }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)

// Writes "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and its NUL; returns the
// number of characters written with the NUL, or 0 when cchMax is below 39.
STDAPI_(int) TSLV_EXPORT StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);

#endif  // TSLV_PLATFORM_UNKNWN_H_
