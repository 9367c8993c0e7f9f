// The name of the file that keeps the reply to a consignment post.
#pragma once

#include <string>
#include <string_view>

namespace tovanu {

// `tradeId` + ".html", with every byte other than ASCII letters, digits, "-"
// and "_" replaced by "_" and a name that Windows reserves for a device
// (CON, NUL, COM1 ...) prefixed with "_", so the file always lies in the
// directory it is written to.
std::string DumpFileName(std::string_view tradeId);

}  // namespace tovanu
