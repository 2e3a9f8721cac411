#include "io/StagedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <random>

#include "io/Failure.h"
#include "io/FileNames.h"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr int kBinary = O_BINARY;
#else
constexpr int kBinary = 0;
#endif

// The temporaries of the process, for a signal handler to remove: fixed slots, since a
// handler may neither allocate nor take a lock. A name too long for a slot, or a temporary
// beyond the last slot, is not removed by a signal (a failed run still removes it).
struct SignalSlot {
  std::atomic<int> state{0};  // kFree, kFilling or kFilled
  fs::path::value_type name[4096];
};
constexpr int kFree = 0, kFilling = 1, kFilled = 2;
constexpr int kSignalSlots = 64;
SignalSlot signalSlots[kSignalSlots];

int RememberForSignals(const fs::path& temporary) {
  const fs::path::string_type& name = temporary.native();
  if (name.size() >= std::size(signalSlots[0].name)) return -1;
  for (int k = 0; k < kSignalSlots; ++k) {
    int expected = kFree;
    if (!signalSlots[k].state.compare_exchange_strong(expected, kFilling)) continue;
    std::copy(name.begin(), name.end(), signalSlots[k].name);
    signalSlots[k].name[name.size()] = 0;
    signalSlots[k].state.store(kFilled);
    return k;
  }
  return -1;
}

void ForgetForSignals(int slot) {
  if (slot >= 0) signalSlots[slot].state.store(kFree);
}

// Sections that change the temporaries or put them in place, under way in the process, and
// a signal that came during one: it waits for the section's end, so that no temporary is
// created unseen by the handler and no pair is left half-replaced.
std::atomic<int> sectionsUnderway{0};
std::atomic<int> deferredSignal{0};

