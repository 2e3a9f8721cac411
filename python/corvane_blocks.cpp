// corvane._corvane._blocks: a block of a point cloud split in space, for corvane.dask. Every
// call is a function of its arguments (the states of a block go in and come out), so a task
// that a cluster runs again gives the same result.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "pipeline/PriorityBlock.h"

namespace py = pybind11;

namespace {

template <typename T>
using Array = py::array_t<T, py::array::c_style | py::array::forcecast>;

// One value per point of a block of `size` points.
template <typename T>
std::vector<T> VectorOf(const Array<T>& array, std::size_t size, const char* name) {
  if (array.ndim() != 1 || static_cast<std::size_t>(array.size()) != size) {
    throw py::value_error(std::string(name) + " must hold one value per point of the block");
  }
  return std::vector<T>(array.data(), array.data() + array.size());
}

template <typename T>
py::array_t<T> ArrayOf(const std::vector<T>& values) {
  py::array_t<T> array(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

// The rows of (m, d) points; the block needs them only while it is built.
PointSet PointSetOf(const Array<float>& points) {
  PointSet set;
  set.dimension = static_cast<unsigned>(points.shape(1));
  const py::ssize_t rows = points.shape(0);
  set.points.reserve(static_cast<std::size_t>(rows));
  for (py::ssize_t i = 0; i < rows; ++i) {
    set.points.emplace_back(points.data() + i * set.dimension, static_cast<int>(set.dimension));
  }
  return set;
}

// The block and what built it, so it travels between processes by its inputs.
class Block {
 public:
  Block(Array<float> points, Array<std::int64_t> globalIndex, Array<bool> owned, float epsilon,
        float delta, bool graphDistance, std::uint64_t seed)
      : points_(points),
        globalIndex_(globalIndex),
        owned_(owned),
        epsilon_(epsilon),
        delta_(delta),
        graphDistance_(graphDistance),
        seed_(seed) {
    if (points.ndim() != 2 || globalIndex.ndim() != 1 || owned.ndim() != 1 ||
        globalIndex.shape(0) != points.shape(0) || owned.shape(0) != points.shape(0)) {
      throw py::value_error("a block takes (m, d) points, m global indices and m owned flags");
    }
    std::vector<VertexIndex> indices(globalIndex.data(), globalIndex.data() + globalIndex.size());
    std::vector<bool> own(owned.data(), owned.data() + owned.size());
    const PointSet set = PointSetOf(points);
    py::gil_scoped_release release;
    block_ = std::make_unique<PriorityBlock>(set, std::move(indices), std::move(own), epsilon,
                                             delta, graphDistance, seed);
  }

  py::array_t<std::uint64_t> UndecidedPriorities(const Array<std::uint8_t>& states,
                                                 std::size_t most) {
    std::vector<std::uint8_t> given = VectorOf<std::uint8_t>(states, block_->Size(), "states");
    std::vector<std::uint64_t> top;
    {
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> lock(mutex_);
      block_->Rounds().SetStates(given);
      top = block_->Rounds().UndecidedPriorities(most);
    }
    return ArrayOf(top);
  }

  py::tuple Round(const Array<std::uint8_t>& states, std::uint64_t threshold) {
    std::vector<std::uint8_t> given = VectorOf<std::uint8_t>(states, block_->Size(), "states");
    std::size_t left = 0;
    {
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> lock(mutex_);
      block_->Rounds().SetStates(given);
      left = block_->Rounds().Round(threshold);
      given = block_->Rounds().States();
    }
    return py::make_tuple(ArrayOf(given), left);
  }

  py::array_t<LandmarkOrdinal> Colours(const Array<LandmarkOrdinal>& ordinal) {
    std::vector<LandmarkOrdinal> given =
        VectorOf<LandmarkOrdinal>(ordinal, block_->Size(), "ordinal");
    std::vector<LandmarkOrdinal> colours;
    {
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> lock(mutex_);
      colours = block_->Rounds().Colours(given);
    }
    return ArrayOf(colours);
  }

  // Per dimension 1 to dim: the sets as an (m, d + 1) array of colours and their keys, with
  // `births` also their births.
  py::list ColourSets(const Array<LandmarkOrdinal>& colours, int dim, bool births) {
    std::vector<LandmarkOrdinal> given =
        VectorOf<LandmarkOrdinal>(colours, block_->Size(), "colours");
    std::vector<ColourSetTable> tables;
    const PointSet points = births ? PointSetOf(points_.cast<Array<float>>()) : PointSet();
    {
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> lock(mutex_);
      tables = block_->ColourSets(given, dim, births ? &points : nullptr);
    }
    py::list result;
    for (const ColourSetTable& table : tables) {
      py::array sets = ArrayOf(table.colours);
      py::array shaped = sets.reshape(
          {static_cast<py::ssize_t>(table.Size()), static_cast<py::ssize_t>(table.dimension + 1)});
      result.append(births ? py::make_tuple(shaped, ArrayOf(table.firstMet), ArrayOf(table.births))
                           : py::make_tuple(shaped, ArrayOf(table.firstMet)));
    }
    return result;
  }

  py::tuple Inputs() const {
    return py::make_tuple(points_, globalIndex_, owned_, epsilon_, delta_, graphDistance_, seed_);
  }

 private:
  py::array points_;
  py::array globalIndex_;
  py::array owned_;
  float epsilon_;
  float delta_;
  bool graphDistance_;
  std::uint64_t seed_;
  std::unique_ptr<PriorityBlock> block_;
  std::mutex mutex_;
};

}  // namespace

void BindBlocks(py::module_ module) {
  py::class_<Block>(module, "Block")
      .def(py::init<Array<float>, Array<std::int64_t>, Array<bool>, float, float, bool,
                    std::uint64_t>(),
           py::arg("points"), py::arg("global_index"), py::arg("owned"), py::arg("epsilon"),
           py::arg("delta"), py::arg("graph_distance"), py::arg("seed"))
      .def("undecided_priorities", &Block::UndecidedPriorities, py::arg("states"), py::arg("most"))
      .def("round", &Block::Round, py::arg("states"), py::arg("threshold"))
      .def("colours", &Block::Colours, py::arg("ordinal"))
      .def("colour_sets", &Block::ColourSets, py::arg("colours"), py::arg("dim"),
           py::arg("births") = false)
      .def(py::pickle([](const Block& block) { return block.Inputs(); },
                      [](const py::tuple& inputs) {
                        return std::make_unique<Block>(
                            inputs[0].cast<py::array_t<float, py::array::c_style>>(),
                            inputs[1].cast<py::array_t<std::int64_t, py::array::c_style>>(),
                            inputs[2].cast<py::array_t<bool, py::array::c_style>>(),
                            inputs[3].cast<float>(), inputs[4].cast<float>(),
                            inputs[5].cast<bool>(), inputs[6].cast<std::uint64_t>());
                      }));
}
