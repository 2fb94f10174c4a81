#include "platform/files.h"

#include <cstdio>
#include <random>

#include "platform/run_error.h"

namespace velgate {

// ---------------------------------------------------------------- FileSystem::createWhole

namespace {

// A name for a temporary file beside `dosPath`, an 8.3 name as DOS programs
// sharing the directory expect ("vg3f09a1.$$$"); several programs on several
// machines may make one at the same moment, hence the randomness.
std::string temporaryBeside(std::string_view dosPath) {
  std::string dir(dosDirectoryOf(dosPath));
  thread_local std::mt19937 random{std::random_device{}()};
  char name[16];
  std::snprintf(name, sizeof name, "vg%06x.$$$", static_cast<unsigned>(random() & 0xFFFFFF));
  return dir + name;
}

}  // namespace

bool FileSystem::createWhole(std::string_view dosPath, ConstBytes content, mode_t permissions, int* dosError) {
  auto fail = [&](int err) {
    if (dosError) *dosError = err;
    return false;
  };
  if (exists(dosPath)) return fail(0);
  CreateOptions options;
  options.permissions = permissions;
  options.exclusive = true;
  options.noFollow = true;
  std::string temp;
  std::optional<File> file;
  int err = 0;
  for (int attempt = 0; attempt < 8 && !file; ++attempt) {
    temp = temporaryBeside(dosPath);
    file = tryCreate(temp, options, &err);
    if (!file && err != dos::kAccessDenied) return fail(err);  // 5 also stands for a name in use
  }
  if (!file) return fail(err);
  try {
    file->writeAt(0, content);
    file->sync();
    file->close();
  } catch (const RunError& e) {
    remove(temp);
    return fail(e.code());
  }
  int linked = link(temp, dosPath);
  remove(temp);
  if (linked == 0) {
    // A new name that a power cut could take back would lose what it holds
    // (a caller's first entry) although the program went on as if it were there.
    if (int synced = syncDirectoryOf(dosPath); synced != 0) return fail(synced);
    return true;
  }
  if (exists(dosPath)) return fail(0);
  // No hard links here (some SMB and FAT mounts): the name itself, created
  // exclusively, is the best there is.
  file = tryCreate(dosPath, options, &err);
  if (!file) return fail(exists(dosPath) ? 0 : err);
  try {
    appendWhole(*file, 0, content);
    file->close();
  } catch (const RunError& e) {
    remove(dosPath);
    return fail(e.code());
  }
  return true;
}

// ---------------------------------------------------------------- FileReplacement

std::optional<FileReplacement> FileReplacement::begin(FileSystem& files, std::string targetDosPath,
                                                      std::string temporaryDosPath, const ReplaceOptions& options,
                                                      int* dosError) {
  CreateOptions create;
  create.exclusive = true;
  create.noFollow = true;
  create.permissions = options.permissions;
  create.ownName = options.ownTemporaryName;
  std::optional<mode_t> bits = options.exactPermissions;
  // A link at the target's name is no file of ours to take the bits from.
  if (!bits && options.keepTargetPermissions && !files.isSymbolicLink(targetDosPath)) {
    if (auto old = files.permissionsOf(targetDosPath)) bits = *old & 07777;
  }
  if (bits) create.permissions = *bits;
  int err = 0;
  auto file = files.tryCreate(temporaryDosPath, create, &err);
  if (!file && files.exists(temporaryDosPath)) {
    // Left by a run that never ended (or planted): a link is removed, not followed.
    files.remove(temporaryDosPath);
    file = files.tryCreate(temporaryDosPath, create, &err);
  }
  if (!file) {
    if (dosError) *dosError = err;
    return std::nullopt;
  }
  // The umask may have taken bits the file must keep (or must not have).
  if (bits) file->setPermissions(*bits);
  return FileReplacement(files, std::move(targetDosPath), std::move(temporaryDosPath), std::move(*file),
                         options.durable, options.ownTemporaryName);
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : files_(other.files_), target_(std::move(other.target_)), temporary_(std::move(other.temporary_)),
      file_(std::move(other.file_)), durable_(other.durable_), ownTemporaryName_(other.ownTemporaryName_),
      written_(other.written_), done_(other.done_) {
  other.done_ = true;
}

FileReplacement::~FileReplacement() {
  try {
    abandon();
  } catch (...) {
  }
}

void FileReplacement::write(ConstBytes data) {
  file_.writeAt(written_, data);
  written_ += static_cast<std::int64_t>(data.size());
}

void FileReplacement::copyFrom(const File& source) {
  std::vector<std::uint8_t> buffer(64 * 1024);
  std::int64_t offset = 0;
  for (;;) {
    const std::size_t n = source.readSomeAt(offset, buffer);
    if (n == 0) break;
    write(ConstBytes(buffer.data(), n));
    offset += static_cast<std::int64_t>(n);
  }
}

void FileReplacement::abandon() {
  if (done_) return;
  done_ = true;
  // Given up: what the close or the remove would say changes nothing now, and
  // this runs on the way out of a failure (in destructors too).
  try {
    file_.close();
  } catch (...) {
  }
  try {
    files_->remove(temporary_);
  } catch (...) {
  }
}

int FileReplacement::commit() {
  try {
    if (durable_) file_.sync();
    file_.close();
  } catch (const RunError&) {
    abandon();
    throw;
  }
  done_ = true;
  if (!durable_) {
    if (int err = files_->renameOver(temporary_, target_, ownTemporaryName_); err != 0) {
      files_->remove(temporary_);
      return err;
    }
    return 0;
  }
  return renameIntoPlace(*files_, temporary_, target_);
}

int renameIntoPlace(FileSystem& files, std::string_view temporaryDosPath, std::string_view targetDosPath) {
  if (int err = files.rename(temporaryDosPath, targetDosPath); err != 0) {
    files.remove(temporaryDosPath);
    return err;
  }
  // Without it a power cut may bring the old name back after the change was reported done.
  return files.syncDirectoryOf(targetDosPath);
}

int replaceFileWith(FileSystem& files, std::string_view targetDosPath, std::string_view temporaryDosPath,
                    ConstBytes content, const ReplaceOptions& options, int* createError) {
  int err = 0;
  auto replacement = FileReplacement::begin(files, std::string(targetDosPath), std::string(temporaryDosPath),
                                            options, &err);
  if (!replacement) {
    if (createError) *createError = err;
    return err;
  }
  replacement->write(content);
  return replacement->commit();
}

int copyFileWhole(FileSystem& files, std::string_view sourceDosPath, std::string_view targetDosPath,
                  std::string_view temporaryDosPath, const ReplaceOptions& options) {
  int err = 0;
  auto in = files.tryOpen(sourceDosPath, OpenMode::Read, &err);
  if (!in) return err;
  auto replacement = FileReplacement::begin(files, std::string(targetDosPath), std::string(temporaryDosPath),
                                            options, &err);
  if (!replacement) return err;
  replacement->copyFrom(*in);
  in->close();
  return replacement->commit();
}

}  // namespace velgate
