/*
 * Keeps each registry root in a text file and a parsed copy of it in memory. Both reading and
 * updating take one process-wide mutex, read the file and parse it only if its text differs from
 * the cached text. A reader's callback then sees the cached tree itself, while a writer's callback
 * works on a copy, which is serialised to a temporary file and renamed into place before it
 * becomes the cache. Writers also hold a lock file from before the read until after the rename.
 */
#include "platform/registry_store.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tslv/platform/registry.h>

namespace tslv::registry {
namespace {

// Indexed by the numeric value of Root, so the order must match that enum.
constexpr const char* kRootFileNames[kRootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                                    "HKEY_LOCAL_MACHINE"};

// What a root's file held when it was last read, so that an unchanged file
// is not parsed again.
struct CachedRoot {
  // Compared as well as the text, so a change of folder replaces the entry.
  std::string path;
  std::string text;
  Key tree;
  bool valid = false;
};

// The mutex guards all the other fields, including the trees handed to callbacks.
struct StoreState {
  std::mutex mutex;
  std::string folder;  // empty: the default folder
  CachedRoot roots[kRootCount];
  // Together with the process id this keeps names of temporary files distinct within and between
  // running processes.
  unsigned long temp_count = 0;
};

// Destroyed with the module, so that unloading the module frees it; the
// module's own teardown uses no registry.
StoreState& State() {
  static StoreState state;
  return state;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, reporting whether close succeeded.
  bool Close() {
    // Giving up the descriptor first keeps the destructor from closing the same number again,
    // which might by then belong to another file.
    int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

LONG ErrorFromErrno(int error, LONG otherwise) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
      return ERROR_OUTOFMEMORY;
    default:
      return otherwise;
  }
}

// With HOME=/home/u and no absolute XDG_CONFIG_HOME this gives /home/u/.config/tslv/registry. An
// empty result means there is no folder: reads then see an empty root and writes fail.
std::string DefaultFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/tslv/registry";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/tslv/registry";
  return std::string();
}

// The caller must hold state.mutex. The environment is consulted on each call while no folder is
// set.
std::string FolderLocked(const StoreState& state) {
  return state.folder.empty() ? DefaultFolder() : state.folder;
}

std::string RootPath(const std::string& folder, Root root) {
  return folder + "/" + kRootFileNames[static_cast<int>(root)] + ".keys";
}

// A missing file, or a missing folder, reads as empty.
LONG ReadWholeFile(const std::string& path, std::string* text) {
  text->clear();
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return ERROR_SUCCESS;
    return ErrorFromErrno(errno, ERROR_READ_FAULT);
  }
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ErrorFromErrno(errno, ERROR_READ_FAULT);
    if (n == 0) return ERROR_SUCCESS;
    text->append(buffer, static_cast<std::size_t>(n));
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  // write may take only part of the bytes, so the loop goes on with the rest.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

LONG MakeFolders(const std::string& folder) {
  if (folder.empty()) return ERROR_ACCESS_DENIED;  // nowhere to write
  // Makes each parent in turn: /a/b/c tries /a, then /a/b, then the whole path when find returns
  // npos.
  for (std::size_t cut = folder.find('/', 1);; cut = folder.find('/', cut + 1)) {
    std::string prefix = folder.substr(0, cut);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      return ErrorFromErrno(errno, ERROR_WRITE_FAULT);
    }
    if (cut == std::string::npos) return ERROR_SUCCESS;
  }
}

// Brings the cache of root up to date with its file.
LONG LoadLocked(StoreState& state, const std::string& folder, Root root, CachedRoot** cached) {
  CachedRoot& entry = state.roots[static_cast<int>(root)];
  std::string path = RootPath(folder, root);
  std::string text;
  // Without a folder the path would point into the file system's root directory, so nothing is
  // read and the empty text parses as an empty root.
  if (!folder.empty()) {
    LONG result = ReadWholeFile(path, &text);
    if (result != ERROR_SUCCESS) return result;
  }
  // Comparing contents needs a full read each time but misses no change. The entry is assigned
  // only after parsing succeeds, so a bad file leaves the old one whole.
  if (!entry.valid || entry.path != path || entry.text != text) {
    std::optional<Key> tree = Parse(text);
    if (!tree) return ERROR_BADDB;
    entry.path = std::move(path);
    entry.text = std::move(text);
    entry.tree = std::move(*tree);
    entry.valid = true;
  }
  *cached = &entry;
  return ERROR_SUCCESS;
}

// Writes text beside path and renames it over path.
LONG ReplaceFile(StoreState& state, const std::string& path, const std::string& text) {
  // The temporary file lies in the same folder because rename is atomic only within one file
  // system.
  std::string temp =
      path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(++state.temp_count);
  FileDescriptor file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (file.get() < 0) return ErrorFromErrno(errno, ERROR_WRITE_FAULT);
  // The data is flushed before the rename, so that a crash does not leave the final name on a file
  // whose contents never reached the disk.
  bool written = WriteAll(file.get(), text) && ::fsync(file.get()) == 0;
  // Saved now because the close and unlink below may overwrite errno.
  int error = errno;
  written = file.Close() && written;
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    if (written) error = errno;
    ::unlink(temp.c_str());
    return ErrorFromErrno(error, ERROR_WRITE_FAULT);
  }
  return ERROR_SUCCESS;
}

}  // namespace

std::string CurrentFolder() {
  StoreState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return FolderLocked(state);
}

void SetFolder(std::string folder) {
  StoreState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.folder = std::move(folder);
}

// The callback runs with the mutex held, so it must not call the store again, and the tree must
// not be used after it returns. No lock file is needed: the rename lets a reader see either the
// old file or the new one.
LONG ReadRoot(Root root, const std::function<LONG(const Key&)>& read) {
  StoreState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  CachedRoot* cached = nullptr;
  LONG result = LoadLocked(state, FolderLocked(state), root, &cached);
  if (result != ERROR_SUCCESS) return result;
  return read(cached->tree);
}

LONG UpdateRoot(Root root, const std::function<LONG(Key&, bool* changed)>& change) {
  StoreState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  std::string folder = FolderLocked(state);
  LONG result = MakeFolders(folder);
  if (result != ERROR_SUCCESS) return result;

  // The lock file keeps writers of other processes (and other copies of the
  // module) out between reading the file and replacing it.
  std::string lock_path = folder + "/" + kRootFileNames[static_cast<int>(root)] + ".lock";
  FileDescriptor lock_file(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (lock_file.get() < 0) return ErrorFromErrno(errno, ERROR_WRITE_FAULT);
  // A lock on the data file itself would not do, as each rename puts a different file under that
  // name. The lock ends when lock_file is closed on return.
  while (::flock(lock_file.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return ErrorFromErrno(errno, ERROR_WRITE_FAULT);
  }

  CachedRoot* cached = nullptr;
  // Loaded only after the lock is held; an earlier read could miss another writer's change and
  // overwrite it.
  result = LoadLocked(state, folder, root, &cached);
  if (result != ERROR_SUCCESS) return result;
  // Working on a copy means a failed change or write leaves the cache agreeing with the file.
  Key tree = cached->tree;
  bool changed = false;
  result = change(tree, &changed);
  if (result != ERROR_SUCCESS || !changed) return result;
  std::string text = Serialize(tree);
  result = ReplaceFile(state, cached->path, text);
  if (result != ERROR_SUCCESS) return result;
  cached->text = std::move(text);
  cached->tree = std::move(tree);
  return ERROR_SUCCESS;
}

}  // namespace tslv::registry
