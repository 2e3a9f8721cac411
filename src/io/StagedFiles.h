#ifndef CORVANE_STAGED_FILES_H
#define CORVANE_STAGED_FILES_H

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Output files that take their new content all together or not at all. Each file is written
// to a temporary file beside it (NAME.tmp-XXXXXXXX, in the same folder, so the rename cannot
// cross file systems; the name is shortened where the suffix would pass the length a name
// may have), and Commit renames every temporary onto its name only once all of them are
// complete. A set destroyed without Commit, a failed run, removes its temporaries and leaves
// the earlier files as they were.
//
// A replaced file keeps its permissions. An existing file that a plain write could not open
// is refused; one that can be written in a folder that takes no new file is written in place,
// as is a name that is a device or a pipe (/dev/stdout, /dev/full). A link is followed, to a
// file not yet there too: the file it points to is the one written.
//
// Commits into one folder are serialised, by an advisory lock on the folder (POSIX) or a
// named mutex (Windows) held from the first rename to the last, so that two runs writing the
// same names leave the files of one run or of the other, never some of each.
class StagedFiles {
 public:
  StagedFiles() = default;
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;
  ~StagedFiles();

  // Creates the temporary of `name` now, empty, so that a folder which cannot take the file
  // is found before the work that computes it. False when the file cannot be written or a
  // folder stands at `name`.
  bool Open(const std::string& name);
  // Writes `text` as the new content of `name`, once per name, opening it first when Open was
  // not called. Ends the run with "Can NOT open file NAME" or "Can NOT write file NAME".
  void Stage(const std::string& name, std::string_view text);
  // Renames every staged file into place, in the order they were opened; a file opened but
  // never staged is left out. Ends the run with "Can NOT write file NAME" when a rename fails.
  void Commit();

  // From now on SIGINT, SIGTERM, SIGHUP and SIGPIPE (Ctrl-C and Ctrl-Break on Windows) remove
  // every temporary of the process and then end it as the signal would have; a signal that
  // was ignored stays ignored. For executables, which own their signals.
  static void RemoveTemporariesOnSignals();

 private:
  struct File {
    std::string name;
    std::filesystem::path target;     // where the content goes: `name`, or where links lead
    std::filesystem::path temporary;  // empty when the target is written in place
    int descriptor = -1;
    int signalSlot = -1;         // the temporary's entry for the signal handler, -1 when none
    bool truncateFirst = false;  // an existing file written in place
  };

  File* Find(const std::string& name);
  bool OpenReplacement(File& file, const std::filesystem::file_status& old);
  void Forget(File& file);
  void Discard(File& file);

  std::vector<File> files_;
};

#endif
