#include "io/StagedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include "io/Failure.h"

namespace {

#ifdef _WIN32
constexpr int kBinary = O_BINARY;
#else
constexpr int kBinary = 0;
#endif

// A fresh name beside `target`, created exclusively so that no other file is ever overwritten;
// -1 when the folder does not take it.
int CreateTemporary(const std::string& target, std::string& temporary) {
  static const char kDigits[] = "0123456789abcdef";
  std::random_device seed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix = ".tmp-";
    for (unsigned bits = seed(), k = 0; k < 8; ++k, bits >>= 4) suffix += kDigits[bits & 15u];
    temporary = target + suffix;
    int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | kBinary, 0666);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;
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

}  // namespace

StagedFiles::~StagedFiles() {
  for (File& file : files_) Discard(file);
}

StagedFiles::File* StagedFiles::Find(const std::string& name) {
  for (File& file : files_) {
    if (file.name == name) return &file;
  }
  return nullptr;
}

void StagedFiles::Discard(File& file) {
  if (file.descriptor >= 0) close(file.descriptor);
  file.descriptor = -1;
  if (!file.temporary.empty()) std::remove(file.temporary.c_str());
  file.temporary.clear();
}

bool StagedFiles::Open(const std::string& name) {
  if (Find(name) != nullptr) return true;
  File file{name, name, "", -1};
  struct stat info;
  bool exists = stat(name.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) return false;
  if (exists && !S_ISREG(info.st_mode)) {
    file.descriptor = open(name.c_str(), O_WRONLY | O_TRUNC | kBinary);
  } else {
    // A link keeps pointing where it did: the file it points to is the one replaced.
    std::error_code ignored;
    if (std::filesystem::is_symlink(name, ignored)) {
      file.target = std::filesystem::canonical(name, ignored).string();
    }
    file.descriptor = CreateTemporary(file.target, file.temporary);
    if (file.descriptor < 0) file.temporary.clear();
  }
  if (file.descriptor < 0) return false;
  files_.push_back(std::move(file));
  return true;
}

void StagedFiles::Stage(const std::string& name, std::string_view text) {
  if (!Open(name)) FailFile("Can NOT open file " + name);
  File& file = *Find(name);
  bool written = WriteAll(file.descriptor, text);
  written = close(file.descriptor) == 0 && written;
  file.descriptor = -1;
  if (!written) FailFile("Can NOT write file " + name);
}

void StagedFiles::Commit() {
  for (File& file : files_) {
    // Opened but never staged: nothing to put in place.
    if (file.temporary.empty() || file.descriptor >= 0) continue;
    std::error_code error;
    std::filesystem::rename(file.temporary, file.target, error);
    if (error) FailFile("Can NOT write file " + file.name);
    file.temporary.clear();
  }
}
