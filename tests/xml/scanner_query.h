// Scanner queries built from test strings. The document sits in a block of
// exactly its length, so a read past its end is a read past the block.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_namespaces.h"
#include "xml/xml_path_scanner.h"

namespace tlmpu_test {

class ScannerQuery {
 public:
  ScannerQuery(std::string_view document, std::vector<std::string> paths)
      : document_(new char[document.size()]), text_(document), paths_(std::move(paths)) {
    std::memcpy(document_.get(), document.data(), document.size());
    for (std::string& path : paths_) {
      records_.push_back({path.data(), static_cast<uint32_t>(path.size()), 0, 0, 0});
    }
    query_ = {document_.get(), static_cast<uint32_t>(document.size()), records_.data(),
              static_cast<uint32_t>(records_.size())};
  }

  ScannerQuery(const ScannerQuery&) = delete;
  ScannerQuery& operator=(const ScannerQuery&) = delete;

  int32_t Evaluate() { return tlmpu::XmlEvaluateQuery(&query_); }
  tlmpu::XmlPathQuery* Query() { return &query_; }
  const tlmpu::XmlPathRecord& Record(size_t i) const { return records_[i]; }
  std::string Value(size_t i) const {
    return text_.substr(records_[i].valueOffset, records_[i].valueLength);
  }
  const std::string& Text() const { return text_; }

 private:
  std::unique_ptr<char[]> document_;
  std::string text_;
  std::vector<std::string> paths_;
  std::vector<tlmpu::XmlPathRecord> records_;
  tlmpu::XmlPathQuery query_{};
};

// "{C}", "{M}" and "{P}" stand for the common, maker and print namespace
// URIs, so test documents stay readable whatever the build's domain.
inline std::string WithUris(std::string text) {
  const std::pair<const char*, const char*> kUris[] = {{"{C}", tlmpu::kXmlNamespaceCommonUri},
                                                       {"{M}", tlmpu::kXmlNamespaceMakerUri},
                                                       {"{P}", tlmpu::kXmlNamespacePrintUri}};
  for (const auto& [mark, uri] : kUris) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
      text.replace(at, 3, uri);
    }
  }
  return text;
}

// A document with the usual declaration in front of `body`.
inline std::string Doc(const std::string& body) {
  return WithUris("<?xml version=\"1.0\" encoding=\"utf-8\"?>" + body);
}

}  // namespace tlmpu_test
