#pragma once
// Reading a class's fields by name, for the scenario runner and the tests: each class lists its
// readable fields once, in one `inspect(Fields&)`, and the list answers a lookup by name. Values
// print as the runner compares them: numbers in shortest decimal form, whole 64-bit amounts exactly,
// true/false, text as it stands, "unset" for an empty optional or a missing page, "set" otherwise.
#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/Text.h"

namespace vm {

class Fields {
 public:
  explicit Fields(std::string wanted) : wanted_(std::move(wanted)) {}

  template <class T>
  Fields& operator()(const char* name, const T& value) {
    if (!found_ && wanted_ == name) found_ = show(value);
    return *this;
  }
  // A field whose printed form is worked out only when it is asked for.
  template <class F>
  Fields& computed(const char* name, F&& print) {
    if (!found_ && wanted_ == name) found_ = print();
    return *this;
  }

  const std::optional<std::string>& found() const { return found_; }

 private:
  template <class T>
  static std::string show(const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
      return v ? "true" : "false";
    } else if constexpr (std::is_integral_v<T>) {
      return std::to_string(v);
    } else if constexpr (std::is_floating_point_v<T>) {
      return shortestDecimal(static_cast<double>(v));
    } else if constexpr (std::is_convertible_v<T, std::string>) {
      return std::string(v);
    } else {
      return showOther(v);
    }
  }
  template <class T>
  static std::string showOther(const std::optional<T>& v) {
    return v ? show(*v) : std::string("unset");
  }
  template <class T>
  static std::string showOther(const std::shared_ptr<T>& p) {
    return p ? "set" : "unset";
  }
  template <class T, std::size_t N>
  static std::string showOther(const std::array<T, N>& a) {
    std::string s;
    for (const T& v : a) s += (s.empty() ? "" : ",") + show(v);
    return s;
  }

  std::string wanted_;
  std::optional<std::string> found_;
};

// The value of one field of anything that lists its fields in `inspect(Fields&) const`.
template <class T>
std::optional<std::string> fieldOf(const T& object, const std::string& name) {
  Fields f(name);
  object.inspect(f);
  return f.found();
}

}  // namespace vm
