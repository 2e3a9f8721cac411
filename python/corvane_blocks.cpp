// corvane._corvane._blocks: a block of a point cloud split in space, for corvane.dask, and the
// rules of the priority order that corvane.dask's driver follows. Every call is a function of
// its arguments (the states of a block go in and come out), so a task that a cluster runs
// again gives the same result.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "corvane_arguments.h"
#include "corvane_arrays.h"
#include "pipeline/PriorityBlock.h"
#include "sampling/PriorityOrder.h"

namespace py = pybind11;
using namespace binding;

namespace {

// Arguments of another type or layout are converted to a contiguous row-major array of T, so the
// data() pointers below can be read as a flat run of size() values.
template <typename T>
using Array = py::array_t<T, py::array::c_style | py::array::forcecast>;

// One value per point of a block of `size` points.
template <typename T>
std::vector<T> VectorOf(const Array<T>& array, std::size_t size, const char* name) {
  // The number of dimensions is checked as well as the size, so an (m, 1) array is refused
  // although it holds m values.
  if (array.ndim() != 1 || static_cast<std::size_t>(array.size()) != size) {
    throw py::value_error(std::string(name) + " must hold one value per point of the block");
  }
  // The copy lets the callers work after they release the interpreter lock, without depending on
  // the numpy buffer.
  return std::vector<T>(array.data(), array.data() + array.size());
}

// The block and what built it, so it travels between processes by its inputs; its methods
// are bound through Constructed.
class Block {
 public:
  // Keeps the Python arguments as they came, for pickling, and builds the C++ block from checked
  // copies of them. A bad argument throws before block_ is set, so no half-built Block results.
  Block(const py::object& points, const py::object& globalIndex, const py::object& owned,
        const py::object& epsilon, const py::object& delta, const py::object& dim,
        const py::object& graphDistance, const py::object& seed)
      : points_(points),
        globalIndex_(globalIndex),
        owned_(owned),
        epsilon_(epsilon),
        delta_(delta),
        dim_(dim),
        graphDistance_(graphDistance),
        seed_(seed) {
    const RunParameters parameters = CheckedRunParameters(epsilon, delta, dim, graphDistance);
    const std::uint64_t prioritySeed = PrioritySeedOf(seed);
    // The cloud may hold a reference to the numpy array. It is declared before the interpreter
    // lock is released, so it is destroyed after the lock is held again, as dropping a Python
    // reference requires.
    const PointCloud set = PointsFromArray(points);
    const Array<std::int64_t> indices = globalIndex;
    const Array<bool> own = owned;
    // The dimension counts come first because shape(0) does not exist for a scalar array. With (5,
    // 3) points, both other arrays must have shape (5,).
    if (indices.ndim() != 1 || own.ndim() != 1 ||
        static_cast<std::size_t>(indices.shape(0)) != set.Size() ||
        static_cast<std::size_t>(own.shape(0)) != set.Size()) {
      throw py::value_error("a block takes (m, d) points, m global indices and m owned flags");
    }
    std::vector<GlobalIndex> members(indices.data(), indices.data() + indices.size());
    std::vector<bool> ownedFlags(own.data(), own.data() + own.size());
    // PriorityBlock is not given the dimension here, so it is kept for ColourSets to pass on.
    maxDim_ = parameters.dim;
    // From here on only C++ values are used, so other Python threads can run during the build. Any
    // step that touches a Python object must stay above this line.
    py::gil_scoped_release release;
    block_ = std::make_unique<PriorityBlock>(set, std::move(members), std::move(ownedFlags),
                                             parameters.epsilon, parameters.delta,
                                             parameters.useGraphDistance, prioritySeed);
  }

