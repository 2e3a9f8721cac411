// Times corvane-betti on a complex of about a million simplices: the Kuhn triangulation of the
// 3-torus on an N x N x N grid (26 N^3 simplices, Betti numbers 1, 3, 3, 1). The baselines,
// measured in the same run, are the bare read of the file and the reader's parse and
// validation; what corvane-betti takes beyond the latter is the boundary matrix and its
// reduction.
//
// Built with the other benchmarks (cmake -DCORVANE_BENCH=ON), or alone from the repository:
//   g++ -std=c++17 -O2 -fopenmp -ffp-contract=off -Isrc bench/bench_betti.cpp
//       src/complexfile/ComplexFileReader.cpp src/io/*.cpp
//       -o bench_betti      (one line)
//   ./bench_betti build/corvane-betti [N]      (N from 3 to 40, default 34: 1,021,904 simplices)
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "complexfile/ComplexFileReader.h"
#include "io/TextIO.h"

namespace {

using Simplex = std::vector<int>;

// The simplices of one size as sorted label tuples packed 16 bits a label.
using PackedSimplices = std::vector<std::uint64_t>;

std::uint64_t Pack(const Simplex& simplex) {
  std::uint64_t packed = 0;
  for (int label : simplex) packed = (packed << 16) | static_cast<std::uint64_t>(label);
  return packed;
}

// Each unit cube of the periodic grid splits into the six tetrahedra that climb from its
// lowest to its highest corner one axis at a time, in every order of the axes.
std::vector<Simplex> KuhnTetrahedra(int n) {
  auto vertex = [n](int x, int y, int z) { return ((x % n) * n + (y % n)) * n + (z % n); };
  std::vector<Simplex> tetrahedra;
  std::array<int, 3> axes = {0, 1, 2};
  for (int x = 0; x < n; ++x) {
    for (int y = 0; y < n; ++y) {
      for (int z = 0; z < n; ++z) {
        std::sort(axes.begin(), axes.end());
        do {
          std::array<int, 3> corner = {x, y, z};
          Simplex tetrahedron = {vertex(x, y, z)};
          for (int axis : axes) {
            ++corner[axis];
            tetrahedron.push_back(vertex(corner[0], corner[1], corner[2]));
          }
          std::sort(tetrahedron.begin(), tetrahedron.end());
          tetrahedra.push_back(tetrahedron);
        } while (std::next_permutation(axes.begin(), axes.end()));
      }
    }
  }
  return tetrahedra;
}

// Every face with at least two labels, by size.
std::vector<PackedSimplices> Closure(const std::vector<Simplex>& tetrahedra) {
  std::vector<PackedSimplices> bySize(5);
  for (const Simplex& tetrahedron : tetrahedra) {
    for (unsigned mask = 1; mask < 16; ++mask) {
      Simplex face;
      for (int i = 0; i < 4; ++i) {
        if (mask & (1u << i)) face.push_back(tetrahedron[i]);
      }
      if (face.size() >= 2) bySize[face.size()].push_back(Pack(face));
    }
  }
  for (PackedSimplices& simplices : bySize) {
    std::sort(simplices.begin(), simplices.end());
    simplices.erase(std::unique(simplices.begin(), simplices.end()), simplices.end());
  }
  return bySize;
}

void AppendSimplexLine(std::string& text, std::uint64_t packed, int size) {
  text += std::to_string(size);
  for (int i = 0; i < size; ++i) {
    text += ' ';
    text += std::to_string((packed >> (16 * i)) & 0xffff);
  }
  text += " \n";
}

// The complex file as corvane writes it: labels largest first, dimensions increasing.
std::size_t WriteComplexFile(const std::string& path, int n) {
  int vertices = n * n * n;
  std::string text = "3 " + std::to_string(vertices) + "\n";
  for (int v = 0; v < vertices; ++v) {
    text += std::to_string(v / (n * n)) + " " + std::to_string(v / n % n) + " " +
            std::to_string(v % n) + " \n";
  }
  std::size_t simplices = static_cast<std::size_t>(vertices);
  std::vector<PackedSimplices> bySize = Closure(KuhnTetrahedra(n));
  for (int size = 2; size <= 4; ++size) {
    for (std::uint64_t packed : bySize[size]) AppendSimplexLine(text, packed, size);
    simplices += bySize[size].size();
  }
  TextIO::WriteWholeFileOrFail(path, text + "\n");
  return simplices;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: bench_betti PATH_TO_CORVANE_BETTI [N]\n";
    return 2;
  }
  const std::string tool = argv[1];
  const int n = argc > 2 ? std::atoi(argv[2]) : 34;
  if (n < 3 || n > 40) {
    std::cerr << "N must lie between 3 and 40, so that labels pack in 16 bits\n";
    return 2;
  }
  const std::string file = "bench_betti_complex.txt";
  const std::string report = "bench_betti_report.txt";
  std::size_t simplices = WriteComplexFile(file, n);

  bench_support::Stopwatch readClock;
  std::string text;
  TextIO::ReadWholeFile(file, text);
  double readSeconds = readClock.Seconds();

  bench_support::Stopwatch parseClock;
  ListedComplex complex = ComplexFileReader::ReadComplexFile(file);
  double parseSeconds = parseClock.Seconds();

  bench_support::Stopwatch toolClock;
  int status = std::system(("\"" + tool + "\" " + file + " > " + report).c_str());
  double toolSeconds = toolClock.Seconds();

  std::string output;
  TextIO::ReadWholeFile(report, output);
  std::cout << "complex: 3-torus, N = " << n << ", " << simplices << " simplices up to dimension "
            << complex.topDimension() << ", " << text.size() / 1e6 << " MB\n"
            << "read file:          " << readSeconds << " s\n"
            << "parse and validate: " << parseSeconds << " s (" << parseSeconds / readSeconds
            << " x read)\n"
            << "corvane-betti:      " << toolSeconds << " s (" << toolSeconds / parseSeconds
            << " x parse; boundary and reduction about " << toolSeconds - parseSeconds << " s)\n"
            << "status " << status << ", output:\n"
            << output.substr(0, output.size() - 1);
  bool expected = output.rfind("betti[0] = 1\nbetti[1] = 3\nbetti[2] = 3\nbetti[3] = 1\n", 0) == 0;
  std::cout << (expected ? "Betti numbers as expected\n" : "UNEXPECTED Betti numbers\n");
  return expected && status == 0 ? 0 : 1;
}
