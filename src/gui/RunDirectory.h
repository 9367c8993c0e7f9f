// The directory that holds the executable; every file of the program lies
// under it.
#pragma once

#include <filesystem>

namespace tovanu {

// Needs the QApplication to exist.
std::filesystem::path RunDirectory();

}  // namespace tovanu
