// Reads a generated 3-D point file (1,000,000 points, or the count given) and compares the
// reader's throughput with a loop that only converts the same numbers with std::from_chars;
// then reads the same points from a float64 .npy file.
//   bench_point_read --write COUNT TEXT NPY32 NPY64   writes the three files of COUNT points
//   bench_point_read --read FILE                      prints the fastest of three reads, in s
// (bench/read_points.sh times those against its references.)
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "io/TextIO.h"
#include "points/PointCloud.h"

static void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// The start of a .npy file of `points` 3-D points of the little-endian dtype `descr`.
static std::string NpyHeader(const char* descr, long long points) {
  std::string header = std::string("{'descr': '") + descr +
                       "', 'fortran_order': False, 'shape': (" + std::to_string(points) + ", 3), }";
  header.append((64 - (10 + header.size() + 1) % 64) % 64, ' ');
  header.push_back('\n');
  std::string npy = std::string("\x93NUMPY\x01\x00", 8);
  npy.push_back(static_cast<char>(header.size() & 0xFF));
  npy.push_back(static_cast<char>(header.size() >> 8));
  return npy + header;
}

// The text file, and the same points as float64 values in a .npy file at `npyPath` and, with
// a `npy32Path`, as float32 values there.
static std::string GenerateFiles(const std::string& path, const std::string& npyPath,
                                 long long points, const std::string& npy32Path = "") {
  std::mt19937 generator(7);
  std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f);
  std::string text = "3\n";
  std::string npy = NpyHeader("<f8", points);
  std::string npy32 = npy32Path.empty() ? "" : NpyHeader("<f4", points);
  for (long long i = 0; i < points; ++i) {
    for (int j = 0; j < 3; ++j) {
      const float value = coordinate(generator);
      TextIO::AppendFloat(text, value);
      text.push_back(' ');
      const double wide = value;
      npy.append(reinterpret_cast<const char*>(&wide), sizeof wide);
      if (!npy32Path.empty()) npy32.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    text.push_back('\n');
  }
  WriteFile(path, text);
  WriteFile(npyPath, npy);
  if (!npy32Path.empty()) WriteFile(npy32Path, npy32);
  return text;
}

// The fastest of `runs` reads of the file, in seconds.
static double FastestRead(const std::string& path, int runs = 2) {
  double fastest = 0;
  for (int run = 0; run < runs; ++run) {
    PointCloud set;
    bench_support::Stopwatch clock;
    set.ReadPointsQuietly(path.c_str());
    const double seconds = clock.Seconds();
    if (run == 0 || seconds < fastest) fastest = seconds;
  }
  return fastest;
}

// The baseline: conversion of every number of the text, nothing else.
static double ConvertOnly(const std::string& text) {
  double checksum = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\n')) ++p;
    float value = 0;
    auto result = std::from_chars(p, end, value);
    if (result.ptr == p) break;
    checksum += value;
    p = result.ptr;
  }
  return checksum;
}

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--write") {
    GenerateFiles(argv[3], argv[5], std::atoll(argv[2]), argv[4]);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--read") {
    std::cout << FastestRead(argv[2], 3) << "\n";
    return 0;
  }
  const int points = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const std::string path = "/tmp/corvane-bench-points.txt";
  const std::string npyPath = "/tmp/corvane-bench-points.npy";
  std::string text = GenerateFiles(path, npyPath, points);
  double megabytes = static_cast<double>(text.size()) / 1e6;

  bench_support::Stopwatch baselineClock;
  double checksum = ConvertOnly(text);
  double baseline = baselineClock.Seconds();

  // The first read takes every page of its memory fresh from the system; the second reuses
  // the heap the first one released, which shows what the parsing itself costs.
  double reader[2] = {0, 0};
  std::size_t count = 0;
  for (double& seconds : reader) {
    PointCloud set;
    bench_support::Stopwatch readerClock;
    {
      bench_support::QuietStdout quiet;
      set.ReadPointsFromFile(path.c_str());
    }
    seconds = readerClock.Seconds();
    count = set.Size();
  }

  std::cout << "file: " << megabytes << " MB, " << count << " points (checksum " << checksum
            << ")\n";
  std::cout << "from_chars baseline: " << megabytes / baseline << " MB/s\n";
  std::cout << "ReadPointsFromFile, fresh memory:  " << megabytes / reader[0] << " MB/s\n";
  std::cout << "ReadPointsFromFile, reused memory: " << megabytes / reader[1] << " MB/s\n";
  std::cout << "reader / baseline time ratio: " << reader[0] / baseline << " (fresh), "
            << reader[1] / baseline << " (reused)\n";
  std::cout << "text file, fastest of two reads: " << FastestRead(path) << " s\n";
  std::cout << ".npy file (float64), fastest of two reads: " << FastestRead(npyPath) << " s\n";
  std::remove(path.c_str());
  std::remove(npyPath.c_str());
}
