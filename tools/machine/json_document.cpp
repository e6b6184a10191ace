#include "json_document.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "machine_file.h"

namespace simmachine {
namespace {

// Objects up to this size find a repeated member by looking through them
// as each member comes; larger ones are searched for repeats once, when
// they are complete.
constexpr size_t kLinearMembers = 16;

using Members = Json::object_t;

Json& ValueAt(Members& members, size_t place) {
  return (members.begin() + static_cast<std::ptrdiff_t>(place))->second;
}
const std::string& NameAt(const Members& members, size_t place) {
  return (members.begin() + static_cast<std::ptrdiff_t>(place))->first;
}

// A member given twice keeps its first place and takes the last value: the
// members sorted by the hash of their names meet their repeats, and only
// then are names compared.
void MergeRepeatedMembers(Json& object) {
  Members& members = object.get_ref<Members&>();
  std::vector<std::pair<size_t, size_t>> byHash;  // (hash of the name, place)
  byHash.reserve(members.size());
  for (size_t i = 0; i < members.size(); ++i)
    byHash.emplace_back(std::hash<std::string>()(NameAt(members, i)), i);
  std::sort(byHash.begin(), byHash.end());
  std::vector<bool> dropped(members.size(), false);
  bool anyDropped = false;
  for (size_t run = 0; run < byHash.size();) {
    size_t end = run + 1;
    while (end < byHash.size() && byHash[end].first == byHash[run].first)
      ++end;
    // Within one hash, each first place takes the value of its last repeat.
    for (size_t a = run; a < end; ++a) {
      const size_t first = byHash[a].second;
      if (dropped[first])
        continue;
      for (size_t b = a + 1; b < end; ++b) {
        const size_t later = byHash[b].second;
        if (!dropped[later] && NameAt(members, later) == NameAt(members, first)) {
          ValueAt(members, first) = std::move(ValueAt(members, later));
          dropped[later] = anyDropped = true;
        }
      }
    }
    run = end;
  }
  if (!anyDropped)
    return;
  Members kept;
  for (size_t i = 0; i < members.size(); ++i)
    if (!dropped[i])
      kept.emplace_back(NameAt(members, i), std::move(ValueAt(members, i)));
  members = std::move(kept);
}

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
    open_.push_back(Open{Json::object(), {}});
    return true;
  }
  bool key(string_t& name) override {
    open_.back().key = std::move(name);
    return true;
  }
  bool end_object() override {
    if (open_.back().value.size() > kLinearMembers)
      MergeRepeatedMembers(open_.back().value);
    return Close();
  }
  bool start_array(std::size_t) override {
    open_.push_back(Open{Json::array(), {}});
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
    std::string key;  // the member whose value comes next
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
    Members& members = parent.value.get_ref<Members&>();
    if (members.size() < kLinearMembers) {
      for (size_t i = 0; i < members.size(); ++i) {
        if (NameAt(members, i) == parent.key) {
          ValueAt(members, i) = std::move(value);
          return true;
        }
      }
    }
    members.emplace_back(std::move(parent.key), std::move(value));
    return true;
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
