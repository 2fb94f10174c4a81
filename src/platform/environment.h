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
  virtual std::optional<std::string> get(std::string_view name) const;
};

class ProcessEnvironment final : public Environment {
 public:
  std::vector<std::string> entries() const override;
  // Read in place: the runner looks up a dozen settings per run, and copying the
  // whole block for each was a measurable share of a granted entry.
  std::optional<std::string> get(std::string_view name) const override;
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
