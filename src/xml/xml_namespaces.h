// The namespaces of the IVEC channel: the one place their URIs are spelled,
// shared by the path scanner and by the request documents we write.
//
// The web domain is the build setting TLMPU_NAMESPACE_DOMAIN (a string
// literal); it must be the domain the printers use, or no prefix in their
// answers binds and no field is found.
#pragma once

#include <cstdint>

#ifndef TLMPU_NAMESPACE_DOMAIN
#error "TLMPU_NAMESPACE_DOMAIN must be defined as a string literal, e.g. \"schemas.example\""
#endif

#define TLMPU_NAMESPACE_URI(path) "http://" TLMPU_NAMESPACE_DOMAIN path

namespace tlmpu {

inline constexpr char kXmlNamespaceCommonUri[] = TLMPU_NAMESPACE_URI("/ns/cmd/2008/07/common/");
inline constexpr char kXmlNamespaceMakerUri[] = TLMPU_NAMESPACE_URI("/ns/cmd/2008/07/talvo/");
inline constexpr char kXmlNamespacePrintUri[] = TLMPU_NAMESPACE_URI("/ns/wdp/2008/01/print/");

// One row of the built-in table: the prefix our paths use for the
// namespace, whatever prefix a document binds to it.
struct XmlNamespaceRow {
  const char* tablePrefix;
  uint32_t tablePrefixLength;
  const char* uri;
  uint32_t uriLength;
};

enum XmlNamespaceRowIndex {
  XML_NAMESPACE_ROW_COMMON = 0,  // "ivec"
  XML_NAMESPACE_ROW_MAKER,       // "vtl"
  XML_NAMESPACE_ROW_PRINT,       // "tijn"
  XML_NAMESPACE_ROW_COUNT
};

// Read-only; each evaluation binds document prefixes in a copy of its own.
inline constexpr XmlNamespaceRow XmlNamespaceTable[XML_NAMESPACE_ROW_COUNT] = {
    {"ivec", 4, kXmlNamespaceCommonUri, sizeof(kXmlNamespaceCommonUri) - 1},
    {"vtl", 3, kXmlNamespaceMakerUri, sizeof(kXmlNamespaceMakerUri) - 1},
    {"tijn", 4, kXmlNamespacePrintUri, sizeof(kXmlNamespacePrintUri) - 1},
};

}  // namespace tlmpu
