#pragma once
// A file system in memory: the programs read and write their files through it
// as through the real one, without a disk, so that a fuzz target runs a whole
// program many thousand times a second. Names are DOS
// paths matched without regard to letter case; there are no directories
// beyond the names themselves, and locks are always granted.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/run_error.h"

namespace velgate::testing {

class MemoryFileSystem final : public FileSystem {
 public:
  MemoryFileSystem();
  const DosPaths& paths() const override { return paths_; }
  bool exists(std::string_view dosPath) override;
  bool isDirectory(std::string_view dosPath) override;
  std::optional<FileIdentity> identityOf(std::string_view dosPath) override;
  int remove(std::string_view dosPath) override;
  int rename(std::string_view fromDosPath, std::string_view toDosPath) override;
  // There are no directories to make; every file has the mode a create gives it.
  int makeDirectory(std::string_view) override { return dos::kAccessDenied; }
  // No second names: a new file is then created under its own name.
  int link(std::string_view, std::string_view) override { return dos::kAccessDenied; }
  int symbolicLink(std::string_view, std::string_view) override { return dos::kAccessDenied; }
  bool isSymbolicLink(std::string_view) override { return false; }
  // Memory has no disk to put a directory on.
  int syncDirectoryOf(std::string_view) override { return 0; }
  std::optional<mode_t> permissionsOf(std::string_view dosPath) override {
    if (!exists(dosPath)) return std::nullopt;
    return static_cast<mode_t>(0600);
  }

  void put(std::string_view dosPath, std::string_view bytes);
  std::string get(std::string_view dosPath) const;
  void clear() { files_.clear(); }

 protected:
  std::optional<File> openFile(std::string_view dosPath, OpenMode mode, int* dosError) override;
  std::optional<File> createFile(std::string_view dosPath, const CreateOptions& options, int* dosError) override;

 private:
  struct Stored {
    std::vector<std::uint8_t> bytes;
    std::uint64_t inode = 0;
  };
  static std::string key(std::string_view dosPath);
  File fileFor(const std::string& key, const std::shared_ptr<Stored>& stored);

  DosPaths paths_;
  std::map<std::string, std::shared_ptr<Stored>> files_;
  std::uint64_t nextInode_ = 1;
};

}  // namespace velgate::testing
