/*
 * Looks up variables in "NAME=value" strings, taken from the process's own block or from a list
 * held in memory; names match by exact letter case and the first match wins.
 */
#include "platform/environment.h"

#include <cstring>

extern char** environ;

namespace velgate {

std::optional<std::string> Environment::get(std::string_view name) const {
  for (const auto& e : entries()) {
    // The size test keeps e[name.size()] inside the entry, and the "=" test keeps "PATH" from
    // matching "PATHEXT=x".
    if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=')
      return e.substr(name.size() + 1);
  }
  return std::nullopt;
}

std::optional<std::string> ProcessEnvironment::get(std::string_view name) const {
  // strncmp stops at a NUL: "A\0B" would equal an entry "A", and entry[3] would lie past its end.
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  // environ itself may be null, as after clearenv().
  for (char** e = environ; e && *e; ++e) {
    const char* entry = *e;
    // Compared in place, without measuring entries that differ at once.
    if (entry[0] == name[0] && std::strncmp(entry, name.data(), name.size()) == 0 && entry[name.size()] == '=')
      return std::string(entry + name.size() + 1);
  }
  return std::nullopt;
}

std::vector<std::string> ProcessEnvironment::entries() const {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

void FixedEnvironment::set(std::string_view name, std::string_view value) {
  // Dropping old entries first leaves one per name, now last in order.
  unset(name);
  entries_.push_back(std::string(name) + "=" + std::string(value));
}

void FixedEnvironment::unset(std::string_view name) {
  std::erase_if(entries_, [&](const std::string& e) {
    return e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=';
  });
}

}  // namespace velgate
