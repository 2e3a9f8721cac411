#ifndef CORVANE_GRAPH_FILE_TEXT_H
#define CORVANE_GRAPH_FILE_TEXT_H

#include <string>
#include <string_view>

#include "io/TextIO.h"

// What the graph file readers share: the whole file, and the checked numbers of its lines.
namespace graph_files {

// The file's content; ends the run with "Can NOT open file NAME" when it cannot be read.
std::string ReadTextOrFail(const char* fileName);
// " at line N of NAME", for the messages.
std::string Where(std::size_t lineNumber, const char* fileName);
// A count in a header: an absent token reads as 0; one that is not a whole number of int's
// range is refused.
int ReadCount(TextIO::Scanner& scanner, const char* what, std::size_t lineNumber,
              const char* fileName);
// A vertex index token: a whole number naming a vertex of the graph, or the run ends.
int ReadVertex(std::string_view token, int vertexCount, const char* what, std::size_t lineNumber,
               const char* fileName);

}  // namespace graph_files

#endif
