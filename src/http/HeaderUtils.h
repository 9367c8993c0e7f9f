// Header-line and marker helpers shared by the request routines.
//
// Pure text functions over GBK texts. A header block is header lines joined
// by CR LF. Searches are exact unless stated otherwise; absent markers give
// empty texts.
#pragma once

#include <string>
#include <string_view>

namespace tovanu {

// Request method of a method index: 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS,
// 5 DELETE, 6 TRACE, 7 CONNECT; any other index gives "GET".
std::string MethodName(int index);

// Drops every line without a colon and upper-cases the first letter of the
// header name and of each "-"-separated piece of it. Values are never
// altered; the result has no trailing CR LF.
std::string NormalizeHeaderNames(std::string_view block);

// Trimmed text before the first ":"; empty when there is none.
std::string HeaderLineName(std::string_view line);
// Trimmed text after the first ":"; empty when there is none.
std::string HeaderLineValue(std::string_view line);

// Text before the first `separator`; empty when absent.
std::string TextBefore(std::string_view text, std::string_view separator);
// Text between the first `startMarker` and the first `endMarker` after it. In
// both markers "#引号" stands for a double quote. Empty when either is absent.
std::string TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker);
// Text after the last `marker`; empty when absent.
std::string TextAfterLast(std::string_view text, std::string_view marker);

// Value of the first line that starts with `name` (exact case): the text after
// the last `name` + ": " in that line. Empty when there is no such line or it
// lacks `name` + ": ".
std::string HeaderValueByName(std::string_view block, std::string_view name);

// Standard padded Base64 (RFC 4648) without line breaks.
std::string Base64Encode(std::string_view bytes);

}  // namespace tovanu
