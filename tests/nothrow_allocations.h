// While one of these lives, every plain nothrow operator new of the program
// fails, as when memory is exhausted: the allocation by which a record's body
// grows among them. Programs that use it link nothrow_allocations.cpp.
#ifndef TSLV_TESTS_NOTHROW_ALLOCATIONS_H_
#define TSLV_TESTS_NOTHROW_ALLOCATIONS_H_

class NothrowAllocationsFail {
 public:
  NothrowAllocationsFail();
  ~NothrowAllocationsFail();
  NothrowAllocationsFail(const NothrowAllocationsFail&) = delete;
  NothrowAllocationsFail& operator=(const NothrowAllocationsFail&) = delete;
};

#endif  // TSLV_TESTS_NOTHROW_ALLOCATIONS_H_
