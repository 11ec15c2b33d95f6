// tessaryn-embedgen: turns the built web UI into an embedded asset map.
//
//   tessaryn-embedgen --input DIR --output-dir OUT --name NAME [--quality 0-11]
//
// Writes OUT/NAME.bin (the Brotli streams, byte-identical files stored once),
// OUT/NAME.S (the blob linked with .incbin) and OUT/NAME.cpp (the sorted index
// and the script hashes, defining tessaryn::generated::NAME()). A file whose
// content would not change is left untouched, so a rebuild of the UI that
// produced the same files recompiles nothing.
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
  fs::path input, output_dir;
  std::string name;
  int quality = 11;
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_if_changed(const fs::path& p, const std::string& content) {
  std::error_code ec;
  if (fs::exists(p, ec) && read_file(p) == content) return;
  fs::path tmp = p;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
  }
  fs::rename(tmp, p);
}

std::string sha256(const std::string& data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string compress(const std::string& data, int quality, bool text) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
                             data.size(), reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

// A C++ string literal for any bytes.
std::string c_literal(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

bool is_text(const std::string& path) {
  for (const char* ext : {".html", ".js", ".css", ".svg", ".json", ".txt"})
    if (path.ends_with(ext)) return true;
  return false;
}

int usage() {
  std::cerr << "usage: tessaryn-embedgen --input DIR --output-dir OUT --name NAME [--quality 0-11]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return usage();
    std::string v = argv[++i];
    if (a == "--input") opt.input = v;
    else if (a == "--output-dir") opt.output_dir = v;
    else if (a == "--name") opt.name = v;
    else if (a == "--quality") opt.quality = std::stoi(v);
    else return usage();
  }
  if (opt.input.empty() || opt.output_dir.empty() || opt.name.empty()) return usage();

  try {
    struct File {
      std::string path;
      std::uint32_t offset = 0, stored = 0, size = 0;
    };
    std::vector<File> files;
    std::vector<std::string> hashes;
    std::string blob;
    std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> by_content;  // digest -> (offset, stored)

    std::vector<fs::path> paths;
    for (const auto& e : fs::recursive_directory_iterator(opt.input))
      if (e.is_regular_file()) paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    if (paths.empty()) throw std::runtime_error("no files under " + opt.input.string());

    for (const auto& p : paths) {
      std::string rel = "/" + fs::relative(p, opt.input).generic_string();
      std::string data = read_file(p);
      std::string digest = sha256(data);
      File f{rel, 0, 0, static_cast<std::uint32_t>(data.size())};
      if (auto it = by_content.find(digest); it != by_content.end()) {
        f.offset = it->second.first;
        f.stored = it->second.second;
      } else {
        std::string packed = compress(data, opt.quality, is_text(rel));
        f.offset = static_cast<std::uint32_t>(blob.size());
        f.stored = static_cast<std::uint32_t>(packed.size());
        blob += packed;
        by_content.emplace(digest, std::make_pair(f.offset, f.stored));
      }
      if (rel.ends_with(".js")) hashes.push_back("'sha256-" + base64(digest) + "'");
      files.push_back(std::move(f));
    }
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.path < b.path; });
    std::sort(hashes.begin(), hashes.end());

    fs::create_directories(opt.output_dir);
    fs::path bin = fs::absolute(opt.output_dir / (opt.name + ".bin"));
    write_if_changed(bin, blob);

    std::string sym = "tessaryn_embedded_" + opt.name;
    std::ostringstream s;
    s << "/* generated by tessaryn-embedgen */\n"
      << "  .section .rodata." << sym << ",\"a\",@progbits\n"
      << "  .global " << sym << "\n"
      << "  .type " << sym << ", @object\n"
      << "  .balign 16\n"
      << sym << ":\n"
      << "  .incbin " << c_literal(bin.string()) << "\n"
      << "  .byte 0\n"
      << "  .size " << sym << ", . - " << sym << "\n"
      << "  .section .note.GNU-stack,\"\",@progbits\n";
    write_if_changed(opt.output_dir / (opt.name + ".S"), s.str());

    std::ostringstream c;
    c << "// generated by tessaryn-embedgen from the built web UI; do not edit\n"
      << "#include \"platform/webview/assets.hpp\"\n\n"
      << "extern \"C\" const unsigned char " << sym << "[];\n\n"
      << "namespace tessaryn::generated {\n"
      << "namespace {\n"
      << "constexpr webview::AssetEntry kEntries[] = {\n";
    for (const auto& f : files)
      c << "    {" << c_literal(f.path) << ", " << f.offset << "u, " << f.stored << "u, " << f.size << "u},\n";
    c << "};\n"
      << "constexpr std::string_view kScriptHashes[] = {\n";
    for (const auto& h : hashes) c << "    " << c_literal(h) << ",\n";
    if (hashes.empty()) c << "    \"\",\n";
    c << "};\n"
      << "}  // namespace\n\n"
      << "const webview::AssetMap& " << opt.name << "() {\n"
      << "  static const webview::AssetMap map{kEntries, " << sym << ", std::span<const std::string_view>(kScriptHashes, "
      << hashes.size() << ")};\n"
      << "  return map;\n"
      << "}\n"
      << "}  // namespace tessaryn::generated\n";
    write_if_changed(opt.output_dir / (opt.name + ".cpp"), c.str());
    std::cout << "embedgen: " << files.size() << " files, " << by_content.size() << " stored, " << blob.size()
              << " bytes\n";
  } catch (const std::exception& e) {
    std::cerr << "embedgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
