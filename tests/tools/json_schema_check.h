// A JSON Schema check of the keywords docs/tlmpu-output.schema.json uses:
// type, const, enum, minimum, maximum, properties, required,
// additionalProperties, items, oneOf, anyOf and "$ref" into "$defs".
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tlmpu_tool_test {

// What in `document` breaks `schema` (empty when nothing does), each as
// "<path>: <what>".
std::vector<std::string> SchemaViolations(const nlohmann::json& schema,
                                          const nlohmann::json& document);

}  // namespace tlmpu_tool_test
