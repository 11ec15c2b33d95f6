#include "base/json_read.hpp"

#include <sys/mman.h>
#include <ucontext.h>

#include <algorithm>
#include <boost/system/system_error.hpp>
#include <cstdint>
#include <exception>
#include <new>

namespace tessaryn {

namespace {
// Boost.JSON's parser descends into a nested array or object by a call of its
// own, so its use of the thread's stack grows with the nesting. A text with
// few enough brackets to stay shallow is parsed where it is; a text that
// could nest deeper is parsed on a stack of its own, big enough for
// json_max_depth levels in any build (pages are committed only when touched).
constexpr std::size_t shallow_brackets = 512;
constexpr std::size_t parse_stack_size = std::size_t(32) << 20;

struct StackRun {
  const std::function<void()>* fn;
  std::exception_ptr error;
  ucontext_t caller, callee;
};

void run_on_stack(unsigned lo, unsigned hi) {
  auto* run = reinterpret_cast<StackRun*>((static_cast<std::uintptr_t>(hi) << 32) | lo);
  try {
    (*run->fn)();
  } catch (...) {
    run->error = std::current_exception();
  }
  // Returning resumes the caller (uc_link).
}

bool could_nest_deep(std::string_view text) {
  if (text.size() <= shallow_brackets) return false;
  std::size_t brackets = 0;
  for (char c : text)
    if ((c == '[' || c == '{') && ++brackets > shallow_brackets) return true;
  return false;
}

void* map_parse_stack() {
  void* stack = mmap(nullptr, parse_stack_size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) throw std::bad_alloc();
  // The lowest page stays unmapped: an overrun faults instead of writing on.
  mprotect(stack, 4096, PROT_NONE);
  return stack;
}

void run_on(void* stack, const std::function<void()>& fn) {
  StackRun run{&fn, nullptr, {}, {}};
  getcontext(&run.callee);
  run.callee.uc_stack.ss_sp = stack;
  run.callee.uc_stack.ss_size = parse_stack_size;
  run.callee.uc_link = &run.caller;
  auto address = reinterpret_cast<std::uintptr_t>(&run);
  makecontext(&run.callee, reinterpret_cast<void (*)()>(&run_on_stack), 2, static_cast<unsigned>(address),
              static_cast<unsigned>(address >> 32));
  swapcontext(&run.caller, &run.callee);
  if (run.error) std::rethrow_exception(run.error);
}
}  // namespace

void on_parse_stack(std::string_view text, const std::function<void()>& fn) {
  if (!could_nest_deep(text)) return fn();
  void* stack = map_parse_stack();
  struct Unmap {
    void* stack;
    ~Unmap() { munmap(stack, parse_stack_size); }
  } unmap{stack};
  run_on(stack, fn);
}

ParseStack::~ParseStack() {
  if (stack_) munmap(stack_, parse_stack_size);
}

void ParseStack::run(std::size_t open_levels, std::string_view piece, const std::function<void()>& fn) {
  if (open_levels < shallow_brackets &&
      static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '[') + std::count(piece.begin(), piece.end(), '{')) <
          shallow_brackets - open_levels)
    return fn();
  if (!stack_) stack_ = map_parse_stack();
  run_on(stack_, fn);
}

const json::parse_options& json_read_options() {
  static const json::parse_options options = [] {
    json::parse_options o;
    o.max_depth = json_max_depth;
    return o;
  }();
  return options;
}

json::value read_json(std::string_view text, boost::system::error_code& ec) {
  json::value v;
  on_parse_stack(text, [&] {
    v = json::parse(json::string_view(text.data(), text.size()), ec, {}, json_read_options());
  });
  return v;
}

json::value read_json(std::string_view text) {
  boost::system::error_code ec;
  json::value v = read_json(text, ec);
  if (ec) throw boost::system::system_error(ec);
  return v;
}

}  // namespace tessaryn
