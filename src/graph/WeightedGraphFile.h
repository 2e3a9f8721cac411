#ifndef CORVANE_WEIGHTED_GRAPH_FILE_H
#define CORVANE_WEIGHTED_GRAPH_FILE_H

#include <cstddef>

#include "graph/CompressedRows.h"
#include "graph/SimpleGraph.h"
#include "io/TextIO.h"

// The weighted-graph file of the graph road: its edges in the rows of both their ends with
// their weights (BothWaysFromEdges: a repeated pair takes its last weight), its coordinate
// rows appended to `table`. The lines after the header are parsed in pieces of about
// `pieceBytes` on every core, and the file's text is released before the rows are built. The
// run ends on an unreadable or malformed file, naming its first bad line whichever thread met
// it; a file without a header gives no rows and leaves `table` as it was.
CompressedRows ReadWeightedGraphFileQuietly(const char* fileName, CoordinateTable& table,
                                            std::size_t pieceBytes = TextIO::kPieceBytes);
// The same between the console lines "Reading < NAME > " and "---- Done ----".
CompressedRows ReadWeightedGraphFile(const char* fileName, CoordinateTable& table);

#endif