  // Loads the caller's states into the block's rounds and then queries them. Whatever an earlier
  // call left there is overwritten, which is what makes the result depend on the arguments alone.
  py::array_t<std::uint64_t> UndecidedPriorities(const Array<std::uint8_t>& states,
                                                 std::size_t most) {
    std::vector<std::uint8_t> given = VectorOf<std::uint8_t>(states, block_->Size(), "states");
    std::vector<std::uint64_t> top;
    {
      // The interpreter lock is released before the mutex is taken. In the other order, a thread
      // waiting for the mutex could hold the interpreter lock that the mutex's owner needs to
      // finish. At the end of the scope the mutex goes first, then the interpreter lock is taken
      // back.
      py::gil_scoped_release release;
      // One lock covers both setting the states and reading the answer, otherwise two threads on
      // the same Block could read results from each other's states.
      std::lock_guard<std::mutex> lock(mutex_);
      block_->Rounds().SetStates(given);
      top = block_->Rounds().UndecidedPriorities(most);
    }
    // Creating a numpy array needs the interpreter lock, so the result is built after the scope
    // above has ended.
    return ArrayOf(top);
  }

  // A round from this block's states and, for its halo, its owners' states.
  py::tuple Round(const Array<std::uint8_t>& states, const Array<std::uint8_t>& haloStates,
                  std::uint64_t threshold) {
    // Both arrays cover every row of the block, owned and halo alike, so a row has the same
    // position in each.
    std::vector<std::uint8_t> given = VectorOf<std::uint8_t>(states, block_->Size(), "states");
    const std::vector<std::uint8_t> halo =
        VectorOf<std::uint8_t>(haloStates, block_->Size(), "halo_states");
    std::size_t left = 0;
    {
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> lock(mutex_);
      block_->Rounds().SetStates(given, halo);
      left = block_->Rounds().Round(threshold);
      // The input vector is reused for the states after the round. They are read under the same
      // lock as the round, before another call can replace them.
      given = block_->Rounds().States();
    }
    return py::make_tuple(ArrayOf(given), left);
  }

  // Reads only the block's size, not the states held by the rounds, so it takes no mutex.
  py::array_t<std::uint8_t> InitialStates() const {
    return ArrayOf(std::vector<std::uint8_t>(block_->Size(), PriorityRounds::kUndecided));
  }

  // Works from the given states alone and leaves the shared rounds untouched, so neither the mutex
  // nor a release of the interpreter lock is needed.
  py::array_t<bool> Landmarks(const Array<std::uint8_t>& states) const {
    const std::vector<std::uint8_t> given =
        VectorOf<std::uint8_t>(states, block_->Size(), "states");
    py::array_t<bool> landmark(static_cast<py::ssize_t>(given.size()));
    // The new array's memory is not initialised; the loop writes every entry.
    bool* out = landmark.mutable_data();
    for (std::size_t k = 0; k < given.size(); ++k) out[k] = PriorityRounds::IsLandmark(given[k]);
    return landmark;
  }

  // Unlike UndecidedPriorities and Round, this loads no states: the ordinals are all that it hands
  // over. It still takes the mutex because it works through the same rounds object.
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

  // Per dimension 1 to dim: the sets as an (m, d + 1) array of colours, each set's place in
  // its vertex's list and that vertex's global index (BlockColourSets), with `births` also
  // their births.
  py::list ColourSets(const Array<LandmarkOrdinal>& colours, bool births) {
    std::vector<LandmarkOrdinal> given =
        VectorOf<LandmarkOrdinal>(colours, block_->Size(), "colours");
    std::vector<BlockColourSets> sets;
    // The block keeps no points; the births' edge lengths read them again.
    const PointCloud points = births ? PointsFromArray(points_) : PointCloud();
    {
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> lock(mutex_);
      // A null pointer asks for sets without births. The cloud is declared outside the scope, so
      // it outlives the call and is released with the interpreter lock held.
      sets = block_->ColourSets(given, maxDim_, births ? &points : nullptr);
    }
    py::list result;
    for (const BlockColourSets& met : sets) {
      // The item order is a contract with BlockSetsFromPython, which reads by position: colours,
      // places, vertices, then births if there are any.
      result.append(TableToPython(met.table, {ArrayOf(met.table.firstMet), ArrayOf(met.vertex)}));
    }
    return result;
  }

  // The order must match the constructor's parameters, since unpickling passes the items back by
  // position.
  py::tuple Inputs() const {
    return py::make_tuple(points_, globalIndex_, owned_, epsilon_, delta_, dim_, graphDistance_,
                          seed_);
  }

