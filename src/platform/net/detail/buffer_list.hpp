#pragma once
// Inside the network layer: the buffer sequences that the type-erased reads
// and writes of its streams take, and their completion handler.
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <array>
#include <cstddef>

namespace tessaryn::net::detail {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// At most this many buffers of a scattered read or gathered write reach the
// socket in one call; the rest wait for the next (a read or write of "some").
inline constexpr std::size_t max_io_buffers = 16;

// A buffer sequence copied out of whatever sequence type the caller holds.
template <class Buffer>
class BufferList {
 public:
  using value_type = Buffer;
  using const_iterator = const Buffer*;

  template <class Buffers>
  static BufferList from(const Buffers& buffers) {
    BufferList out;
    for (auto it = asio::buffer_sequence_begin(buffers), end = asio::buffer_sequence_end(buffers);
         it != end && out.count_ < max_io_buffers; ++it) {
      Buffer b(*it);
      if (b.size() != 0) out.items_[out.count_++] = b;
    }
    return out;
  }
  const Buffer* begin() const { return items_.data(); }
  const Buffer* end() const { return items_.data() + count_; }

 private:
  std::array<Buffer, max_io_buffers> items_{};
  std::size_t count_ = 0;
};

using IoHandler = asio::any_completion_handler<void(error_code, std::size_t)>;

}  // namespace tessaryn::net::detail
