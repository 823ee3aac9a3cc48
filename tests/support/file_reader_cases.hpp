#pragma once
// The cases every back-end of the file reader must pass: regular files within the limit read,
// the rest refused before anything is read (a missing path, a directory, /dev/zero, a FIFO
// with no writer, a sparse 300 MiB file, one byte over the limit, a path
// that cannot be opened).
#include "engine/core/file_reader.hpp"

namespace zem::test {

void ExpectTheFileReaderRules(FileReaderBackend read);

}  // namespace zem::test
