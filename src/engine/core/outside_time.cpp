#include "engine/core/outside_time.hpp"

#include "engine/core/engine_seam.hpp"

namespace zem {
namespace {
// Device rank: the store's last writes on the way out may still read the local date.
using Seam = EngineSeam<OutsideTime, OutsideTime, kStateRankDevice>;
}  // namespace

OutsideTime& OutsideTime::Of(Engine& engine) { return Seam::Of(engine); }
void OutsideTime::Use(Engine& engine, std::unique_ptr<OutsideTime> source) { Seam::Use(engine, std::move(source)); }
OutsideTime* OutsideTime::Find(const Engine& engine) { return Seam::Find(engine); }

}  // namespace zem