  // The table's sets as an (m, d + 1) array, then `keys`, then its births when it has them.
  static py::tuple TableToPython(const ColourSetTable& table, const std::vector<py::array>& keys) {
    py::list items;
    // The colours are stored flat, d + 1 per set. Two sets of dimension 2 are six values and
    // become a (2, 3) array.
    items.append(ArrayOf(table.colours)
                     .reshape({static_cast<py::ssize_t>(table.Size()),
                               static_cast<py::ssize_t>(table.dimension + 1)}));
    for (const py::array& key : keys) items.append(key);
    // An empty table gets no births item even when births were asked for, so a reader must go by
    // the tuple's length. Births follow the keys, so their position depends on how many keys were
    // passed: index 3 after two keys, index 2 after one.
    if (table.births.size() == table.Size() && !table.births.empty()) {
      items.append(ArrayOf(table.births));
    }
    return py::tuple(items);
  }

 private:
  // These are references to the caller's objects, not copies. Changing the points array in place
  // after construction would change what ColourSets and pickling read, but not the block already
  // built.
  py::object points_;
  py::object globalIndex_;
  py::object owned_;
  py::object epsilon_;
  py::object delta_;
  py::object dim_;
  py::object graphDistance_;
  py::object seed_;
  int maxDim_ = 0;
  std::unique_ptr<PriorityBlock> block_;
  // Guards the states inside block_, which calls overwrite. It also makes Block impossible to copy
  // or move.
  std::mutex mutex_;
};

// Per dimension 1 to dim, a block's sets from its list of Block.colour_sets tuples.
std::vector<BlockColourSets> BlockSetsFromPython(const py::list& tables) {
  std::vector<BlockColourSets> result;
  // The tuples do not carry their dimension; it follows from the place in the list, so the first
  // table is dimension 1.
  for (std::size_t d = 1; d <= tables.size(); ++d) {
    const py::tuple table = tables[d - 1].cast<py::tuple>();
    // The reference stays valid only until the next emplace_back, so it must not be kept beyond
    // this pass of the loop.
    BlockColourSets& met = result.emplace_back();
    ColourSetTable& set = met.table;
    set.dimension = static_cast<int>(d);
    const auto colours = table[0].cast<Array<LandmarkOrdinal>>();
    const auto places = table[1].cast<Array<std::uint64_t>>();
    const auto vertices = table[2].cast<Array<GlobalIndex>>();
    set.colours.assign(colours.data(), colours.data() + colours.size());
    set.firstMet.assign(places.data(), places.data() + places.size());
    met.vertex.assign(vertices.data(), vertices.data() + vertices.size());
    // The arrays were copied flat, so only totals are compared. In dimension 2, four places need
    // 12 colours and four vertices.
    if (set.colours.size() != set.firstMet.size() * (d + 1) ||
        met.vertex.size() != set.firstMet.size()) {
      Refuse("colour sets of dimension " + std::to_string(d) + " need one place and vertex each");
    }
    // Births are optional: TableToPython leaves them out when they were not asked for or the table
    // is empty.
    if (table.size() > 3) {
      const auto births = table[3].cast<Array<float>>();
      set.births.assign(births.data(), births.data() + births.size());
      if (set.births.size() != set.firstMet.size()) {
        Refuse("colour sets of dimension " + std::to_string(d) + " need one birth each");
      }
    }
  }
  return result;
}

// Every block's sets reduced to each set once with its least walk key (ReducedColourSets).
py::list ReduceColourSets(const py::list& tablesPerBlock, const py::object& dim) {
  const int dimension = CheckedDimension(dim);
  std::vector<std::vector<BlockColourSets>> perBlock;
  for (const py::handle& tables : tablesPerBlock) {
    perBlock.push_back(BlockSetsFromPython(tables.cast<py::list>()));
    // Each block must give a table for every dimension, even an empty one, so that the same
    // position means the same dimension in all blocks.
    if (perBlock.back().size() != static_cast<std::size_t>(dimension)) {
      Refuse("one table of colour sets per dimension");
    }
  }
  std::vector<ColourSetTable> reduced;
  {
    // The tables are already copied into C++ vectors, so the reduction needs no Python object.
    py::gil_scoped_release release;
    reduced = ReducedColourSets(perBlock, dimension);
  }
  py::list result;
  for (const ColourSetTable& table : reduced) {
    // Only the walk key goes with the colours here. These tuples are therefore one item shorter
    // than those of Block.colour_sets and cannot be fed back to BlockSetsFromPython.
    result.append(Block::TableToPython(table, {ArrayOf(table.firstMet)}));
  }
  return result;
}

// The schedule of the core (RunPrioritySchedule) over `count` blocks whose steps are the
// driver's callables: undecided(most) -> uint64 array, round(threshold) -> left,
// landmark_count() -> int.
void RunSchedule(std::size_t count, const py::function& undecided, const py::function& round,
                 const py::function& landmarkCount) {
  // The interpreter lock is kept throughout, because each step calls into Python. The lambdas
  // capture the callables by reference, which holds as long as they are used only during this
  // call.
  PriorityParticipants blocks;
  blocks.count = count;
  blocks.undecided = [&](std::size_t most) {
    const auto top = undecided(most).cast<Array<std::uint64_t>>();
    // The values are copied out because `top` drops its array when the lambda returns.
    return std::vector<std::uint64_t>(top.data(), top.data() + top.size());
  };
  blocks.round = [&](std::uint64_t threshold) { return round(threshold).cast<std::size_t>(); };
  blocks.landmarkCount = [&] { return landmarkCount().cast<std::size_t>(); };
  RunPrioritySchedule(blocks);
}

// Keeps the shape of the input, whatever its number of dimensions. Both arrays are contiguous in
// row-major order, so one flat loop pairs the entries correctly.
py::array_t<std::uint64_t> SplitMix64Of(const Array<std::uint64_t>& states) {
  py::array_t<std::uint64_t> out(
      std::vector<py::ssize_t>(states.shape(), states.shape() + states.ndim()));
  std::uint64_t* to = out.mutable_data();
  const std::uint64_t* from = states.data();
  for (py::ssize_t k = 0; k < states.size(); ++k) to[k] = SplitMix64(from[k]);
  return out;
}

// Flattens an array of any shape in row-major order: a (2, 3) array gives six indices.
std::vector<GlobalIndex> IndicesOf(const Array<std::int64_t>& indices) {
  return std::vector<GlobalIndex>(indices.data(), indices.data() + indices.size());
}

// A priority depends only on the seed and the global index, so blocks that share a point compute
// the same priority for it without exchanging anything. The result is flat whatever the input's
// shape.
py::array_t<std::uint64_t> Priorities(const py::object& seed, const Array<std::int64_t>& indices) {
  const std::uint64_t prioritySeed = PrioritySeedOf(seed);
  std::vector<std::uint64_t> priority;
  for (GlobalIndex v : IndicesOf(indices)) {
    priority.push_back(PointPriority(prioritySeed, static_cast<std::uint64_t>(v)));
  }
  return ArrayOf(priority);
}

// Positions of `indices` in priority order: larger priority first, then smaller index.
py::array_t<std::int64_t> PriorityOrder(const py::object& seed,
                                        const Array<std::int64_t>& indices) {
  const std::uint64_t prioritySeed = PrioritySeedOf(seed);
  const std::vector<GlobalIndex> members = IndicesOf(indices);
  std::vector<std::uint64_t> priority;
  for (GlobalIndex v : members) {
    priority.push_back(PointPriority(prioritySeed, static_cast<std::uint64_t>(v)));
  }
  std::vector<std::int64_t> order(members.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorts positions rather than the indices themselves. Priorities {5, 9, 5} for indices {7, 3, 2}
  // give positions {1, 2, 0}: the largest priority first, then the tie goes to index 2 before
  // index 7. The index rule makes the order unique as long as the indices are distinct.
  std::sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
    if (priority[a] != priority[b]) return priority[a] > priority[b];
    return members[a] < members[b];
  });
  return ArrayOf(order);
}

