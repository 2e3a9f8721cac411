#ifndef CORVANE_STAGED_FILES_H
#define CORVANE_STAGED_FILES_H

#include <string>
#include <string_view>
#include <vector>

// Output files that take their new content all together or not at all. Each file is written
// to a temporary file beside it (NAME.tmp-XXXXXXXX, in the same folder, so the rename cannot
// cross file systems), and Commit renames every temporary onto its name only once all of
// them are complete. A set destroyed without Commit, a failed run, removes its temporaries
// and leaves the earlier files as they were.
//
// A name that is a device or a pipe (/dev/stdout, /dev/full) cannot be replaced by a rename;
// it is written in place, as a plain write would.
class StagedFiles {
 public:
  StagedFiles() = default;
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;
  ~StagedFiles();

  // Creates the temporary of `name` now, empty, so that a folder which cannot take the file
  // is found before the work that computes it. False when the temporary cannot be created or
  // a folder stands at `name`.
  bool Open(const std::string& name);
  // Writes `text` as the new content of `name`, once per name, opening it first when Open was
  // not called. Ends the run with "Can NOT open file NAME" or "Can NOT write file NAME".
  void Stage(const std::string& name, std::string_view text);
  // Renames every staged file into place, in the order they were opened; a file opened but
  // never staged is left out. Ends the run with "Can NOT write file NAME" when a rename fails.
  void Commit();

 private:
  struct File {
    std::string name;
    std::string target;     // where the content goes: `name`, or the file a link points to
    std::string temporary;  // empty when the target is written in place
    int descriptor = -1;
  };

  File* Find(const std::string& name);
  void Discard(File& file);

  std::vector<File> files_;
};

#endif
