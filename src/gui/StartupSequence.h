// The start-up sequence that runs before MainWindow opens.
//
// Every step works on a run directory handed in, so tests run it in a
// temporary one. No step reports a failure: what cannot be created, written
// or unpacked is passed over and the program goes on.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tovanu {

// Shows DomainBindingWindow modally. Returns the domain the user confirmed
// when it could not be written to Config.ini, otherwise empty text.
using AskForDomain = std::function<std::string()>;

// Creates config/ when missing; deletes config/tmp/ with its contents and
// creates it again, empty.
void PrepareRunDirectory(const std::filesystem::path& runDirectory);

// Reads [配置] 域名 of Config.ini; while it is empty, asks and reads again.
// A domain that the window confirmed but could not store is used for this
// run, so an unwritable run directory does not trap the user in the window.
std::string BindDomain(const std::filesystem::path& runDirectory, const AskForDomain& ask);

// Restores node.dll from `archive` when runDirectory holds no node.dll, or
// one whose size or CRC-32 differs from the archive's (a file cut short by
// a crash or a full disk); an intact one is left as it is.
void RestoreEngineIfMissing(const std::filesystem::path& runDirectory, std::string_view archive);

// The steps in order: PrepareRunDirectory, BindDomain, RestoreEngineIfMissing.
// Returns the bound site domain; the caller opens MainWindow next.
std::string RunStartupSequence(const std::filesystem::path& runDirectory,
                               std::string_view engineArchive, const AskForDomain& ask);

inline constexpr char kEngineFileName[] = "node.dll";

}  // namespace tovanu
