// The file that keeps the reply to a consignment post for the seller.
#pragma once

#include <filesystem>
#include <string_view>

namespace tovanu {

// Writes `reply` to DumpFileName(tradeId) in `directory`, replacing an
// earlier file of that name. The file is created anew, readable by its
// owner only, and never written through a link planted under its name.
// False when it cannot be written (the caller goes on without it).
bool WriteReplyDump(const std::filesystem::path& directory, std::string_view tradeId,
                    std::string_view reply);

}  // namespace tovanu
