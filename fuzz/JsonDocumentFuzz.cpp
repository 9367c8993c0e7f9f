// JsonDocument over arbitrary bytes: parsing, reading by paths taken from the
// input, copying and updating never crash; compact JSON without escapes
// reads back to the same JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/JsonDocument.h"

namespace {

void Exercise(const tovanu::JsonDocument& doc, const std::string& path) {
    doc.GetText(path);
    doc.GetCount(path);
    doc.GetJson(path);
    doc.GetNumber(path);
    doc.GetType(path);
    doc.GetObject(path).ToJson();
    doc.GetArrayItem(0, path).GetText("");
    doc.GetArrayItemText(0, path, false);
    std::vector<std::string> values;
    doc.GetLeafValues(path, true, values);
    doc.GetMemberNames(path, values);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    tovanu::JsonDocument doc;
    const bool parsed = doc.Parse(input);

    std::vector<std::string> paths = {"", "[0]", "[0][0]", "[1].a"};
    std::vector<std::string> names;
    doc.GetMemberNames("", names);
    for (std::size_t i = 0; i < names.size() && i < 3; ++i) {
        paths.push_back(names[i]);
        paths.push_back(names[i] + "[0]");
        paths.push_back(names[i] + "[1]." + (names.empty() ? "" : names[0]));
    }
    const std::string tail = input.substr(input.size() > 16 ? input.size() - 16 : 0);
    paths.push_back(tail);
    for (const auto& path : paths)
        Exercise(doc, path);

    // Written JSON without any backslash (no escapes, no U+2400) reads back the
    // same; a whole document that is an infinity writes "null", no document.
    const std::string json = doc.ToJson();
    if (parsed && json != "null" && json.find('\\') == std::string::npos) {
        tovanu::JsonDocument again;
        if (!again.Parse(json) || again.ToJson() != json) std::abort();
    }

    tovanu::JsonDocument edited = doc;
    const std::string& name = names.empty() ? tail : names[0];
    edited.SetValue(name, tail, true);
    edited.SetValue(name + "[0]", tail, false);
    edited.Append(tail, name, true, true);
    edited.Append(input, "", false, false);
    edited.SetArrayItem(0, name, tail, true);
    edited.RemoveArrayItem(0, name);
    edited.Remove(name);
    edited.ToJson();
    return 0;
}
