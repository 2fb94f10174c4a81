/*
 * Gives callers one interface to environment variables, backed either by the live process block or
 * by a list held in memory that can be edited.
 */
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velgate {

// The environment block: "NAME=value" strings in their order.
class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::vector<std::string> entries() const = 0;
  // Not virtual: it searches a fresh copy from entries(), so a derived class supplies just the
  // list.
  std::optional<std::string> get(std::string_view name) const;
};

class ProcessEnvironment final : public Environment {
 public:
  std::vector<std::string> entries() const override;
};

class FixedEnvironment final : public Environment {
 public:
  FixedEnvironment() = default;
  explicit FixedEnvironment(std::vector<std::string> entries) : entries_(std::move(entries)) {}
  std::vector<std::string> entries() const override { return entries_; }
  void set(std::string_view name, std::string_view value);
  void unset(std::string_view name);

 private:
  std::vector<std::string> entries_;
};

}  // namespace velgate
