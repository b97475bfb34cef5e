// The registry's files: one per root in the registry folder, read again
// whenever it changed, replaced atomically on every change.
#ifndef TSLV_PLATFORM_REGISTRY_STORE_H_
#define TSLV_PLATFORM_REGISTRY_STORE_H_

#include <functional>
#include <string>

#include "platform/registry_tree.h"

namespace tslv::registry {

enum class Root { kClassesRoot = 0, kCurrentUser = 1, kLocalMachine = 2 };
constexpr int kRootCount = 3;

// The folder the store uses now: the one set, or the default.
std::string CurrentFolder();
void SetFolder(std::string folder);

// Calls read with the root as the file holds it now; returns its result, or
// an error if the file cannot be read. Calls of all threads are serialised.
LONG ReadRoot(Root root, const std::function<LONG(const Key&)>& read);

// Calls change on a copy of the root as the file holds it now, under the lock
// that serialises writers of every process. When change returns
// ERROR_SUCCESS and sets *changed, the copy replaces the file; if that
// fails, the file stays as it was and the error is returned.
LONG UpdateRoot(Root root, const std::function<LONG(Key&, bool* changed)>& change);

}  // namespace tslv::registry

#endif  // TSLV_PLATFORM_REGISTRY_STORE_H_
