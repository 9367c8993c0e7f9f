/*
 * Builds a curl_slist line by line: both public adders shape the text into the form libcurl reads,
 * and Append alone changes the owned list.
 */
#include "http/CurlHeaderList.h"

#include <string>

#include "data/Text.h"

namespace tovanu {

bool CurlHeaderList::Add(std::string_view line) {
    // The length of 3 keeps the NUL in the search set.
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && text::IsBlank(line.substr(colon + 1))) {
        // "Name;" is libcurl's spelling of a header with an empty value.
        return Append(std::string(line.substr(0, colon)) + ";");
    }
    return Append(std::string(line));
}

bool CurlHeaderList::RemoveDefault(std::string_view name) {
    return Append(std::string(name) + ":");
}

bool CurlHeaderList::Append(const std::string& line) {
    curl_slist* grown = curl_slist_append(list_.get(), line.c_str());
    if (!grown) return false;
    // Appending to a non-empty list returns the same head, so resetting without this release would
    // free the list just grown.
    list_.release();
    list_.reset(grown);
    return true;
}

}  // namespace tovanu
