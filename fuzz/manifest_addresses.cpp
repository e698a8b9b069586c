// Fuzzes the transfer manifest's address-file reader: any bytes as an
// address file give at most one address more than the form holds, each from
// a word of at most 15 characters; and the addresses saved from the form
// load back as the same addresses.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "nodelist/net_address.h"
#include "outbound/manifest_orders.h"

namespace {

std::vector<std::string> WordsOf(const std::string& bytes) {
  if (bytes.empty()) return {};  // fmemopen takes no empty buffer
  std::FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
  if (file == nullptr) std::abort();
  std::vector<std::string> words = ktal::ReadAddressWords(file, ktal::kManifestEntries);
  std::fclose(file);
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> words = WordsOf(bytes);
  if (words.size() > ktal::kManifestEntries + 1) __builtin_trap();
  ktal::ManifestData manifest;
  const ktal::NetAddress own{2, 201, 7, 0};
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.empty() || w.size() > ktal::kAddressWordMax) __builtin_trap();
    for (char c : w)
      if (static_cast<unsigned char>(c) <= 0x20 || c == ';') __builtin_trap();
    if (i == ktal::kManifestEntries) break;
    ktal::NetAddress a = ktal::ParseAddr(w, own);
    a.point = 0;
    manifest.addresses[i] = a;
  }

  // Save, then load: the same addresses, the empty ones left out.
  const std::vector<std::string> saved = WordsOf(ktal::AddressFileText(manifest));
  size_t next = 0;
  for (const ktal::NetAddress& a : manifest.addresses) {
    if (a.zone == 0) continue;
    if (next >= saved.size()) __builtin_trap();
    ktal::NetAddress back = ktal::ParseAddr(saved[next++], own);
    back.point = 0;
    if (!(back == a)) __builtin_trap();
  }
  if (next != saved.size()) __builtin_trap();
  return 0;
}