double HaloRadius(const py::object& epsilon, const py::object& delta, const py::object& dim) {
  // The graph distance flag is fixed to false only to satisfy the shared check; the radius uses
  // just epsilon, delta and dim.
  const RunParameters parameters = CheckedRunParameters(epsilon, delta, dim, py::bool_(false));
  return PriorityBlock::HaloRadius(parameters.epsilon, parameters.delta, parameters.dim);
}

}  // namespace

void BindBlocks(py::module_ module) {
  using Self = const py::handle&;
  py::class_<Block>(module, "Block")
      .def(py::init<const py::object&, const py::object&, const py::object&, const py::object&,
                    const py::object&, const py::object&, const py::object&, const py::object&>(),
           py::arg("points"), py::arg("global_index"), py::arg("owned"), py::arg("epsilon"),
           py::arg("delta"), py::arg("dim"), py::arg("graph_distance"), py::arg("seed"))
      .def(
          "undecided_priorities",
          [](Self self, const Array<std::uint8_t>& states, std::size_t most) {
            return Constructed<Block>(self).UndecidedPriorities(states, most);
          },
          py::arg("states"), py::arg("most"))
      .def(
          "round",
          [](Self self, const Array<std::uint8_t>& states, const Array<std::uint8_t>& halo,
             std::uint64_t threshold) {
            return Constructed<Block>(self).Round(states, halo, threshold);
          },
          py::arg("states"), py::arg("halo_states"), py::arg("threshold"),
          "A round; the halo rows' decisions come from halo_states, their owners' states.")
      .def(
          "initial_states", [](Self self) { return Constructed<Block>(self).InitialStates(); },
          "Every row undecided.")
      .def(
          "landmarks",
          [](Self self, const Array<std::uint8_t>& states) {
            return Constructed<Block>(self).Landmarks(states);
          },
          py::arg("states"), "Whether each row's state is a landmark's.")
      .def(
          "colours",
          [](Self self, const Array<LandmarkOrdinal>& ordinal) {
            return Constructed<Block>(self).Colours(ordinal);
          },
          py::arg("ordinal"))
      .def(
          "colour_sets",
          [](Self self, const Array<LandmarkOrdinal>& colours, bool births) {
            return Constructed<Block>(self).ColourSets(colours, births);
          },
          py::arg("colours"), py::arg("births") = false)
      .def(py::pickle([](Self self) { return Constructed<Block>(self).Inputs(); },
                      [](const py::tuple& inputs) {
                        // Unpickling runs the full constructor, so the arguments are checked again
                        // and the block is rebuilt. A unique_ptr is returned because a Block
                        // cannot be moved.
                        return std::make_unique<Block>(inputs[0], inputs[1], inputs[2], inputs[3],
                                                       inputs[4], inputs[5], inputs[6], inputs[7]);
                      }));
  module.def("run_schedule", &RunSchedule, py::arg("count"), py::arg("undecided"), py::arg("round"),
             py::arg("landmark_count"),
             "The rounds and thresholds of the priority order over `count` blocks, each step a "
             "callable of the driver: undecided(most), round(threshold), landmark_count().");
  module.def("halo_radius", &HaloRadius, py::arg("epsilon"), py::arg("delta"), py::arg("dim"),
             "The radius of a block's halo around its own points.");
  module.def("splitmix64", &SplitMix64Of, py::arg("states"),
             "SplitMix64's output for each state (uint64).");
  module.def("priorities", &Priorities, py::arg("seed"), py::arg("indices"),
             "The priority of each input index: SplitMix64(SplitMix64(seed) XOR index).");
  module.def("priority_order", &PriorityOrder, py::arg("seed"), py::arg("indices"),
             "Positions of `indices` in priority order.");
  module.def(
      "points_as_float32",
      [](const py::object& points, py::ssize_t firstRow) {
        // For a caller that converts a large array in pieces: a bad value in row 5 of a piece with
        // first_row 1000 is reported as row 1005.
        return FloatPointsFromArray(points, firstRow);
      },
      py::arg("points"), py::arg("first_row"),
      "The points as corvane.induced_complex reads them, refused as it refuses them, a bad "
      "value named by its row plus first_row.");
  // The first argument is nested by block, then by dimension, and holds the tuples that
  // Block.colour_sets returns.
  module.def("reduce_colour_sets", &ReduceColourSets, py::arg("tables_per_block"), py::arg("dim"),
             "Per dimension, every set once with the least walk key any block met it at.");
}
