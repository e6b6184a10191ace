#include "json_document.h"

#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "machine_file.h"

namespace simmachine {
namespace {

// Objects up to this size find a repeated member by looking through them;
// larger ones keep an index of their members.
constexpr size_t kLinearMembers = 16;

// Builds the document from the parser's events. nlohmann's own builder
// looks for each new member among the ones before it in an ordered object,
// which makes an object of n members cost n * n.
class DocumentBuilder : public nlohmann::json_sax<Json> {
 public:
  explicit DocumentBuilder(const std::string& source) : source_(source) {}

  Json Take() { return std::move(root_); }

  bool null() override { return Add(Json(nullptr)); }
  bool boolean(bool value) override { return Add(Json(value)); }
  bool number_integer(number_integer_t value) override { return Add(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return Add(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return Add(Json(value)); }
  bool string(string_t& value) override { return Add(Json(std::move(value))); }
  bool binary(binary_t& value) override { return Add(Json::binary(std::move(value))); }
  bool start_object(std::size_t) override {
    open_.push_back(Open{Json::object(), {}, {}});
    return true;
  }
  bool key(string_t& name) override {
    open_.back().key = std::move(name);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override {
    open_.push_back(Open{Json::array(), {}, {}});
    return true;
  }
  bool end_array() override { return Close(); }

  bool parse_error(std::size_t position, const std::string& lastToken,
                   const nlohmann::detail::exception& error) override {
    if (error.id == 406)
      throw NumberOverflow(PathOfNext(), lastToken, position);
    throw MachineFileError(source_, "", "not valid JSON: " + JsonErrorText(error.what()));
  }

 private:
  struct Open {
    Json value;
    std::string key;                                // the member whose value comes next
    std::unordered_map<std::string, size_t> index;  // member -> place, for large objects
  };

  bool Add(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return true;
    }
    Open& parent = open_.back();
    if (parent.value.is_array()) {
      parent.value.get_ref<Json::array_t&>().push_back(std::move(value));
      return true;
    }
    auto& members = parent.value.get_ref<Json::object_t&>();
    if (auto place = Find(parent)) {
      (members.begin() + static_cast<std::ptrdiff_t>(*place))->second = std::move(value);
      return true;
    }
    if (members.size() >= kLinearMembers)
      parent.index.emplace(parent.key, members.size());
    members.emplace_back(std::move(parent.key), std::move(value));
    return true;
  }

  // The place of the member named `key` if the object has it already.
  static std::optional<size_t> Find(Open& parent) {
    auto& members = parent.value.get_ref<Json::object_t&>();
    if (members.size() <= kLinearMembers) {
      for (size_t i = 0; i < members.size(); ++i)
        if ((members.begin() + static_cast<std::ptrdiff_t>(i))->first == parent.key)
          return i;
      if (members.size() == kLinearMembers)  // from now on through the index
        for (size_t i = 0; i < members.size(); ++i)
          parent.index.emplace((members.begin() + static_cast<std::ptrdiff_t>(i))->first, i);
      return std::nullopt;
    }
    auto found = parent.index.find(parent.key);
    if (found == parent.index.end())
      return std::nullopt;
    return found->second;
  }

  bool Close() {
    Json done = std::move(open_.back().value);
    open_.pop_back();
    return Add(std::move(done));
  }

  // The path of the value being read, as the field readers name it.
  std::string PathOfNext() const {
    std::string path;
    for (const Open& open : open_) {
      if (open.value.is_array())
        path += "[" + std::to_string(open.value.size()) + "]";
      else
        path += (path.empty() ? "" : ".") + open.key;
    }
    return path;
  }

  const std::string& source_;
  std::vector<Open> open_;
  Json root_;
};

}  // namespace

Json ParseJsonDocument(const std::string& text, const std::string& source) {
  DocumentBuilder builder(source);
  Json::sax_parse(text, &builder);
  return builder.Take();
}

}  // namespace simmachine
