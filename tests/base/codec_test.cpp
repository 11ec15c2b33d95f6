/*
 * Packs one long run of a single letter and unpacks it under four size limits, expecting either
 * the whole text back or an error.
 */
#include "base/codec.hpp"

#include <gtest/gtest.h>

namespace tessaryn {
namespace {

TEST(Gunzip, StopsAtTheLimitAcrossChunks) {
  std::string plain(300 * 1024, 'a');  // several inflate rounds
  std::string packed = gzip(plain);
  struct Case {
    std::size_t limit;
    bool ok;
  };
  // The limit is inclusive: 307200 bytes pass, 307199 fail.
  for (auto c : {Case{plain.size() + 1, true}, Case{plain.size(), true}, Case{plain.size() - 1, false}, Case{1000, false}}) {
    SCOPED_TRACE(c.limit);
    std::string err;
    auto out = gunzip(packed, &err, c.limit);
    EXPECT_EQ(out.has_value(), c.ok) << err;
    if (out) EXPECT_EQ(*out, plain);
    else EXPECT_NE(err.find("exceeds"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace tessaryn
