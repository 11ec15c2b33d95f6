#pragma once
// The one JSON library of the native side is Boost.JSON. Generic values that pass
// through (Kubernetes objects, error records, the IPC trace) are written with
// object members in byte-wise key order; records with a declared order are built
// in that order and written with write_json as they are. The writers here keep
// their own stack, so the nesting of a value does not reach the thread's stack.
#include <boost/json.hpp>
#include <string>

namespace tessaryn {
namespace json = boost::json;

// Compact JSON with every object's members sorted by key, byte for byte; doubles
// as write_double writes them.
std::string write_sorted(const json::value& v);
void write_sorted(const json::value& v, std::string& out);
// (An object or array is written where it is, not copied into a value first.)
std::string write_sorted(const json::object& v);
std::string write_sorted(const json::array& v);

// A double in the shortest decimal form that reads back to the same value: plain
// digits for magnitudes from 1e-5 to below 1e16 (a whole number keeps ".0"),
// otherwise d.ddde<exponent> (1e21, 1.5e-7). Infinities and NaN are written as null.
void write_double(double d, std::string& out);

// Compact JSON, members in the order the value holds them.
std::string write_json(const json::value& v);
std::string write_json(const json::object& v);
std::string write_json(const json::array& v);

// Destroys v without recursing per level, as values read from outside need (a
// json::value's own destructor recurses); v is null afterwards.
void release_json(json::value&& v);

}  // namespace tessaryn
