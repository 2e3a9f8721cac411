// The complex-file reader of corvane-betti on arbitrary file contents.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "complexfile/ComplexFileReader.h"
#include "io/TextIO.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  return 0;
}

// An accepted file ends with its closing empty line, and every face of every simplex it
// lists is listed too.
static void CheckComplex(std::string_view text, const ListedComplex& complex) {
  // Overwritten for every line, so after the scan it tells about the last one. It starts false, so
  // a text that yields no line fails the check.
  bool lastLineBlank = false;
  TextIO::ForEachLine(text, [&](std::string_view line, std::size_t) {
    lastLineBlank = line.find_first_not_of(" \t\v\f") == std::string_view::npos;
    return true;
  });
  fuzz::Require(lastLineBlank, "the file ends with its closing empty line");
  // Starts at edges, since vertices have no facets to look up. Checking only facets is enough:
  // each listed facet is checked in its own dimension, which covers the smaller faces in turn.
  for (int d = 1; d <= complex.topDimension(); ++d) {
    for (std::size_t position = 0; position < complex.dimensions[d].count(); ++position) {
      ComplexFileReader::ForEachFacet(complex, d, position, [](std::size_t facet) {
        fuzz::Require(facet != SimplexTable::kAbsent, "every facet listed");
      });
    }
  }
}

// Landmark count, then the number of simplices per dimension: a tetrahedron's boundary gives "4: 4
// 6 4".
static std::string Describe(const ListedComplex& complex) {
  std::string description = std::to_string(complex.landmarkCount) + ":";
  for (const SimplexTable& table : complex.dimensions) {
    description += " " + std::to_string(table.count());
  }
  return description;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz::ReadsAlikeInEverySpelling(
      text, "complex.txt", fuzz::kComplexFileRefusals, [&](const std::string& path) {
        ListedComplex complex = ComplexFileReader::ReadComplexFile(path);
        // This checks the original text even when path holds a respelling of it.
        CheckComplex(text, complex);
        return Describe(complex);
      });
  return 0;
}
