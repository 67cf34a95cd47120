// What zolvek-export's OUTPUT.tif may be: a regular file or a new name, or a
// symbolic link followed to one (the file it names is replaced, the link
// stays); a folder, a device, a FIFO or a socket is refused and left as it
// was.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "exported.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using namespace zolvek::test_support;

// A folder with the example grid, for exports run in it.
class OutputFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ::chmod(dir().c_str(), 0755);
    const auto made =
        run_child({.argv = {ZOLVEK_EXAMPLE_DATA, dir().string()}, .captures = captures_.path()});
    ASSERT_EQ(made.status, 0) << made.err;
  }

  const fs::path& dir() const { return work_.path(); }

  Outcome run(const std::vector<std::string>& args, bool as_nobody = false) const {
    return run_export(args, dir(), captures_.path(), as_nobody);
  }

  // The folder's entries, recursively: each name with its kind, inode (a
  // replaced file has a new one) and size, and a link's target.
  std::set<std::string> entries() const {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir())) {
      struct stat info {};
      ::lstat(entry.path().c_str(), &info);
      std::string line = entry.path().lexically_relative(dir()).string();
      for (auto number : {std::uintmax_t{info.st_mode & S_IFMT}, std::uintmax_t{info.st_ino},
                          static_cast<std::uintmax_t>(info.st_size)}) {
        line += ' ' + std::to_string(number);
      }
      if (S_ISLNK(info.st_mode)) line += " -> " + fs::read_symlink(entry.path()).string();
      found.insert(line);
    }
    return found;
  }

  // Expects the export to OUTPUT `name` to end with the status and the line,
  // and the folder to be as it was.
  void expect_failure(const std::string& name, int status, const std::string& line) const {
    const std::set<std::string> before = entries();
    const auto failed = run({name});
    EXPECT_EQ(failed.status, status) << name << ": " << failed.err;
    EXPECT_EQ(failed.err, line + "\r\n");
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(entries(), before) << name;
  }

  // Expects the export to OUTPUT `name` to be refused because of what it is.
  void expect_refused(const std::string& name, const std::string& kind) const {
    expect_failure(name, 2,
                   "zolvek-export: the output file " + (dir() / name).string() + " is " + kind +
                       ", not a regular file; nothing was written");
  }

 private:
  Folder work_{"zolvek-export-output"};
  Folder captures_{"zolvek-export-captures"};
};

// A listening socket's name in the folder, while the object lives.
class Socket {
 public:
  explicit Socket(const fs::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (fd_ < 0 || name.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

TEST_F(OutputFolder, NoFileButARegularOneIsReplaced) {
  ASSERT_EQ(::mkfifo((dir() / "fifo.tif").c_str(), 0666), 0);
  fs::create_directory(dir() / "folder.tif");
  const Socket socket(dir() / "socket.tif");
  ASSERT_TRUE(socket.bound()) << std::strerror(errno);
  fs::create_symlink("fifo.tif", dir() / "to-fifo.tif");
  fs::create_symlink(dir() / "folder.tif", dir() / "to-folder.tif");
  fs::create_symlink("to-fifo.tif", dir() / "to-link.tif");
  struct Case {
    const char* name;
    const char* kind;
  };
  for (const Case& c : {Case{"fifo.tif", "a FIFO"}, Case{"folder.tif", "a folder"},
                        Case{"socket.tif", "a socket"}, Case{"to-fifo.tif", "a FIFO"},
                        Case{"to-folder.tif", "a folder"}, Case{"to-link.tif", "a FIFO"}}) {
    expect_refused(c.name, c.kind);
  }
}

// As root only: a device node (the one /dev/null is).
TEST_F(OutputFolder, ADeviceIsNotReplaced) {
  if (::mknod((dir() / "null.tif").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
    GTEST_SKIP() << "no device node can be made here (root's privileges needed): "
                 << std::strerror(errno);
  }
  expect_refused("null.tif", "a character device");
}

// Links that loop reach no file to write: a failed write.
TEST_F(OutputFolder, LinksThatLoopAreAFailedWrite) {
  fs::create_symlink("two.tif", dir() / "one.tif");
  fs::create_symlink("one.tif", dir() / "two.tif");
  expect_failure(
      "one.tif", 38,
      "zolvek: severe (38): error during write, unit 2, file " + (dir() / "one.tif").string());
}

// The links stand in a folder that the export may not write, so the file is
// written only if its temporary file is made beside the file the link names.
// As nobody, so that the folder is read-only for root's runs too.
TEST_F(OutputFolder, ASymbolicLinkIsFollowedToTheFileItNames) {
  const fs::path links = dir() / "links", files = dir() / "files";
  fs::create_directory(links);
  fs::create_directory(files);
  ::chmod(files.c_str(), 0777);
  write_file(files / "former.tif", "former");
  ::chmod((files / "former.tif").c_str(), 0666);
  fs::create_symlink("../files/former.tif", links / "former.tif");
  fs::create_symlink(links / "former.tif", links / "chain.tif");
  fs::create_symlink("../files/new.tif", links / "new.tif");
  ::chmod(links.c_str(), 0555);
  struct Case {
    const char* link;
    const char* file;                // in files/
    std::set<std::string> in_files;  // all that files/ holds after the run
  };
  const Case cases[] = {{"former.tif", "former.tif", {"former.tif"}},
                        {"chain.tif", "former.tif", {"former.tif"}},
                        {"new.tif", "new.tif", {"former.tif", "new.tif"}}};
  for (const Case& c : cases) {
    const fs::path link = links / c.link;
    const fs::path target = fs::read_symlink(link);
    const auto exported = run({"links/" + std::string(c.link)}, true);
    if (exported.status == PRIVILEGES_KEPT) {
      GTEST_SKIP() << "root's privileges cannot be dropped to nobody here";
    }
    EXPECT_EQ(exported.status, 0) << c.link << ": " << exported.err;
    EXPECT_EQ(exported.err, "") << c.link;
    EXPECT_TRUE(fs::is_symlink(link)) << c.link;
    EXPECT_EQ(fs::read_symlink(link), target) << c.link;
    EXPECT_EQ(read_file(files / c.file).substr(0, 4), std::string("II*\0", 4)) << c.link;
    std::set<std::string> in_files;
    for (const auto& entry : fs::directory_iterator(files)) {
      in_files.insert(entry.path().filename().string());
    }
    EXPECT_EQ(in_files, c.in_files) << c.link;
  }
  ::chmod(links.c_str(), 0755);
}

}  // namespace
