#ifndef CORVANE_FILE_NAMES_H
#define CORVANE_FILE_NAMES_H

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// File names are UTF-8 everywhere in the program, as they are on Linux. On Windows the C
// runtime's narrow calls would read them in the ANSI code page, which cannot hold most names,
// so every file is opened here, through the wide calls.
namespace FileNames {

std::filesystem::path Path(const std::string& name);
// The name of `path` in UTF-8.
std::string Name(const std::filesystem::path& path);

// Whether both names are one existing file, under any spelling or link.
bool SameFile(const std::string& first, const std::string& second);

// fopen, open and remove of a UTF-8 name.
FILE* OpenFile(const std::string& name, const char* mode);
int OpenDescriptor(const std::filesystem::path& path, int flags, int mode = 0666);
void RemoveFile(const std::filesystem::path& path);

// The program's arguments in UTF-8: on Windows read again from the wide command line, since
// the narrow ones have lost what the code page lacks. Lives as long as the program uses argv.
class Arguments {
 public:
  Arguments(int argc, char** argv);
  int count() const { return static_cast<int>(pointers_.size()) - 1; }
  char** values() { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

}  // namespace FileNames

#endif
