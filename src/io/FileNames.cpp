/*
 * Converts between UTF-8 names and paths and makes the platform's file calls with them. On Windows
 * a name reaches the system in wide form; elsewhere its bytes are passed as they are. Arguments
 * owns copies of the command line's words and offers them as an argv-shaped array.
 */
#include "io/FileNames.h"

#include <fcntl.h>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace FileNames {

std::filesystem::path Path(const std::string& name) {
  return std::filesystem::u8path(name);
}

std::string Name(const std::filesystem::path& path) {
  return path.u8string();
}

bool SameFile(const std::string& first, const std::string& second) {
  std::error_code missing;
  // With an error code the call does not throw, so names without a file give false.
  return std::filesystem::equivalent(Path(first), Path(second), missing);
}

#ifdef _WIN32
FILE* OpenFile(const std::string& name, const char* mode) {
  std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(Path(name).c_str(), wideMode.c_str());
}

int OpenDescriptor(const std::filesystem::path& path, int flags, int mode) {
  return _wopen(path.c_str(), flags, mode);
}

void RemoveFile(const std::filesystem::path& path) {
  _wremove(path.c_str());
}

Arguments::Arguments(int argc, char** argv) {
  int wideCount = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &wideCount);
  // The narrow arguments serve when the wide split fails or disagrees with argc.
  if (wide != nullptr && wideCount == argc) {
    for (int i = 0; i < wideCount; ++i) words_.push_back(Name(std::filesystem::path(wide[i])));
  } else {
    words_.assign(argv, argv + argc);
  }
  if (wide != nullptr) LocalFree(wide);
  // Pointers are taken only once words_ is complete, as its growth could move the strings.
  for (std::string& word : words_) pointers_.push_back(word.data());
  pointers_.push_back(nullptr);
}
#else
FILE* OpenFile(const std::string& name, const char* mode) {
  return std::fopen(name.c_str(), mode);
}

int OpenDescriptor(const std::filesystem::path& path, int flags, int mode) {
  return open(path.c_str(), flags, mode);
}

void RemoveFile(const std::filesystem::path& path) {
  unlink(path.c_str());
}

Arguments::Arguments(int argc, char** argv) : words_(argv, argv + argc) {
  for (std::string& word : words_) pointers_.push_back(word.data());
  // Ends the array as argv does; count() leaves this entry out.
  pointers_.push_back(nullptr);
}
#endif

}  // namespace FileNames
