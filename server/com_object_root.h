// The reference-counting root of every object the module makes, the
// threading models it is built with, and the table-driven interface lookup.
#ifndef TSLV_SERVER_COM_OBJECT_ROOT_H_
#define TSLV_SERVER_COM_OBJECT_ROOT_H_

#include <atomic>
#include <mutex>

#include <tslv/tslv.h>

#include "server/test_seams.h"

// One entry of an interface table: the identifier and how to reach the
// interface pointer from the object. A null identifier ends the table.
struct _ATL_INTMAP_ENTRY {
  const IID* piid;
  IUnknown* (*cast)(void* object);
};

// Hands out the interface the table names for riid, IUnknown being the first
// entry's pointer, with one reference added through that pointer.
HRESULT AtlInternalQueryInterface(void* object, const _ATL_INTMAP_ENTRY* entries, REFIID riid,
                                  void** ppvObject);

// A lock that is set up and removed explicitly, as the objects' lifetimes ask.
class CComCriticalSection {
 public:
  // Never fails here, but a system lock can fail for lack of memory, and
  // every caller is written for that.
  HRESULT Init() {
    if (tslv::test_seams::LockSetupFails()) return E_OUTOFMEMORY;
    initialized_ = true;
    return S_OK;
  }
  void Term() { initialized_ = false; }
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  bool IsInitialized() const { return initialized_; }

 private:
  std::mutex mutex_;
  bool initialized_ = false;
};

class CComFakeCriticalSection {
 public:
  HRESULT Init() { return S_OK; }
  void Term() {}
  void Lock() {}
  void Unlock() {}
};

struct CComMultiThreadModel {
  static ULONG Increment(LONG* p) {
    return static_cast<ULONG>(std::atomic_ref(*p).fetch_add(1) + 1);
  }
  static ULONG Decrement(LONG* p) {
    return static_cast<ULONG>(std::atomic_ref(*p).fetch_sub(1) - 1);
  }
  using AutoCriticalSection = CComCriticalSection;
};

// Atomic counts, but no lock worth the name.
struct CComMultiThreadModelNoCS {
  static ULONG Increment(LONG* p) { return CComMultiThreadModel::Increment(p); }
  static ULONG Decrement(LONG* p) { return CComMultiThreadModel::Decrement(p); }
  using AutoCriticalSection = CComFakeCriticalSection;
};

// Written over a dying object's count so that references taken and dropped
// during its teardown never bring it to 0 a second time.
constexpr LONG kDestructionGuardCount = -1073741823;  // 0xC0000001

class CComObjectRootBase {
 public:
  CComObjectRootBase() : m_dwRef(0) {}

  // Called for each class when the module object is built (true) and when
  // it goes (false); no class needs it.
  static void ObjectMain(bool /*starting*/) {}

  // Releases what the object holds, before its destructors run; called by
  // the wrapper that destroys it.
  void FinalRelease() {}

 protected:
  // A plain object counts its own references; a contained one keeps its
  // outer unknown here instead.
  union {
    LONG m_dwRef;
    IUnknown* m_pOuterUnknown;
  };
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
 public:
  ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
  ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }

  HRESULT _AtlInitialConstruct() { return m_critsec.Init(); }
  void Lock() { m_critsec.Lock(); }
  void Unlock() { m_critsec.Unlock(); }

 protected:
  ~CComObjectRootEx() { m_critsec.Term(); }

  typename ThreadModel::AutoCriticalSection m_critsec;
};

#endif  // TSLV_SERVER_COM_OBJECT_ROOT_H_