extern "C" void RemoveTemporariesAndStop(int signal) {
  if (sectionsUnderway.load() > 0) {
    deferredSignal.store(signal);
    // A section that ended meanwhile, before the signal was stored, did not take it: it is
    // taken here. Whichever side empties deferredSignal first takes it.
    if (sectionsUnderway.load() > 0 || deferredSignal.exchange(0) == 0) return;
  }
  for (SignalSlot& slot : signalSlots) {
#ifdef _WIN32
    if (slot.state.load() == kFilled) _wunlink(slot.name);
#else
    if (slot.state.load() == kFilled) unlink(slot.name);
#endif
  }
  // Blocked while its handler runs, the signal raised again takes its default action as soon
  // as the handler returns.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Where writing `path` puts the content: a chain of links is followed to its end, whether or
// not a file is there yet.
fs::path FollowLinks(fs::path path) {
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code error;
    if (!fs::is_symlink(path, error)) return path;
    fs::path next = fs::read_symlink(path, error);
    if (error) return path;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return path;
}

// `target` with `suffix` appended to its file name, the name cut (at a whole UTF-8 character)
// so that it stays within the 255 bytes that a name may have on the common file systems.
fs::path WithSuffix(const fs::path& target, const std::string& suffix) {
  constexpr std::size_t kLongestName = 255;
  std::string name = FileNames::Name(target.filename());
  std::size_t keep = std::min(name.size(), kLongestName - suffix.size());
  while (keep > 0 && keep < name.size() && (name[keep] & 0xC0) == 0x80) --keep;
  return target.parent_path() / FileNames::Path(name.substr(0, keep) + suffix);
}

// A fresh name beside `target`, created exclusively so that no other file is ever overwritten;
// -1 when the folder does not take it.
int CreateTemporary(const fs::path& target, fs::path& temporary) {
  static const char kDigits[] = "0123456789abcdef";
  std::random_device seed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix = ".tmp-";
    for (unsigned bits = seed(), k = 0; k < 8; ++k, bits >>= 4) suffix += kDigits[bits & 15u];
    temporary = WithSuffix(target, suffix);
    int descriptor =
        FileNames::OpenDescriptor(temporary, O_WRONLY | O_CREAT | O_EXCL | kBinary, 0666);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;
}

// Gives the new file the permissions of the one it replaces. Windows has only the read-only
// attribute, and a read-only file is never replaced.
void KeepPermissions(int descriptor, const fs::file_status& old) {
#ifdef _WIN32
  (void)descriptor;
  (void)old;
#else
  fchmod(descriptor, static_cast<mode_t>(old.permissions() & fs::perms::mask));
#endif
}

// Windows refuses to write a file with the read-only attribute, whoever asks; Wine run by
// root would let the open through, so the attribute is read as such.
bool ReadOnlyAttribute(const fs::file_status& status) {
#ifdef _WIN32
  return (status.permissions() & fs::perms::owner_write) == fs::perms::none;
#else
  (void)status;
  return false;
#endif
}

bool EmptyFile(int descriptor) {
#ifdef _WIN32
  return _chsize_s(descriptor, 0) == 0;
#else
  return ftruncate(descriptor, 0) == 0;
#endif
}

bool WriteAll(int descriptor, std::string_view text) {
  const char* next = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    // Pieces of at most 1 GiB, the most one call takes on every platform.
    unsigned piece = static_cast<unsigned>(std::min<std::size_t>(left, std::size_t{1} << 30));
    auto written = write(descriptor, next, piece);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

// Holds a stopping signal back for its lifetime, then takes it.
class SignalsHeldBack {
 public:
  SignalsHeldBack() { sectionsUnderway.fetch_add(1); }
  ~SignalsHeldBack() {
    if (sectionsUnderway.fetch_sub(1) != 1) return;
    int signal = deferredSignal.exchange(0);
    if (signal != 0) RemoveTemporariesAndStop(signal);
  }
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;
};

// Held while the temporaries are renamed into `folder`. Best effort: a folder that cannot be
// locked (not readable, say) is written without the lock.
class CommitLock {
 public:
  explicit CommitLock(const fs::path& folder);
  ~CommitLock();
  CommitLock(const CommitLock&) = delete;
  CommitLock& operator=(const CommitLock&) = delete;

 private:
#ifdef _WIN32
  HANDLE mutex_ = nullptr;
#else
  int descriptor_ = -1;
#endif
};

#ifdef _WIN32
// One mutex per folder, named after the folder's absolute path (case does not tell names
// apart on Windows); two folders that share a hash only wait for each other.
CommitLock::CommitLock(const fs::path& folder) {
  std::error_code error;
  std::wstring path = fs::absolute(folder.empty() ? fs::path(L".") : folder, error).native();
  std::uint64_t hash = 14695981039346656037ull;
  for (wchar_t c : path) {
    hash = (hash ^ static_cast<std::uint64_t>(std::towlower(c))) * 1099511628211ull;
  }
  wchar_t name[64];
  swprintf(name, 64, L"corvane-commit-%016llx", static_cast<unsigned long long>(hash));
  mutex_ = CreateMutexW(nullptr, FALSE, name);
  if (mutex_ != nullptr) WaitForSingleObject(mutex_, INFINITE);
}

CommitLock::~CommitLock() {
  if (mutex_ == nullptr) return;
  ReleaseMutex(mutex_);
  CloseHandle(mutex_);
}
#else
CommitLock::CommitLock(const fs::path& folder) {
  descriptor_ = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (descriptor_ >= 0 && flock(descriptor_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

CommitLock::~CommitLock() {
  if (descriptor_ >= 0) close(descriptor_);
}
#endif

}  // namespace

StagedFiles::~StagedFiles() {
  for (File& file : files_) Discard(file);
}

void StagedFiles::RemoveTemporariesOnSignals() {
#ifdef _WIN32
  const int signals[] = {SIGINT, SIGTERM, SIGBREAK};
#else
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
#endif
  for (int signal : signals) {
    if (std::signal(signal, RemoveTemporariesAndStop) == SIG_IGN) std::signal(signal, SIG_IGN);
  }
}

StagedFiles::File* StagedFiles::Find(const std::string& name) {
  for (File& file : files_) {
    if (file.name == name) return &file;
  }
  return nullptr;
}

void StagedFiles::Forget(File& file) {
  ForgetForSignals(file.signalSlot);
  file.signalSlot = -1;
  file.temporary.clear();
}

void StagedFiles::Discard(File& file) {
  if (file.descriptor >= 0) close(file.descriptor);
  file.descriptor = -1;
  if (!file.temporary.empty()) FileNames::RemoveFile(file.temporary);
  Forget(file);
}

// An existing file must be one a plain write could open; when the folder takes no temporary
// beside it, that opened file is the one written.
bool StagedFiles::OpenReplacement(File& file, const fs::file_status& old) {
  int existing = -1;
  if (fs::exists(old)) {
    if (ReadOnlyAttribute(old)) return false;
    existing = FileNames::OpenDescriptor(file.target, O_WRONLY | kBinary);
    if (existing < 0) return false;
  }
  {
    SignalsHeldBack creation;
    file.descriptor = CreateTemporary(file.target, file.temporary);
    if (file.descriptor >= 0) file.signalSlot = RememberForSignals(file.temporary);
  }
  if (file.descriptor < 0) {
    file.temporary.clear();
    file.descriptor = existing;
    file.truncateFirst = true;
    return existing >= 0;
  }
  if (existing >= 0) {
    close(existing);
    KeepPermissions(file.descriptor, old);
  }
  return true;
}

bool StagedFiles::Open(const std::string& name) {
  if (Find(name) != nullptr) return true;
  File file{name, FollowLinks(FileNames::Path(name)), {}, -1, -1, false};
  std::error_code error;
  fs::file_status status = fs::status(file.target, error);
  // A folder, or a name that cannot be looked up (a loop of links, a folder that cannot be
  // searched), fails as a plain write would.
  if (fs::is_directory(status) || status.type() == fs::file_type::none) return false;
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    file.descriptor = FileNames::OpenDescriptor(file.target, O_WRONLY | O_TRUNC | kBinary);
    if (file.descriptor < 0) return false;
  } else if (!OpenReplacement(file, status)) {
    return false;
  }
  files_.push_back(std::move(file));
  return true;
}

void StagedFiles::Stage(const std::string& name, std::string_view text) {
  if (!Open(name)) FailFile("Can NOT open file " + name);
  File& file = *Find(name);
  bool written =
      (!file.truncateFirst || EmptyFile(file.descriptor)) && WriteAll(file.descriptor, text);
  written = close(file.descriptor) == 0 && written;
  file.descriptor = -1;
  if (!written) FailFile("Can NOT write file " + name);
}

void StagedFiles::Commit() {
  auto staged = [](const File& file) { return !file.temporary.empty() && file.descriptor < 0; };
  auto first = std::find_if(files_.begin(), files_.end(), staged);
  if (first == files_.end()) return;
  CommitLock lock(first->target.parent_path());
  SignalsHeldBack renames;
  for (File& file : files_) {
    // Opened but never staged: nothing to put in place.
    if (!staged(file)) continue;
    std::error_code error;
    fs::rename(file.temporary, file.target, error);
    if (error) FailFile("Can NOT write file " + file.name);
    Forget(file);
  }
}
