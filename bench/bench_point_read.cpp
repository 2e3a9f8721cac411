// Reads a generated 1,000,000-point 3-D point file and compares the reader's throughput with
// a loop that only converts the same numbers with std::from_chars.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "io/TextIO.h"
#include "points/PointSet.h"

static std::string GenerateFile(const std::string& path, int points) {
  std::mt19937 generator(7);
  std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f);
  std::string text = "3\n";
  for (int i = 0; i < points; ++i) {
    for (int j = 0; j < 3; ++j) {
      TextIO::AppendFloat(text, coordinate(generator));
      text.push_back(' ');
    }
    text.push_back('\n');
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  return text;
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

int main() {
  const std::string path = "/tmp/corvane-bench-points.txt";
  std::string text = GenerateFile(path, 1000000);
  double megabytes = static_cast<double>(text.size()) / 1e6;

  bench_support::Stopwatch baselineClock;
  double checksum = ConvertOnly(text);
  double baseline = baselineClock.Seconds();

  // The first read takes every page of its memory fresh from the system; the second reuses
  // the heap the first one released, which shows what the parsing itself costs.
  double reader[2] = {0, 0};
  unsigned int count = 0;
  for (double& seconds : reader) {
    PointSet set;
    bench_support::Stopwatch readerClock;
    {
      bench_support::QuietStdout quiet;
      set.ReadPointsFromFile(path.c_str());
    }
    seconds = readerClock.Seconds();
    count = set.points.size();
  }

  std::cout << "file: " << megabytes << " MB, " << count << " points (checksum " << checksum
            << ")\n";
  std::cout << "from_chars baseline: " << megabytes / baseline << " MB/s\n";
  std::cout << "ReadPointsFromFile, fresh memory:  " << megabytes / reader[0] << " MB/s\n";
  std::cout << "ReadPointsFromFile, reused memory: " << megabytes / reader[1] << " MB/s\n";
  std::cout << "reader / baseline time ratio: " << reader[0] / baseline << " (fresh), "
            << reader[1] / baseline << " (reused)\n";
  std::remove(path.c_str());
}
