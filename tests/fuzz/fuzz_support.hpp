#pragma once
// Shared by the fuzz targets: a scratch directory of the process, whole-file writes, a quiet
// engine, and a check that ends the run with a message when a promise of the code under test
// is broken.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zem {
class Engine;
}

namespace zem::fuzz {

// A directory of this process under the system temp directory, made on first use and
// removed when the process exits.
const std::string& ScratchDir();
// Replaces the file's content (false when it cannot be written).
bool WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size);
// An engine made on first use, current for the rest of the process, whose log is neither
// printed nor kept (the readers under test log what they refuse).
Engine& QuietEngine();
// Ends the process with what was broken (the fuzzer keeps the input as a crash).
[[noreturn]] void Broken(const std::string& what);

}  // namespace zem::fuzz

// Every target defines the libFuzzer entry point.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
