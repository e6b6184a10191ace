#include "json_schema_check.h"

#include <stdexcept>

namespace tlmpu_tool_test {
namespace {

using nlohmann::json;

class Checker {
 public:
  explicit Checker(const json& root) : root_(root) {}

  void Check(const json& schema, const json& value, const std::string& path,
             std::vector<std::string>& out) const {
    if (schema.contains("$ref")) {
      Check(Resolve(schema["$ref"]), value, path, out);
      return;
    }
    if (schema.contains("type") && !TypeMatches(schema["type"], value)) {
      out.push_back(path + ": not of type " + schema["type"].dump());
      return;
    }
    if (schema.contains("const") && value != schema["const"])
      out.push_back(path + ": not " + schema["const"].dump());
    if (schema.contains("enum")) {
      bool found = false;
      for (const json& allowed : schema["enum"])
        found = found || allowed == value;
      if (!found)
        out.push_back(path + ": " + value.dump() + " not one of " + schema["enum"].dump());
    }
    if (value.is_number()) {
      if (schema.contains("minimum") && value.get<double>() < schema["minimum"].get<double>())
        out.push_back(path + ": below the minimum");
      if (schema.contains("maximum") && value.get<double>() > schema["maximum"].get<double>())
        out.push_back(path + ": above the maximum");
    }
    if (value.is_object())
      CheckObject(schema, value, path, out);
    if (value.is_array() && schema.contains("items"))
      for (size_t i = 0; i < value.size(); ++i)
        Check(schema["items"], value[i], path + "[" + std::to_string(i) + "]", out);
    if (schema.contains("oneOf")) {
      int matching = 0;
      for (const json& option : schema["oneOf"])
        matching += Matches(option, value) ? 1 : 0;
      if (matching != 1)
        out.push_back(path + ": matches " + std::to_string(matching) + " of oneOf, not one");
    }
    if (schema.contains("anyOf")) {
      bool any = false;
      for (const json& option : schema["anyOf"])
        any = any || Matches(option, value);
      if (!any)
        out.push_back(path + ": matches none of anyOf");
    }
  }

 private:
  bool Matches(const json& schema, const json& value) const {
    std::vector<std::string> found;
    Check(schema, value, "", found);
    return found.empty();
  }

  void CheckObject(const json& schema, const json& value, const std::string& path,
                   std::vector<std::string>& out) const {
    if (schema.contains("required"))
      for (const json& key : schema["required"])
        if (!value.contains(key.get<std::string>()))
          out.push_back(path + ": lacks " + key.get<std::string>());
    const json properties = schema.value("properties", json::object());
    for (const auto& [key, member] : value.items()) {
      const std::string at = path + "." + key;
      if (properties.contains(key)) {
        Check(properties[key], member, at, out);
      } else if (schema.contains("additionalProperties")) {
        const json& extra = schema["additionalProperties"];
        if (extra.is_boolean()) {
          if (!extra.get<bool>())
            out.push_back(at + ": not allowed");
        } else {
          Check(extra, member, at, out);
        }
      }
    }
  }

  static bool OfType(const std::string& type, const json& value) {
    if (type == "string")
      return value.is_string();
    if (type == "integer")
      return value.is_number_integer();
    if (type == "number")
      return value.is_number();
    if (type == "boolean")
      return value.is_boolean();
    if (type == "null")
      return value.is_null();
    if (type == "object")
      return value.is_object();
    if (type == "array")
      return value.is_array();
    throw std::invalid_argument("unknown type " + type);
  }

  static bool TypeMatches(const json& type, const json& value) {
    if (type.is_string())
      return OfType(type.get<std::string>(), value);
    for (const json& one : type)
      if (OfType(one.get<std::string>(), value))
        return true;
    return false;
  }

  const json& Resolve(const json& reference) const {
    const std::string text = reference.get<std::string>();
    const std::string prefix = "#/$defs/";
    if (text.rfind(prefix, 0) != 0)
      throw std::invalid_argument("unsupported $ref " + text);
    return root_.at("$defs").at(text.substr(prefix.size()));
  }

  const json& root_;
};

}  // namespace

std::vector<std::string> SchemaViolations(const json& schema, const json& document) {
  std::vector<std::string> found;
  Checker(schema).Check(schema, document, "$", found);
  return found;
}

}  // namespace tlmpu_tool_test
