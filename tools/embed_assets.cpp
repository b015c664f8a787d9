// Build-time tool: embeds every file of the page build into a C++ source,
// each brotli-compressed, with the SHA-256 hashes of the script modules and
// of each page's inline scripts for the content security policy.
//
//   orven_embed_assets <page build folder> <output .cpp>

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

// "'sha256-<base64 of the digest>'", the policy's form of a script hash.
std::string csp_hash(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
  unsigned char b64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  int n = EVP_EncodeBlock(b64, digest, static_cast<int>(len));
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The text of every script element without a "src" attribute, unchanged.
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> found;
  const std::string low = lower(html);
  std::size_t at = 0;
  while ((at = low.find("<script", at)) != std::string::npos) {
    std::size_t after_name = at + 7;
    if (after_name < low.size() && !std::isspace(static_cast<unsigned char>(low[after_name])) &&
        low[after_name] != '>') {
      at = after_name;
      continue;
    }
    std::size_t tag_end = low.find('>', after_name);
    if (tag_end == std::string::npos) break;
    std::string attrs = low.substr(after_name, tag_end - after_name);
    std::size_t close = low.find("</script", tag_end + 1);
    if (close == std::string::npos) break;
    bool has_src = false;
    for (std::size_t s = attrs.find("src"); s != std::string::npos; s = attrs.find("src", s + 3)) {
      bool starts_word = s == 0 || std::isspace(static_cast<unsigned char>(attrs[s - 1]));
      std::size_t e = s + 3;
      while (e < attrs.size() && std::isspace(static_cast<unsigned char>(attrs[e]))) ++e;
      if (starts_word && e < attrs.size() && attrs[e] == '=') has_src = true;
    }
    if (!has_src) found.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    at = close + 8;
  }
  return found;
}

std::string cpp_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: orven_embed_assets <page build folder> <output .cpp>\n";
    return 2;
  }
  const fs::path root = argv[1];
  std::map<std::string, fs::path> files;  // sorted by key, as the lookup needs
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    // The key is the address path: the file's place under the build folder, from "/".
    files.emplace((fs::path("/") / fs::relative(entry.path(), root)).generic_string(), entry.path());
  }
  if (!files.count("/index.html")) {
    std::cerr << "orven_embed_assets: " << root << " has no index.html\n";
    return 1;
  }

  std::ostringstream data;
  std::ostringstream table;
  std::vector<std::string> global_hashes;
  std::map<std::string, std::vector<std::string>> page_hashes;
  std::size_t index = 0;
  for (const auto& [key, path] : files) {
    const std::string bytes = read_all(path);
    const std::string packed = compress(bytes);
    data << "alignas(8) const unsigned char kFile" << index << "[] = {";
    for (std::size_t i = 0; i < packed.size(); ++i) {
      if (i % 24 == 0) data << "\n";
      data << static_cast<unsigned>(static_cast<unsigned char>(packed[i])) << ',';
    }
    data << "\n};\n";
    table << "    {" << cpp_string(key) << ", kFile" << index << ", sizeof kFile" << index << "},\n";
    if (key.size() > 3 && key.compare(key.size() - 3, 3, ".js") == 0) global_hashes.push_back(csp_hash(bytes));
    if (key.size() > 5 && key.compare(key.size() - 5, 5, ".html") == 0) {
      for (const std::string& script : inline_scripts(bytes)) page_hashes[key].push_back(csp_hash(script));
    }
    ++index;
  }
  std::sort(global_hashes.begin(), global_hashes.end());

  std::ostringstream out;
  out << "// Generated from the page build; do not edit.\n#include \"host/assets.h\"\n\n"
      << "namespace orven::host {\nnamespace {\n\n"
      << data.str() << "\nconst EmbeddedAsset kFiles[] = {\n"
      << table.str() << "};\n\n";
  out << "const std::string_view kGlobalHashes[] = {\n    \"\",\n";
  for (const auto& h : global_hashes) out << "    " << cpp_string(h) << ",\n";
  out << "};\n\n";
  std::size_t page_index = 0;
  std::ostringstream pages;
  for (const auto& [key, hashes] : page_hashes) {
    out << "const std::string_view kPage" << page_index << "[] = {\n";
    for (const auto& h : hashes) out << "    " << cpp_string(h) << ",\n";
    out << "};\n";
    pages << "    {" << cpp_string(key) << ", kPage" << page_index << "},\n";
    ++page_index;
  }
  out << "\nconst PageScriptHashes kPages[] = {\n    {\"\", {}},\n"
      << pages.str() << "};\n\n"
      << "}  // namespace\n\n"
      << "const AssetTable& embedded_assets() {\n"
      << "  // The first hash and page rows are placeholders that keep the arrays non-empty.\n"
      << "  static const AssetTable table{kFiles, std::span(kGlobalHashes).subspan(1),\n"
      << "                                std::span(kPages).subspan(1)};\n"
      << "  return table;\n}\n\n}  // namespace orven::host\n";

  const fs::path target = argv[2];
  fs::create_directories(target.parent_path());
  const fs::path temp = target.string() + ".tmp";
  {
    std::ofstream file(temp, std::ios::binary);
    file << out.str();
    if (!file) {
      std::cerr << "orven_embed_assets: cannot write " << temp << "\n";
      return 1;
    }
  }
  fs::rename(temp, target);
  return 0;
}
